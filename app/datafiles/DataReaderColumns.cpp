// DC data-file reader: decoding the .dat word stream into columns, and the
// columns derived from them (times, charge).
#include "datafiles/DataReaderClass.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <sstream>
#include <stdexcept>

#include "datafiles/DataReaderDecode.h"
#include "platform/Clock.h"
#include "platform/Ui.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/Format.h"
#include "shared/SharedOptions.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/GnrlFunc.h"
#include "shared/PowerBoosterTable.h"
#include "shared/Temperature.h"

using namespace datareader_detail;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::ui;

void DataReaderClass::AddColumnRow(ResultColumns& out, const DecodedResultType& d) {
  const int u = d.Unit - 1, c = d.Channel - 1;
  const ChannelState& s = ch_[u][c];
  const int32_t i = out.rows_;
  OpenRun(out.runs_, i, resultsDecoded_, u, c, s, d.Rate);
  out.seconds_[i] = s.LastElapsed;
  out.date_[i] = d.DateTime;
  out.fraction_[i] = d.FractionOfSecond;
  out.voltage_[i] = d.Voltage;
  out.current_[i] = d.Current;
  out.charge_[i] = d.Charge;
  if (d.AuxTemperatureFound || d.AuxVoltage1Found || d.AuxVoltage2Found || d.AuxVoltage3Found ||
      d.AuxVoltage4Found) {
    AuxReading a;
    a.Row = i;
    a.TemperatureFound = d.AuxTemperatureFound;
    a.Temperature = d.AuxTemperature;
    a.VoltageFound = {d.AuxVoltage1Found, d.AuxVoltage2Found, d.AuxVoltage3Found, d.AuxVoltage4Found};
    a.Voltage = {d.AuxVoltage1, d.AuxVoltage2, d.AuxVoltage3, d.AuxVoltage4};
    out.aux_.push_back(a);
  }
  out.rows_ = out.derived_ = i + 1;
  out.derivedRun_ = out.runs_.size() - 1;
}

// Plain readings and the headers between them straight from the read
// buffer into the columns: each reading's clock, voltage and current
// only. Its date, fraction and charge come after, in DeriveColumns.
int32_t DataReaderClass::ColumnRun(ResultColumns& out, int32_t upTo, bool& fault) {
  const int32_t from = resultsDecoded_;
  double* const clocks = out.seconds_.data();
  float* const volts = out.voltage_.data();
  float* const amps = out.current_.data();
  int32_t row = out.rows_;
  // The read buffer is taken in pieces, so the user interface gets its
  // turn between them without a count kept per reading.
  constexpr size_t kPiece = 1 << 15;
  bool more = true;
  while (more && resultsDecoded_ < upTo) {
    const uint8_t* p;
    size_t avail = in_.Peek(p);
    const int64_t left = StreamLeft();
    if (left < static_cast<int64_t>(avail)) avail = left < 0 ? 0 : static_cast<size_t>(left);
    if (avail < 4) break;
    if (avail > kPiece) avail = kPiece;
    const uint8_t* const start = p;
    // Every item here is 4 bytes: an escape and its header, or a voltage
    // and a current word.
    const uint8_t* const last = p + (avail & ~size_t{3}) - 4;
    ChannelState* s = nullptr;
    bool runOpen = false;
    double time = 0, vScale = 0, iScale = 0;
    float interval = 0, vFactor = 1, iFactor = 1;
    auto take = [&] {
      runOpen = false;
      s = PlainChannel();
      if (!s) return;
      time = s->ChannelTime;
      interval = s->SampleInterval;
      vScale = s->VoltageScale;
      iScale = s->CurrentScale;
      vFactor = s->VoltageFactor;
      iFactor = s->CurrentFactor;
    };
    auto put = [&] {
      if (s) s->ChannelTime = time;
    };
    take();
    int32_t decoded = resultsDecoded_;
    while (p <= last && decoded < upTo) {
      uint16_t w, w2;
      const Quad q = Classify(p, w, w2);
      if (q == Quad::Delimiter) {
        p += 4;
        continue;
      }
      if (q != Quad::Reading) {
        if (q == Quad::Other) {
          more = false;  // time stamps and doubled escapes: one item at a time
          break;
        }
        p += 4;
        bool moc = false;
        Damage none;
        put();
        resultsDecoded_ = decoded;
        if (ApplyHeader(w2, none, moc) == Item::Fault) {
          in_.Skip(static_cast<size_t>(p - start));
          out.rows_ = row;
          fault = true;
          return resultsDecoded_ - from;
        }
        take();
        continue;
      }
      if (!s || w2 == df::kEscape) {
        more = false;
        break;
      }
      if (!runOpen) {
        OpenRun(out.runs_, row, decoded + 1, currentUnit_, currentChannel_, *s, s->RateValue);
        runOpen = true;
      }
      time += interval;
      clocks[row] = time;
      volts[row] = static_cast<float>(static_cast<int16_t>(w) * vScale) * vFactor;
      amps[row] = static_cast<float>(static_cast<int16_t>(w2) * iScale) * iFactor;
      ++row;
      ++decoded;
      p += 4;
      // The delimiter that follows nearly every reading, passed at once.
      if (p <= last && p[0] == 0x00 && p[1] == 0x80 && p[3] == 0x30) p += 4;
    }
    put();
    resultsDecoded_ = decoded;
    in_.Skip(static_cast<size_t>(p - start));
    pacer_.Sometimes();
  }
  out.rows_ = row;
  return resultsDecoded_ - from;
}

// Date, fraction and charge of the rows read since the last pass, run by
// run: each run's channel keeps its running values in locals meanwhile.
void DataReaderClass::DeriveColumns(ResultColumns& out) {
  const double start = ExperimentStartDate;
  const bool average = Options.AverageFilter;
  int32_t i = out.derived_;
  for (size_t r = out.derivedRun_; r < out.runs_.size() && i < out.rows_; ++r) {
    const ResultRun& run = out.runs_[r];
    const int32_t end = out.RunEnd(r);
    if (i >= end) continue;
    ChannelState& s = ch_[run.Unit - 1][run.Channel - 1];
    s.HasLast = true;
    double lastElapsed = s.LastElapsed, lastCharge = s.LastCharge;
    float lastCurrent = s.LastCurrent;
    int64_t dateWhole = INT64_MIN;
    double dateValue = 0;
    double* const seconds = out.seconds_.data();
    double* const date = out.date_.data();
    float* const fraction = out.fraction_.data();
    float* const charge = out.charge_.data();
    const float* const current = out.current_.data();
    for (; i < end; ++i) {
      const Reckoning k = Reckon(seconds[i], current[i], average, lastElapsed, lastCurrent, lastCharge);
      if (k.wholeSeconds != dateWhole) {
        dateWhole = k.wholeSeconds;
        dateValue = start + k.whole / 86400.0;
      }
      seconds[i] = k.elapsed;
      date[i] = dateValue;
      fraction[i] = k.fraction;
      charge[i] = static_cast<float>(k.charge);
      lastElapsed = k.elapsed;
      lastCurrent = current[i];
      lastCharge = k.charge;
    }
    s.LastElapsed = lastElapsed;
    s.LastCurrent = lastCurrent;
    s.LastCharge = lastCharge;
    out.derivedRun_ = r;
  }
  out.derived_ = out.rows_;
}
