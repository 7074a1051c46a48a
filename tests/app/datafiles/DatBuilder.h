#pragma once
// Builds DC (.dat) and impedance (.fra) data files byte by byte, laid out
// as the instrument engine writes them.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"

namespace dftest {

inline constexpr int32_t kStart = 1000000000;  // C time of the runs built here

class DatBuilder {
 public:
  explicit DatBuilder(std::string version = "12", int32_t start = kStart) {
    w_.WriteText("Galvora_Data", 32);
    w_.WriteText(version, 16);
    w_.WriteI32(start);
    w_.WriteText("Exp0", 32);
    w_.WriteText("", 32);
  }
  DatBuilder& H(int code, int value) {
    uint8_t b[4] = {0x00, 0x80, static_cast<uint8_t>(value), static_cast<uint8_t>(code)};
    w_.WriteBytes(b, 4);
    return *this;
  }
  DatBuilder& W(int word) {
    w_.WriteU16(static_cast<uint16_t>(word));
    return *this;
  }
  // A control header with its time stamp.
  DatBuilder& Stamp(int control, float t, bool oldOrder = false) {
    H(0x20, control);
    uint32_t bits;
    std::memcpy(&bits, &t, 4);
    uint8_t b[4] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                    static_cast<uint8_t>(bits)};
    if (oldOrder) {
      std::swap(b[0], b[1]);
      std::swap(b[2], b[3]);
    }
    w_.WriteBytes(b, 4);
    return *this;
  }
  DatBuilder& Chan(int unit, int channel) { return H(0xFF, unit).H(0xFE, channel); }
  DatBuilder& Reading(int v, int i, bool delimiter = false) {
    W(v).W(i);
    if (delimiter) H(0x30, 0);
    return *this;
  }
  DatBuilder& End() {
    return H(0x20, 5).H(0x20, 5).H(0x20, 6);
  }
  size_t Pos() const { return w_.Size(); }
  std::vector<uint8_t> Stream() const { return w_.Bytes(); }
  // The stream followed by the summary.
  std::string Finish(const SummaryArrayType& s) const {
    std::vector<uint8_t> b = w_.Bytes();
    std::vector<uint8_t> t = SummaryBytes(s, static_cast<int64_t>(b.size()));
    b.insert(b.end(), t.begin(), t.end());
    return std::string(b.begin(), b.end());
  }
  std::string Raw() const { return std::string(w_.Bytes().begin(), w_.Bytes().end()); }

 private:
  binio::BinWriter w_;
};

// A summary with the given result counts (and one step record each).
inline SummaryArrayType Summary(std::initializer_list<std::tuple<int, int, int>> counts) {
  SummaryArrayType s;
  for (auto& row : s.PowerBoosterCode) row.fill(1.0f);
  for (auto& row : s.Reserved) row.fill(1.0f);
  for (auto [u, c, n] : counts) {
    s.UnitPresent[u] = 1;
    s.ResultCount[u][c] = n;
    s.StepList[u][c].Steps.push_back({1, 117, 1, kStart, 0, 2, 1});
  }
  s.Tag = kSummaryTag;
  return s;
}

// How the mixed runs of the tests differ from one another.
struct MixedRunForm {
  std::string version = "12";
  int results = 9000;
  int stepFault = 6666;   // the result the step repeat beyond 16 bits stands before
  bool oldStamps = false;  // time stamps in the old word order
  bool spread = false;     // readings, stamp fractions, aux voltages and temperatures spread wide
};

