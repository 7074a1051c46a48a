/*
 * Builds the text lines of the full DC export, either one decoded record at a time or for a range
 * of column rows. Both paths write the same fields in the same order through the class's shared
 * helpers, so a change to one must be made in the other. The column path prepares the id text once
 * per run and walks the sorted auxiliary readings alongside the rows.
 */
#include "viewers/CsvLines.h"

#include <span>

namespace csvlines {

void DcLines::Append(std::string& out, int32_t n, const DecodedResultType& d) {
  Head(out, n, d.DateTime, d.FractionOfSecond);
  Ids(d.Rate, {d.Unit, d.Channel, d.Step, d.StepRepeat, d.ScheduleRepeat});
  out += idsText_;
  // A channel above 8 gets no value fields: its line stops after the schedule repeat and its
  // separator.
  if (d.Channel > 8) return;
  Values(out, d.Voltage, d.Current);
  const std::pair<bool, float> aux[] = {{d.AuxVoltage1Found, d.AuxVoltage1},
                                        {d.AuxVoltage2Found, d.AuxVoltage2},
                                        {d.AuxVoltage3Found, d.AuxVoltage3},
                                        {d.AuxVoltage4Found, d.AuxVoltage4}};
  for (const auto& [found, value] : aux) AuxVoltage(out, found, value);
  AuxTemperature(out, d.AuxTemperatureFound, d.AuxTemperature);
  Charge(out, d.Charge);
}

void DcLines::AppendRows(std::string& s, const ResultColumns& c, int32_t begin, int32_t end, int32_t number) {
  // Rows ahead whose value texts are asked for before they are needed.
  constexpr int32_t kAhead = 4;
  const std::vector<ResultRun>& runs = c.ChannelRuns();
  const std::vector<AuxReading>& aux = c.Aux();
  if (begin >= end || runs.empty()) return;
  const std::span<const double> date = c.DateTime();
  const std::span<const float> fraction = c.FractionOfSecond(), voltage = c.Voltage(), current = c.Current(),
                               charge = c.Charge();
  // Finds the run that holds row begin: the first run starting after it, less one. With runs
  // starting at 0, 100 and 250 and begin 120, the search gives 2 and r becomes 1.
  size_t r = static_cast<size_t>(std::upper_bound(runs.begin(), runs.end(), begin,
                                                  [](int32_t row, const ResultRun& run) { return row < run.Begin; }) -
                                 runs.begin());
  r = r > 0 ? r - 1 : 0;
  size_t a = static_cast<size_t>(
      std::lower_bound(aux.begin(), aux.end(), begin, [](const AuxReading& x, int32_t row) { return x.Row < row; }) -
      aux.begin());
  for (; r < runs.size() && runs[r].Begin < end; ++r) {
    const ResultRun& run = runs[r];
    Ids(run.Rate, {run.Unit, run.Channel, run.Step, run.StepRepeat, run.ScheduleRepeat});
    const bool values = run.Channel <= 8;
    for (int32_t i = std::max(begin, run.Begin), last = std::min(end, c.RunEnd(r)); i < last; ++i) {
      if (values && i + kAhead < last) PrefetchValues(voltage[i + kAhead], current[i + kAhead]);
      Head(s, number++, date[i], fraction[i]);
      s += idsText_;
      // The reading is consumed even when the channel writes no values; otherwise a would stay on
      // this row and no later reading would match.
      const AuxReading* x = a < aux.size() && aux[a].Row == i ? &aux[a++] : nullptr;
      if (values) {
        Values(s, voltage[i], current[i]);
        if (!x) {
          s += noAux_;
        } else {
          for (int k = 0; k < 4; ++k) AuxVoltage(s, x->VoltageFound[k], x->Voltage[k]);
          AuxTemperature(s, x->TemperatureFound, x->Temperature);
        }
        Charge(s, charge[i]);
      }
      s += "\r\n";
    }
  }
}

}  // namespace csvlines
