#pragma once
// DC results as columns, for callers that take a whole file at a time (the
// graph loader, the CSV export, decoding to .res, the information view).
// DataReaderClass::DecodeNextColumns fills one chunk of them at a time, so
// a caller's memory is bounded by the chunk size, not by the file.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "datafiles/DecodedResult.h"

// An allocator that leaves the items a vector grows by unset: a column
// is written row by row before any of it is read, and filling it first
// would touch fresh memory once more (a page fault costs several
// microseconds on some virtual machines).
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
template <class T>
using Column = std::vector<T, UnsetAllocator<T>>;

// v grown to n items, left unset.
template <class T>
void GrowColumn(Column<T>& v, size_t n) {
  if (v.size() < n) v.resize(n);
}

// Which results a columnar decode keeps: by unit and main channel and by
// step number; and whether their charge is worked out. Every result is
// decoded all the same (charge and the decoder's state need them); the
// others are left out of the columns.
struct ResultSelection {
  std::array<std::array<bool, 8>, 12> Channels;  // [unit 0..11][channel 0..7]
  std::bitset<256> Steps;
  // Whether the charge column is worked out. Charge runs from result to
  // result of a channel, so a reader that decoded without it gives no true
  // charge after: only a reader kept for one such pass leaves it out.
  bool Charge = true;
  ResultSelection() {
    for (auto& row : Channels) row.fill(true);
    Steps.set();
  }
  // Only the 1-based unit and channel given, every step.
  static ResultSelection OneChannel(int unit, int channel) {
    ResultSelection s;
    for (auto& row : s.Channels) row.fill(false);
    if (unit >= 1 && unit <= 12 && channel >= 1 && channel <= 8) s.Channels[unit - 1][channel - 1] = true;
    return s;
  }
  bool All() const {
    for (const auto& row : Channels)
      for (bool b : row)
        if (!b) return false;
    return Steps.all();
  }
  // Unit and channel 1-based, as the results hold them.
  bool Wants(int unit, int channel, int step) const {
    return unit >= 1 && unit <= 12 && channel >= 1 && channel <= 8 && Channels[unit - 1][channel - 1] &&
           step >= 0 && step < 256 && Steps[static_cast<size_t>(step)];
  }
};

// Rows that follow one another in the file, of one channel, with the same
// step, repeats, rate and ranges: what those rows share is held once.
struct ResultRun {
  int32_t Begin = 0;        // its first row in the columns
  int32_t FirstResult = 0;  // the result number (from 1) of that row
  int16_t Unit = 0;         // 1-based
  int16_t Channel = 0;      // 1-based
  int16_t ScheduleRepeat = 0;
  int16_t Step = 0;
  int16_t StepRepeat = 0;
  int16_t VoltageRange7350 = 0;
  int16_t CurrentRange7350 = 0;
  float Rate = 0;
  bool SameIds(const ResultRun& o) const {
    return Unit == o.Unit && Channel == o.Channel && ScheduleRepeat == o.ScheduleRepeat && Step == o.Step &&
           StepRepeat == o.StepRepeat && VoltageRange7350 == o.VoltageRange7350 &&
           CurrentRange7350 == o.CurrentRange7350 && Rate == o.Rate;
  }
};

// The auxiliary inputs of one row that carries any; rows without an entry
// carry none (every flag false, every value 0).
struct AuxReading {
  int32_t Row = 0;
  bool TemperatureFound = false;
  float Temperature = 0;
  std::array<bool, 4> VoltageFound{};
  std::array<float, 4> Voltage{};
};

class ResultColumns {
 public:
  using RunList = std::vector<ResultRun>;
  int32_t Rows() const { return rows_; }
  // Seconds since the experiment start as the result's date and fraction
  // give them: its whole seconds plus FractionOfSecond.
  std::span<const double> Seconds() const { return {seconds_.data(), Size()}; }
  std::span<const double> DateTime() const { return {date_.data(), Size()}; }
  std::span<const float> FractionOfSecond() const { return {fraction_.data(), Size()}; }
  std::span<const float> Voltage() const { return {voltage_.data(), Size()}; }
  std::span<const float> Current() const { return {current_.data(), Size()}; }
  std::span<const float> Charge() const { return {charge_.data(), Size()}; }
  // In row order; each run ends where the next begins (the last at Rows()).
  const std::vector<ResultRun>& ChannelRuns() const { return runs_; }
  int32_t RunEnd(size_t run) const { return run + 1 < runs_.size() ? runs_[run + 1].Begin : rows_; }
  // In row order.
  const std::vector<AuxReading>& Aux() const { return aux_; }

  // Every row in order as the reader's result record, with its run:
  // f(const DecodedResultType&, const ResultRun&).
  template <class F> void ForEachRecord(F&& f) const {
    DecodedResultType d;
    size_t a = 0;
    for (size_t r = 0; r < runs_.size(); ++r) {
      const ResultRun& run = runs_[r];
      SetRunIds(run, d);
      for (int32_t i = run.Begin, end = RunEnd(r); i < end; ++i) {
        const AuxReading* x = a < aux_.size() && aux_[a].Row == i ? &aux_[a++] : nullptr;
        SetRow(i, x, d);
        f(static_cast<const DecodedResultType&>(d), run);
      }
    }
  }
  // One row of a run as the reader's result record, the same record
  // ForEachRecord gives for it.
  DecodedResultType Record(size_t run, int32_t row) const;

 private:
  friend class DataReaderClass;
  size_t Size() const { return static_cast<size_t>(rows_); }
  static void SetRunIds(const ResultRun& run, DecodedResultType& d) {
    d.Unit = run.Unit;
    d.Channel = run.Channel;
    d.ScheduleRepeat = run.ScheduleRepeat;
    d.Step = run.Step;
    d.StepRepeat = run.StepRepeat;
    d.Rate = run.Rate;
  }
  // Row i's own values; x is its auxiliary reading, nullptr when it has none.
  void SetRow(int32_t i, const AuxReading* x, DecodedResultType& d) const {
    d.DateTime = date_[i];
    d.FractionOfSecond = fraction_[i];
    d.Voltage = voltage_[i];
    d.Current = current_[i];
    d.Charge = charge_[i];
    d.AuxTemperatureFound = x && x->TemperatureFound;
    d.AuxTemperature = x ? x->Temperature : 0;
    d.AuxVoltage1Found = x && x->VoltageFound[0];
    d.AuxVoltage1 = x ? x->Voltage[0] : 0;
    d.AuxVoltage2Found = x && x->VoltageFound[1];
    d.AuxVoltage2 = x ? x->Voltage[1] : 0;
    d.AuxVoltage3Found = x && x->VoltageFound[2];
    d.AuxVoltage3 = x ? x->Voltage[2] : 0;
    d.AuxVoltage4Found = x && x->VoltageFound[3];
    d.AuxVoltage4 = x ? x->Voltage[3] : 0;
  }
  // Empties the columns and makes room for rows (never giving room back,
  // so a caller decoding chunk after chunk allocates once).
  void Reset(int32_t rows);
  // Leaves out the runs the selection does not want.
  void Keep(const ResultSelection& sel);

  int32_t rows_ = 0;
  int32_t derived_ = 0;     // rows before it have their date, fraction and charge
  size_t derivedRun_ = 0;   // the run that holds row derived_
  Column<double> seconds_;
  Column<double> date_;
  Column<float> fraction_;
  Column<float> voltage_;
  Column<float> current_;
  Column<float> charge_;
  std::vector<ResultRun> runs_;
  std::vector<AuxReading> aux_;
};
