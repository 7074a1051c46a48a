#include "datafiles/StreamScan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "datafiles/DataFileCodes.h"
#include "platform/ErrorReport.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/Format.h"
#include "shared/Pacing.h"
#include "shared/TextHelpers.h"
#include "platform/CurrentUi.h"

namespace datafiles {

namespace {
platform::AppError Subscript(const std::string& what) {
  return platform::AppError(9, "Subscript out of range (" + what + ")");
}
// A progress line, its text made only when someone takes it.
template <class Text>
void Line(const StreamScanRules& r, Text&& text, bool select = false) {
  if (r.line) r.line(text(), select);
}
// Start time plus whole seconds as a C time; a time beyond the 32-bit
// range (a damaged time stamp) is held at its end.
int32_t CTimeAt(int32_t start, double wholeSeconds) {
  double t = static_cast<double>(start) + wholeSeconds;
  if (!(t >= INT32_MIN)) return t != t ? start : INT32_MIN;
  if (t > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}

// A repeat number comes in two headers: the high byte, which alone gives
// the number, then the low byte, which completes it with the high byte held
// last. Repeated low-byte headers each pair with that held byte, as the
// data-file reader takes them, so the number stays within 0-65535.
int32_t HighByte(uint8_t& held, uint8_t v) {
  held = v;
  return v;
}
int32_t LowByte(uint8_t held, uint8_t v) { return static_cast<int32_t>(held * 256u + v); }

// Seconds between two readings at each rate code (0-8): 1 / GetRateFrequency
// of the code, worked out once instead of at every result.
constexpr double kReadingSeconds[9] = {1.0 / 0.01, 1.0 / 0.1, 1.0 / 1, 1.0 / 10,   1.0 / 50,
                                       1.0 / 60,   1.0 / 100, 1.0 / 1000, 1.0 / 10000};

// How many of the two-word results at p (held in `bytes`, at most `most`)
// come before the first escape word or the end of the bytes. Only the
// first word of a result is looked at: the second may hold any value.
[[gnu::noinline]] size_t CountPlainResults(const uint8_t* p, size_t bytes, size_t most) {
  const size_t whole = bytes / 4;
  const size_t limit = most < whole ? most : whole;
  size_t n = 0;
  while (n < limit && !(p[4 * n] == (kEscape & 0xFF) && p[4 * n + 1] == (kEscape >> 8))) ++n;
  return n;
}

// The elapsed time after n readings `seconds` apart, added one at a time
// as each result adds its own.
[[gnu::noinline]] double AddReadings(double elapsed, double seconds, size_t n) {
  for (size_t i = 0; i < n; ++i) elapsed += seconds;
  return elapsed;
}

// One pass over a data file's stream: what each header word changes and
// what each result adds to the summary being rebuilt.
class StreamScanner {
 public:
  StreamScanner(const binio::ByteSource& source, const StreamScanRules& rules) : rules_(rules) {
    if (!in_.Open(source))
      throw platform::AppError(53, "Cannot open " + source.Name() + ": " + std::strerror(errno));
    out_.length = in_.Length();
    end_ = rules.streamEnd > 0 && rules.streamEnd < out_.length ? rules.streamEnd : out_.length;
  }

  StreamScanResult Run() {
    ReadFileHeader();
    out_.lastComplete = in_.Pos();
    uint16_t w;
    while (in_.Pos() < end_ && in_.Word(w)) {
      // Every 256 items the user interface may run (the shared
      // SometimesDoEvents), every 4096 the scan may be cancelled first.
      if ((++items_ & 0xFF) == 0) {
        if ((items_ & 0xFFF) == 0 && Cancelled()) return out_;
        SometimesDoEvents();
      }
      const Step step = w == kEscape ? Header() : Result();
      if (step == Step::Stop) break;
    }
    return out_;
  }

 private:
  enum class Step { Next, Stop };

  void ReadFileHeader() {
    uint8_t head[116];
    if (!in_.Read(head, sizeof head)) throw platform::AppError(62, "Input past end of file");
    binio::BinReader hr(head, sizeof head);
    out_.id = hr.ReadText(32);
    out_.version = hr.ReadText(16);
    out_.versionIs12 = TrimString(out_.version) == "12";
    out_.startTime = hr.ReadI32();
    out_.name = hr.ReadText(32);
  }

  bool Cancelled() {
    if (rules_.progress) rules_.progress(in_.Pos(), out_.length);
    if (!rules_.cancelled || !rules_.cancelled()) return false;
    out_.cancelled = true;
    return true;
  }

  void Channel() const {
    // 0 to 7, in one comparison: a negative channel is a large unsigned one.
    if (static_cast<unsigned>(c_) > 7) throw Subscript("channel " + std::to_string(c_));
  }

  // After an escape word: the header word it introduces (a run of escape
  // words counts as one); false when the file ends first.
  bool HeaderWord(uint16_t& hw) {
    bool ok;
    while ((ok = in_.Word(hw)) && hw == kEscape) {
    }
    return ok;
  }

  // After an escape word: the header it introduces.
  Step Header() {
    uint16_t hw;
    if (!HeaderWord(hw)) return Step::Stop;
    return ActOn(hw);
  }

  Step ActOn(uint16_t hw) {
    const int code = hw >> 8;
    const uint8_t v = hw & 0xFF;
    const int16_t sv = ConvertByteToInt(v);
    switch (code) {
      case 0xFF:
        u_ = sv;
        if (u_ < 0 || u_ > 11) throw Subscript("unit " + std::to_string(u_));
        out_.summary.UnitPresent[u_] = -1;
        break;
      case 0xFE: c_ = sv; break;
      case 0x15: Rate(sv); break;
      case 0x21: Channel(); stepRepeat_[u_][c_] = HighByte(stepHigh_[u_][c_], v); break;
      case 0x22: Channel(); stepRepeat_[u_][c_] = LowByte(stepHigh_[u_][c_], v); break;
      case 0x24: Channel(); schedRepeat_[u_][c_] = HighByte(schedHigh_[u_][c_], v); break;
      case 0x25: Channel(); schedRepeat_[u_][c_] = LowByte(schedHigh_[u_][c_], v); break;
      case 0x23: StepStart(sv); break;
      case 0x20:
        if (!Control(v)) return Step::Stop;
        break;
      default: break;
    }
    out_.lastComplete = in_.Pos();
    return out_.endFound ? Step::Stop : Step::Next;
  }

  void Rate(int16_t sv) {
    Channel();
    rate_[u_][c_] = sv;
    // Before the channel's first step there is no record to mark.
    auto& steps = out_.summary.StepList[u_][c_].Steps;
    if (!steps.empty()) steps.back().Rate = sv;
  }

  void StepStart(int16_t sv) {
    Channel();
    const double e = elapsed_[u_][c_];
    const double whole = std::floor(e);
    SummaryStepType st;
    st.StepNumber = sv;
    st.FilePosition = static_cast<int32_t>(in_.Pos() + 1 - 4);
    st.ScheduleRepeat = schedRepeat_[u_][c_];
    st.StartTime = CTimeAt(out_.startTime, whole);
    st.StartMicroseconds = std::isfinite(e) ? static_cast<int32_t>(std::nearbyint((e - whole) * 1000000.0)) : 0;
    st.Rate = 0;
    st.StepRepeat = stepRepeat_[u_][c_];
    out_.summary.StepList[u_][c_].Steps.push_back(st);
    Line(rules_, [&] {
      return "Found a step start marker : " + std::to_string(sv) + ", unit " + std::to_string(u_ + 1) + ", channel " +
             std::to_string(c_ + 1) + " at offset " + std::to_string(in_.Pos() + 1);
    });
  }

  // An experiment control header; false when the file ends inside it.
  bool Control(uint8_t v) {
    if (v == 6) {
      Line(rules_, [] { return std::string("Found an experiment complete marker"); }, true);
      out_.endFound = true;
    } else if (v == 2 || v == 3 || v == 7 || v == 8 || v == 9) {
      // The time stamp's 4 bytes are not words of the stream.
      uint8_t b[4];
      if (!in_.Read(b, 4)) return false;
      if (rules_.stampsSetElapsed && (v == 7 || v == 8)) {
        Channel();
        float t = ConvertReverseIEEE754StringtoIEEE754Float(b[0], b[1], b[2], b[3]);
        if (t > 0 && std::isfinite(t)) elapsed_[u_][c_] = std::floor(t);
      }
    } else {
      Line(rules_, [&] { return "Found an experiment control header : 8000 20" + FormatNumber(v, "00"); });
    }
    return true;
  }

  // A result; one cut short by the end of the file is not counted.
  Step Result() {
    Channel();
    if (!IsRateCode(rate_[u_][c_])) {
      if (rules_.ui) GetRateFrequency(*rules_.ui, rate_[u_][c_]);  // shows the bad-rate message
      throw platform::AppError(11, "Division by zero");
    }
    if (byWords_) return WordsResult();
    uint16_t last;
    if (!in_.Word(last)) return Step::Stop;
    if (rules_.hasAux[u_][c_]) {
      bool delimiter = false;
      while (!delimiter) {
        if (!in_.Word(last)) return Step::Stop;
        if (last == kEscape) {
          if (!in_.Word(last)) return Step::Stop;
          if ((last >> 8) == 0x30) delimiter = true;
        }
      }
    }
    Count(1 + (rules_.hasAux[u_][c_] ? 0 : PlainResults()));
    return Step::Next;
  }

  // A result of the channel's words per reading, or fewer up to a
  // delimiter or a header that does not belong inside a reading; that
  // header is then acted on as any other. A channel whose words per
  // reading are not known reads on to such a delimiter or header.
  Step WordsResult() {
    const int known = rules_.readingWords[u_][c_];
    const int words = known > 0 ? known : INT32_MAX;
    uint16_t w;
    for (int got = 1; got < words; ++got) {
      const int64_t at = in_.Pos();
      if (!in_.Word(w)) {
        // At the end of what was written: a reading of unknown length
        // counts once it holds its voltage and current.
        if (known <= 0 && got >= 2) Count(1);
        return Step::Stop;
      }
      if (w != kEscape) continue;
      if (!HeaderWord(w)) return Step::Stop;
      const int code = w >> 8;
      if (code >= 0x40 && code <= 0x4F) {
        --got;  // an auxiliary exponent: no word of the reading
        continue;
      }
      if (code == 0x30) break;
      Count(1);
      out_.lastComplete = at;  // the result ends before the header's escape word
      return ActOn(w);
    }
    Count(1);
    return Step::Next;
  }

  // `count` results of the current channel end here.
  void Count(size_t count) {
    elapsed_[u_][c_] = AddReadings(elapsed_[u_][c_], kReadingSeconds[rate_[u_][c_]], count);
    // Each result sets the finish time; the last one's stays.
    out_.summary.FinishTime[u_][c_] = CTimeAt(out_.startTime, std::floor(elapsed_[u_][c_]));
    out_.summary.ResultCount[u_][c_] += static_cast<int32_t>(count);
    out_.lastComplete = in_.Pos();
  }

  // The two-word results of the same channel that follow one, up to the
  // next header, taken at once from the bytes already read: they change
  // nothing but the channel's count and time. The run stops before the
  // item at which the user interface would run, and before a result the
  // buffer holds only part of; those go one at a time as before.
  size_t PlainResults() {
    const uint8_t* p;
    // Never past the stream's end: a summary after it is no readings.
    const size_t held = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(in_.Held(p)), end_ - in_.Pos()));
    const size_t n = CountPlainResults(p, held, 0xFF - (items_ & 0xFF));
    in_.Skip(4 * n);
    items_ += static_cast<unsigned>(n);
    return n;
  }

