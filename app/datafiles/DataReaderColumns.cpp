// DC data-file reader: decoding the .dat word stream into columns, and the
// columns derived from them (times, charge).
#include "datafiles/DataReaderClass.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <sstream>
#include <stdexcept>

#include "datafiles/ColumnMath.h"
#include "datafiles/DataReaderDecode.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/Format.h"
#include "shared/AxisTables.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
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
  // The read buffer is taken in pieces, so the user interface gets its
  // turn between them without a count kept per reading.
  constexpr size_t kPiece = 1 << 15;
  Piece piece = Piece::Done;
  while (resultsDecoded_ < upTo) {
    const uint8_t* p;
    size_t avail = PeekStream(p);
    if (avail < 4) break;
    if (avail > kPiece) avail = kPiece;
    // Every item here is 4 bytes: an escape and its header, or a voltage
    // and a current word.
    const size_t used = ColumnPiece(out, p, p + (avail & ~size_t{3}) - 4, upTo, piece);
    in_.Skip(used);
    if (piece == Piece::Fault) {
      fault = true;
      break;
    }
    pacer_.Sometimes();
    if (piece != Piece::Done) break;
  }
  return resultsDecoded_ - from;
}

// One piece of the read buffer, from start up to the item at last, into the
// columns; returns the bytes used. piece tells why it stopped: Done (the
// piece or upTo reached), Odd (an item for the item path) or Fault.
size_t DataReaderClass::ColumnPiece(ResultColumns& out, const uint8_t* const start, const uint8_t* const last,
                                    int32_t upTo, Piece& piece) {
  const uint8_t* p = start;
  double* const clocks = out.seconds_.data();
  float* const volts = out.voltage_.data();
  float* const amps = out.current_.data();
  int32_t row = out.rows_;
  int32_t decoded = resultsDecoded_;
  // The channel in force, its running clock and scaling in locals, and
  // the run its rows go to once the first of them comes.
  ChannelState* s = PlainChannel();
  PlainScaling k = s ? PlainScaling(*s) : PlainScaling();
  bool runOpen = false;
  piece = Piece::Done;
  while (p <= last && decoded < upTo) {
    uint16_t w, w2;
    const Quad q = Classify(p, w, w2);
    if (q == Quad::Reading && s && w2 != df::kEscape) {
      if (!runOpen) {
        OpenRun(out.runs_, row, decoded + 1, currentUnit_, currentChannel_, *s, s->RateValue);
        runOpen = true;
      }
      // The readings each followed by their delimiter, as whole columns;
      // a reading without one on its own.
      const int32_t n = DelimitedReadings(p, last, upTo - decoded);
      const int32_t taken = n > 0 ? n : 1;
      ScaleDelimited(p, taken, k, volts + row, amps + row);
      k.time = AdvanceClock(k.time, k.interval, taken, clocks + row);
      row += taken;
      decoded += taken;
      p += n > 0 ? 8 * static_cast<size_t>(n) : 4;
      continue;
    }
    if (q == Quad::Delimiter) {
      p += 4;
      continue;
    }
    if (q != Quad::Header) {
      piece = Piece::Odd;  // time stamps, doubled escapes, readings the item path decodes
      break;
    }
    p += 4;
    if (s) s->ChannelTime = k.time;
    resultsDecoded_ = decoded;
    out.rows_ = row;
    bool moc = false;
    Damage none;
    if (ApplyHeader(w2, none, moc) == Item::Fault) {
      piece = Piece::Fault;
      return static_cast<size_t>(p - start);
    }
    s = PlainChannel();
    if (s) k = PlainScaling(*s);
    runOpen = false;
  }
  if (s) s->ChannelTime = k.time;
  resultsDecoded_ = decoded;
  out.rows_ = row;
  return static_cast<size_t>(p - start);
}


// Date, fraction and charge of the rows read since the last pass: first
// what each row has of its own, over all rows at once; then the charge,
// the one sum that runs from row to row of a channel, run by run.
void DataReaderClass::DeriveColumns(ResultColumns& out) {
  if (out.derived_ >= out.rows_) return;
  DeriveRows(out, out.derived_, out.rows_, out.derivedRun_, out.runs_.size());
}

void DataReaderClass::DeriveRows(ResultColumns& out, int32_t from, int32_t to, size_t runFrom, size_t runTo) {
  SplitClocks(out.seconds_.data(), out.date_.data(), out.fraction_.data(), from, to, ExperimentStartDate);
  if (!chargeColumn_) out.derivedRun_ = runTo > runFrom ? runTo - 1 : runFrom;
  else if (Options.AverageFilter) ChargeRuns<true>(out, from, to, runFrom, runTo);
  else ChargeRuns<false>(out, from, to, runFrom, runTo);
  out.derived_ = to;
}

// The charge of the rows of runs that follow one another and belong to
// different channels is summed side by side: each channel's sum waits on
// its own previous row only, so the sums of up to four channels overlap.
template <bool Average>
void DataReaderClass::ChargeRuns(ResultColumns& out, int32_t from, const int32_t to, size_t r, const size_t runCount) {
  constexpr size_t kSide = 4;
  const ChargeColumns cols{out.seconds_.data(), out.current_.data(), out.charge_.data()};
  auto runEnd = [&](size_t k) { return k + 1 < runCount ? out.runs_[k + 1].Begin : to; };
  while (r < runCount && from < to) {
    // Runs r .. r + n - 1, of channels that differ from one another.
    std::array<ChannelState*, kSide> state{};
    std::array<ChargeChain, kSide> chain{};
    std::array<int32_t, kSide> begin{}, end{};
    size_t n = 0;
    for (; n < kSide && r + n < runCount; ++n) {
      const ResultRun& run = out.runs_[r + n];
      ChannelState* s = &ch_[run.Unit - 1][run.Channel - 1];
      if (std::find(state.begin(), state.begin() + n, s) != state.begin() + n) break;
      state[n] = s;
      begin[n] = n == 0 ? std::max(from, run.Begin) : run.Begin;
      end[n] = runEnd(r + n);
      s->HasLast = true;
      chain[n] = {s->LastElapsed, s->LastCurrent, s->LastCharge};
    }
    int32_t common = end[0] - begin[0];
    for (size_t k = 1; k < n; ++k) common = std::min(common, end[k] - begin[k]);
    switch (n) {
      case 4: cols.SideBySide<4, Average>(chain.data(), begin.data(), common); break;
      case 3: cols.SideBySide<3, Average>(chain.data(), begin.data(), common); break;
      case 2: cols.SideBySide<2, Average>(chain.data(), begin.data(), common); break;
      default: cols.SideBySide<1, Average>(chain.data(), begin.data(), common); break;
    }
    for (size_t k = 0; k < n; ++k) {
      ChargeChain c = chain[k];
      for (int32_t i = begin[k] + common; i < end[k]; ++i) cols.Next<Average>(c, i);
      state[k]->LastElapsed = c.elapsed;
      state[k]->LastCurrent = c.current;
      state[k]->LastCharge = c.charge;
    }
    r += n;
    from = end[n - 1];
  }
  out.derivedRun_ = r > 0 && r >= runCount ? runCount - 1 : r;
}
