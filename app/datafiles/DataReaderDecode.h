#pragma once
// The pieces the data-file reader's decoding shares between its files:
// time and charge reckoning, the classing of a stream item, a channel's
// booster model and the run a decoded row belongs to. Inline: they sit on
// the decoding's every-result path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "datafiles/DataFileCodes.h"
#include "datafiles/DecodedResult.h"
#include "datafiles/ResultColumns.h"
#include "shared/Format.h"
#include "shared/AxisTables.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/Temperature.h"

namespace datareader_detail {

namespace df = datafiles;

inline constexpr const char* kCrLf = "\r\n";

// A time stamp in the general form of a 32-bit number, as the user reads it.
inline std::string Num(float v, char decimalChar) { return SingleText(v, decimalChar); }

inline std::string Hex(int64_t v) {
  std::ostringstream s;
  s << std::uppercase << std::hex << v;
  return s.str();
}

// A diagnostics trace line (DbgBox), its text made only when a trace sink
// takes it: the reader's lines come per item of the stream (a damaged
// file has many), and no one reads them unless the diagnostics trace is
// loaded.
inline void Trace(const char* text) {
  if (TraceTaken()) DbgBox(text);
}
template <class Text>
void Trace(Text&& text) {
  if (TraceTaken()) DbgBox(text());
}

// k / 10000 as a single-precision number, for k = 0 .. 10000: the fraction
// of a second rounded to four decimals. For every such k, k times 1e-4
// rounds to the very float that k / 10000.0 rounds to (a test holds it to
// that), without a division.
inline float FourDecimals(int k) { return static_cast<float>(std::clamp(k, 0, 10000) * 1e-4); }

// A channel clock split into whole seconds (rounded down) and the fraction
// rounded to four decimals (0 <= f < 1; a fraction that rounds to 1 is the
// next whole second). A clock beyond any real run (a damaged time stamp)
// is taken as 0.
inline void SplitTime(double clock, int64_t& wholeSeconds, double& whole, float& f) {
  const double ct = (clock > -1e12 && clock < 1e12) ? clock : 0.0;
  wholeSeconds = static_cast<int64_t>(ct);
  if (static_cast<double>(wholeSeconds) > ct) --wholeSeconds;  // rounds down below 0 too
  whole = static_cast<double>(wholeSeconds);
  // ct - whole lies in [0, 1), so k lies in 0 .. 10000, and only 10000
  // stands for a fraction of 1: deciding on k spares the wait for the table.
  const int k = static_cast<int>(static_cast<float>(ct - whole) * 10000.0 + 0.5);
  if (k >= 10000) {
    ++wholeSeconds;
    whole += 1;
    f = 0;
  } else {
    f = FourDecimals(k);
  }
}

// SplitTime without branches, for a pass over many clocks at once: the
// whole seconds as a double (the same whole number), and the fraction.
// Below 2^51 adding and taking away 1.5 * 2^52 rounds to the nearest whole
// number, and one less when that lies above the clock is the floor.
inline void SplitClock(double clock, double& whole, float& f) {
  const double ct = (clock > -1e12 && clock < 1e12) ? clock : 0.0;
  const double nearest = (ct + 0x1.8p52) - 0x1.8p52;
  const double w = nearest > ct ? nearest - 1.0 : nearest;
  const int k = static_cast<int>(static_cast<float>(ct - w) * 10000.0 + 0.5);
  const bool carry = k >= 10000;
  whole = carry ? w + 1.0 : w;
  f = carry ? 0.0f : static_cast<float>(k * 1e-4);
}

// A result's time and charge from its channel's clock and current and the
// channel's previous result (its elapsed time, current and charge): every
// way of decoding reckons them here.
struct Reckoning {
  int64_t wholeSeconds;
  double whole;
  float fraction;
  double elapsed;
  double charge;
};
// The charge of a result at elapsed seconds from the previous one's.
inline double ChargeAt(double elapsed, float current, bool average, double lastElapsed, float lastCurrent,
                              double lastCharge) {
  const float used = average ? (lastCurrent + current) / 2 : current;
  return (elapsed - lastElapsed) * used + lastCharge;
}
inline Reckoning Reckon(double clock, float current, bool average, double lastElapsed, float lastCurrent,
                               double lastCharge) {
  Reckoning r;
  SplitTime(clock, r.wholeSeconds, r.whole, r.fraction);
  r.elapsed = r.whole + r.fraction;
  r.charge = ChargeAt(r.elapsed, current, average, lastElapsed, lastCurrent, lastCharge);
  return r;
}

// What a 4-byte item of the plain paths is: a reading (voltage and current
// words), the delimiter after a reading, a header, or something only the
// item path decodes (a time stamp, a doubled escape).
enum class Quad { Reading, Delimiter, Header, Other };
inline Quad Classify(const uint8_t* p, uint16_t& w, uint16_t& w2) {
  w = static_cast<uint16_t>(p[0] | (p[1] << 8));
  w2 = static_cast<uint16_t>(p[2] | (p[3] << 8));
  if (w != df::kEscape) return Quad::Reading;
  const int code = w2 >> 8;
  if (code == 0x30) return Quad::Delimiter;
  if (code == 0x20 || w2 == df::kEscape) return Quad::Other;
  return Quad::Header;
}

// The booster model of a channel: the whole part of its code minus 2 (no
// booster gives -1 or -2, which scale by 1).
inline int16_t BoosterModel(float code) {
  if (!(code > -100.0f && code < 100.0f)) return -1;  // a damaged table: no booster
  return static_cast<int16_t>(std::floor(code) - 2);
}

// A channel's running clock and scaling, held in locals while its plain
// readings follow one another.
struct PlainScaling {
  double time = 0, vScale = 0, iScale = 0;
  float interval = 0, vFactor = 1, iFactor = 1;
  PlainScaling() = default;
  template <class State>
  explicit PlainScaling(const State& s)
      : time(s.ChannelTime),
        vScale(s.VoltageScale),
        iScale(s.CurrentScale),
        interval(s.SampleInterval),
        vFactor(s.VoltageFactor),
        iFactor(s.CurrentFactor) {}
};

// A channel's running values while its plain readings are decoded one
// after another without the cache: its clock and scaling, its previous
// result as charge needs it, the date of its last whole second, and what
// every result of the channel shares (proto, copied whole into each one).
struct PlainChain {
  PlainScaling k;
  double lastElapsed = 0, lastCharge = 0, dateValue = 0;
  float lastCurrent = 0;
  int64_t dateWhole = INT64_MIN;
  template <class State>
  void Take(State& s, double start, int unit, int channel, DecodedResultType& proto) {
    if (!s.HasLast) {
      s.HasLast = true;
      s.LastElapsed = 0;
      s.LastCurrent = 0;
      s.LastCharge = 0;
    }
    if (s.DateStart != start) {
      s.DateStart = start;
      s.DateWhole = INT64_MIN;
    }
    k = PlainScaling(s);
    lastElapsed = s.LastElapsed;
    lastCurrent = s.LastCurrent;
    lastCharge = s.LastCharge;
    dateWhole = s.DateWhole;
    dateValue = s.DateValue;
    proto.Unit = static_cast<int16_t>(unit + 1);
    proto.Channel = static_cast<int16_t>(channel + 1);
    proto.Step = s.Step;
    proto.StepRepeat = static_cast<int16_t>(s.StepRepeat + 1);
    proto.ScheduleRepeat = static_cast<int16_t>(s.ScheduleRepeat + 1);
    proto.Rate = s.RateValue;
  }
  template <class State>
  void Put(State& s) const {
    s.ChannelTime = k.time;
    s.LastElapsed = lastElapsed;
    s.LastCurrent = lastCurrent;
    s.LastCharge = lastCharge;
    s.DateWhole = dateWhole;
    s.DateValue = dateValue;
  }
  // The next reading of the channel into t, as Complete reckons it.
  void Reading(uint16_t w, uint16_t w2, bool average, double start, const DecodedResultType& proto,
               DecodedResultType& t) {
    k.time += k.interval;
    const float voltage = static_cast<float>(static_cast<int16_t>(w) * k.vScale) * k.vFactor;
    const float current = static_cast<float>(static_cast<int16_t>(w2) * k.iScale) * k.iFactor;
    const Reckoning r = Reckon(k.time, current, average, lastElapsed, lastCurrent, lastCharge);
    if (r.wholeSeconds != dateWhole) {
      dateWhole = r.wholeSeconds;
      dateValue = start + r.whole / 86400.0;
    }
    std::memcpy(static_cast<void*>(&t), &proto, sizeof t);
    t.DateTime = dateValue;
    t.FractionOfSecond = r.fraction;
    t.Voltage = voltage;
    t.Current = current;
    t.Charge = static_cast<float>(r.charge);
    lastElapsed = r.elapsed;
    lastCurrent = current;
    lastCharge = r.charge;
  }
};

// The run a row of channel s (0-based u, c) belongs to: the last one when
// it holds the same ids, else a new one.
template <class State>
inline void OpenRun(ResultColumns::RunList& runs, int32_t row, int32_t result, int u, int c, const State& s,
                    float rate) {
  if (!runs.empty()) {
    const ResultRun& b = runs.back();
    if (b.Unit == u + 1 && b.Channel == c + 1 && b.Step == s.Step && b.StepRepeat == s.StepRepeat + 1 &&
        b.ScheduleRepeat == s.ScheduleRepeat + 1 && b.VoltageRange7350 == s.VoltageRange &&
        b.CurrentRange7350 == s.CurrentRange && b.Rate == rate)
      return;
  }
  // Filled where it lies: a run built aside and copied in is read back
  // whole right after its fields were written one by one, which stalls.
  ResultRun& r = runs.emplace_back();
  r.Begin = row;
  r.FirstResult = result;
  r.Unit = static_cast<int16_t>(u + 1);
  r.Channel = static_cast<int16_t>(c + 1);
  r.ScheduleRepeat = static_cast<int16_t>(s.ScheduleRepeat + 1);
  r.Step = s.Step;
  r.StepRepeat = static_cast<int16_t>(s.StepRepeat + 1);
  r.VoltageRange7350 = s.VoltageRange;
  r.CurrentRange7350 = s.CurrentRange;
  r.Rate = rate;
}

}  // namespace datareader_detail