  template <class T>
  using PerChannel = std::array<std::array<T, 8>, 12>;

  const StreamScanRules& rules_;
  // Whether results are counted by the channels' words per reading.
  const bool byWords_ = rules_.resultEnd == StreamScanRules::ResultEnd::ReadingWords;
  ChunkReader in_;
  StreamScanResult out_;
  int64_t end_ = 0;  // where the word stream ends
  int u_ = 0, c_ = 0;
  unsigned items_ = 0;  // items read, for the pacing of the user interface
  PerChannel<int> rate_{};
  PerChannel<int32_t> stepRepeat_{}, schedRepeat_{};
  PerChannel<uint8_t> stepHigh_{}, schedHigh_{};
  // Elapsed time per channel in double: it keeps its resolution in long
  // runs at high rates.
  PerChannel<double> elapsed_{};
};

}  // namespace

std::array<std::array<int, 8>, 12> ReadingWordsOf(const std::array<std::array<int16_t, 8>, 12>& auxT,
                                                  const std::array<std::array<int16_t, 16>, 12>& auxV) {
  // The engine records at most this many linked voltage inputs a channel.
  constexpr int kLinkedInputs = 4;
  std::array<std::array<int, 8>, 12> words{};
  for (int u = 0; u < 12; ++u)
    for (int c = 0; c < 8; ++c) {
      int linked = 0;
      for (int v = 0; v < 16; ++v) linked += auxV[u][v] == c + 1 ? 1 : 0;
      words[u][c] = 2 + std::min(linked, kLinkedInputs) + (auxT[u][c] > 0 ? 1 : 0);
    }
  return words;
}

