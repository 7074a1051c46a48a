#pragma once
// The lines of the full CSV export of a DC data file, and the number
// texts the exports share. A line's fields each end with the separator
// but the last; numbers are written as the program writes them anywhere.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/DecodedResult.h"
#include "datafiles/ResultColumns.h"
#include "shared/Conversions.h"
#include "shared/Format.h"
#include "viewers/CsvExport.h"

namespace csvlines {

inline const NumberPattern kValue("0.000######");
inline const NumberPattern kAux("0.0########");
inline const NumberPattern kCharge("0.0###########");
inline const NumberPattern kSeconds("0.0000");

inline void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// The text of values that come back again and again, in a table of fixed
// size indexed by the value's bits: a reading is a 16-bit word times its
// channel's scale and range factor, so a channel's voltages and currents
// take few values, and channels sampled together share their times. An
// entry keeps the bits it was made from; a value that finds another in its
// place is formatted anew, so the text is always the formatter's own.
class TextCache {
 public:
  struct Key {
    uint64_t a = 0;
    uint64_t b = 0;
    bool operator==(const Key&) const = default;
  };
  static Key Of(float v) { return {std::bit_cast<uint32_t>(v), 0}; }
  static Key Of(double v, float f) { return {std::bit_cast<uint64_t>(v), std::bit_cast<uint32_t>(f)}; }
  explicit TextCache(unsigned bits) : mask_((size_t{1} << bits) - 1), entries_(mask_ + 1) {}
  // Asks for key's place ahead of its use: a large table's places are
  // mostly out of the processor's caches.
  void Prefetch(Key key) const { __builtin_prefetch(&entries_[Slot(key)]); }
  // Appends the text of key, made by make() when it is not kept.
  template <class Make>
  void Append(std::string& out, Key key, Make&& make) {
    Entry& e = entries_[Slot(key)];
    if (!(e.length > 0 && e.key == key)) {
      const std::string text = make();
      if (text.empty() || text.size() > sizeof e.text) {
        out += text;
        return;
      }
      e.key = key;
      e.length = static_cast<uint8_t>(text.size());
      std::memcpy(e.text, text.data(), text.size());
    }
    out.append(e.text, e.length);
  }

 private:
  struct Entry {
    Key key;
    uint8_t length = 0;  // 0: empty
    char text[31];
  };
  size_t Slot(const Key& k) const {
    const uint64_t h = (k.a ^ (k.b * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 40) & mask_;
  }
  size_t mask_;
  std::vector<Entry> entries_;
};

// Fields of a line, each followed by the separator.
struct FieldWriter {
  std::string& out;
  char sep;
  void Int(int64_t v) {
    AppendInt(out, v);
    out += sep;
  }
  void Text(std::string_view t) {
    out += t;
    out += sep;
  }
};

// The full export's lines: the texts of times, voltages and currents are
// kept as they are made, as the same values come again. A .dat file's
// results come as columns and their lines are built run by run; a .res
// file's come one record at a time.
class DcLines {
 public:
  DcLines(double start, const CsvFormat& f) : start_(start), f_(f), times_(12), values_(16) {
    for (int k = 0; k < 5; ++k) (noAux_ += '-') += f_.Sep;
  }
  // One result's line, without its line end.
  void Append(std::string& out, int32_t n, const DecodedResultType& d);
  // The lines of rows [begin, end) of a chunk of columns, each ended by CR
  // LF, numbered from `number` on: the text Append gives for each row's
  // record, with its line end.
  void AppendRows(std::string& s, const ResultColumns& c, int32_t begin, int32_t end, int32_t number);

 private:
  // The result number and time, each followed by the separator.
  void Head(std::string& out, int32_t n, double dateTime, float fraction) {
    AppendInt(out, n);
    out += f_.Sep;
    times_.Append(out, TextCache::Of(dateTime, fraction),
                  [&] { return GetCsvTimeString(dateTime, fraction, start_, f_.CsvTime, f_.Decimal); });
    out += f_.Sep;
  }
  // The rate, unit, channel, step and repeats are the same for long runs
  // of results: their fields are kept as one text.
  void Ids(float rate, const std::array<int, 5>& ids) {
    if (rate == lastRate_ && ids == lastIds_) return;
    if (!(rate == lastRate_)) rateText_ = SingleText(rate, f_.Decimal);
    lastRate_ = rate;
    lastIds_ = ids;
    idsText_.clear();
    FieldWriter ws{idsText_, f_.Sep};
    ws.Text(rateText_);
    for (int v : ids) ws.Int(v);
  }
  void PrefetchValues(float voltage, float current) const {
    values_.Prefetch(TextCache::Of(voltage));
    values_.Prefetch(TextCache::Of(current));
  }
  void Values(std::string& out, float voltage, float current) {
    for (float v : {voltage, current}) {
      values_.Append(out, TextCache::Of(v), [&] { return kValue.FormatSingle(v, f_.Decimal); });
      out += f_.Sep;
    }
  }
  void AuxVoltage(std::string& out, bool found, float value) {
    if (found) kAux.AppendSingleTo(out, value, f_.Decimal);
    else out += '-';
    out += f_.Sep;
  }
  void AuxTemperature(std::string& out, bool found, float value) {
    if (!found) out += '-';
    else if (value < 0) out += "Error";
    else kAux.AppendSingleTo(out, value, f_.Decimal);
    out += f_.Sep;
  }
  void Charge(std::string& out, float coulombs) { kCharge.AppendSingleTo(out, coulombs / 3600.0f, f_.Decimal); }

  double start_;
  const CsvFormat& f_;
  TextCache times_;
  TextCache values_;
  float lastRate_ = NAN;
  std::array<int, 5> lastIds_{};
  std::string rateText_, idsText_;
  std::string noAux_;  // the four auxiliary voltages and the temperature, absent
};

}  // namespace csvlines