// Four channels of units 1 and 2 with every kind of time stamp, exponent,
// range and step change, an auxiliary voltage and a temperature, repeats,
// damage, two faults (a reading of unit 12, a step repeat beyond 16 bits)
// and a voltage without its current at the end.
inline std::string MixedRunBytes(const MixedRunForm& f) {
  DatBuilder b(f.version);
  b.Chan(0, 0).H(0x15, 4).H(0x23, 1).Chan(0, 1).H(0x15, 3).Chan(1, 2).H(0x15, 6);
  b.Chan(0, 3).Reading(5, 5, true);  // before its rate header: damage
  b.Chan(0, 3).H(0x15, 2).H(0x1A, 3).H(0x1B, -2);
  for (int k = 0; k < f.results; ++k) {
    const int ch = k % 4;
    b.Chan(ch == 2 ? 1 : 0, ch == 2 ? 2 : ch);
    if (k % 397 == 0) b.Stamp(2, 10.0f * k, f.oldStamps).Stamp(3, 10.0f * k + 60, f.oldStamps);
    const bool moc = k % 599 == 5;
    if (moc) b.Stamp(7, 5.0f * k + (f.spread ? 0.37f : 0.0f), f.oldStamps);
    if (k % 503 == 0) b.Stamp(9, 1.5f);
    if (k % 701 == 0) b.Stamp(8, 20.0f * k + (f.spread ? 0.25f : 0.0f));
    if (k % 211 == 0) b.H(0x23, k % 50 + 1).H(0x10, k % 3).H(0x11, -(k % 4)).H(0x24, 0).H(0x25, k % 7 + 1);
    if (k % 89 == 0) b.H(0x1A, k % 5).H(0x26, 0);
    if (k % 4001 == 0) b.W(0x8000);  // doubled escape
    if (k == 3333) b.H(0xFF, 12).Reading(7, 7, true).Chan(0, ch);  // fault: no unit 12
    if (k == f.stepFault) b.H(0x21, 0x9C).H(0x22, 0x41).Reading(8, 8).H(0x21, 0).H(0x22, 1);  // fault
    if (f.spread) {
      b.W(1000 + k * 13 % 31000).W(-(k * 7 % 30000));
    } else {
      b.W(1000 + k % 7000).W(-(k % 3000));
    }
    if (ch == 1) b.W(0x3000 + (f.spread ? k % 50 : 0));  // the auxiliary voltage of channel 2 of unit 1
    if (ch == 3) b.W(400 + (f.spread ? k % 300 : 0));    // the temperature of channel 4
    b.H(0x30, 0);
    if (moc) b.H(0x15, 5);
  }
  b.W(0x4000);
  SummaryArrayType s = Summary({{0, 0, 1}});
  s.AuxVMap[0][4] = 2;
  s.AuxTMap[0][3] = 1;
  s.PowerBoosterCode[1][2] = 3.0f;
  return b.Finish(s);
}

struct FraPoint {
  double date = 40000.5;
  int16_t point = 1, unit = 0, channel = 0, step = 1;
  int32_t stepRepeat = 1, scheduleRepeat = 1;
  int16_t vr = 2, ir = 3;
  float amplitude = 0.01f;
  double freq = 1000, vre = 0.1, vim = -0.2, ire = 0.3, iim = 0.4;
  int16_t vr3315 = 4, ir3315 = 5;
  int32_t status = 16;
};

inline std::string FraFile(const std::string& version, const std::vector<FraPoint>& pts, bool marker = true) {
  binio::BinWriter w;
  w.WriteText("Galvora_Fra", 32);
  w.WriteText(version, 16);
  w.WriteDate(40000.25);
  w.WriteText("Exp1", 32);
  w.WriteText("", 32);
  if (version != "3") {
    std::vector<uint8_t> maps(576, 0);
    w.WriteBytes(maps.data(), maps.size());
  }
  for (const FraPoint& p : pts) {
    w.WriteDate(p.date);
    w.WriteI16(p.point);
    if (version == "3" || version == "4") {
      w.WriteF64(p.freq);
      w.WriteI16(p.unit);
      w.WriteI16(p.channel);
      w.WriteI16(p.step);
      w.WriteI16(static_cast<int16_t>(p.stepRepeat));
      w.WriteI16(static_cast<int16_t>(p.scheduleRepeat));
      w.WriteF64(p.vre);
      w.WriteF64(p.vim);
      w.WriteF64(p.ire);
      w.WriteF64(p.iim);
      std::vector<uint8_t> spare(24, 0xEE);
      w.WriteBytes(spare.data(), spare.size());
    } else {
      w.WriteI16(p.unit);
      w.WriteI16(p.channel);
      w.WriteI16(p.step);
      w.WriteI32(p.stepRepeat);
      w.WriteI32(p.scheduleRepeat);
      w.WriteI16(p.vr);
      w.WriteI16(p.ir);
      w.WriteF32(p.amplitude);
      w.WriteF64(p.freq);
      w.WriteF64(p.vre);
      w.WriteF64(p.vim);
      w.WriteF64(p.ire);
      w.WriteF64(p.iim);
      w.WriteI16(p.vr3315);
      w.WriteI16(p.ir3315);
      w.WriteI32(p.status);
    }
  }
  if (marker) w.WriteBytes("HTFN", 4);
  return std::string(w.Bytes().begin(), w.Bytes().end());
}

// Every result of an open reader, from 1 until the reader says no more.
inline std::vector<DecodedResultType> ReadAll(DataReaderClass& r, bool dontCache = true) {
  std::vector<DecodedResultType> v;
  ResultClass o;
  for (int k = 1; r.GetResult(o, k, dontCache); ++k) v.push_back(DecodedResultType::From(o));
  return v;
}

// Every result of a data file (none when it does not open).
inline std::vector<DecodedResultType> ReadAll(const std::string& path) {
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Filename = path;
  if (!r.OpenFile()) return {};
  return ReadAll(r);
}

inline SummaryArrayType SummaryOf(const std::string& path) {
  binio::BinFile f(path, binio::BinFile::Mode::Read);
  return ReadDataFileSummary(f);
}

}  // namespace dftest