StreamScanResult ScanDataStream(const std::string& path, const StreamScanRules& rules) {
  return ScanDataStream(binio::ByteSource::File(path), rules);
}

StreamScanResult ScanDataStream(const binio::ByteSource& source, const StreamScanRules& rules) {
  return StreamScanner(source, rules).Run();
}

int64_t StreamKept(const StreamScanResult& scan) {
  // A stream that ends with its complete marker gets the end words from
  // the escape word of that marker on.
  return scan.endFound ? scan.lastComplete - 4 : scan.lastComplete;
}

void CompleteDataFile(const std::string& path, const StreamScanResult& scan, const SummaryArrayType& summary) {
  binio::BinWriter tail;
  tail.WriteBytes(kEndWords, sizeof kEndWords);
  const int64_t kept = StreamKept(scan);
  const int64_t summaryStart = kept + static_cast<int64_t>(tail.Size());
  if (summaryStart > INT32_MAX) throw platform::AppError(6, "Overflow: the file is too long for its summary");
  SummaryArrayType s = summary;
  s.Tag = kSummaryTag;
  std::vector<uint8_t> bytes = SummaryBytes(s, summaryStart);
  tail.WriteBytes(bytes.data(), bytes.size());

  struct stat st {};
  const bool haveMode = ::stat(path.c_str(), &st) == 0;
  binio::AtomicSave save(path);
  {
    binio::BinFile src(path, binio::BinFile::Mode::Read);
    std::vector<uint8_t> buf(1 << 20);
    int64_t left = kept;
    bool first = true;
    while (left > 0) {
      size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
      src.Read(buf.data(), n);
      if (first && !scan.versionIs12 && n >= 48) {
        std::string v = binio::EncodeFixed("12", 16);
        std::memcpy(buf.data() + 32, v.data(), 16);
      }
      first = false;
      save.File().Write(buf.data(), n);
      left -= static_cast<int64_t>(n);
    }
  }
  save.File().Write(tail.Bytes().data(), tail.Size());
  save.Commit();
  if (haveMode) ::chmod(path.c_str(), st.st_mode & 07777);
}

}  // namespace datafiles
