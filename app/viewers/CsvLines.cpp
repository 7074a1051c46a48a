#include "viewers/CsvLines.h"

#include <span>
#include <thread>
#include <utility>


namespace csvlines {

void DcLines::Append(std::string& out, int32_t n, const DecodedResultType& d) {
  Head(out, n, d.DateTime, d.FractionOfSecond);
  Ids(d.Rate, {d.Unit, d.Channel, d.Step, d.StepRepeat, d.ScheduleRepeat});
  out += idsText_;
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
  const std::vector<ResultRun>& runs = c.Runs();
  const std::vector<AuxReading>& aux = c.Aux();
  if (begin >= end || runs.empty()) return;
  const std::span<const double> date = c.DateTime();
  const std::span<const float> fraction = c.FractionOfSecond(), voltage = c.Voltage(), current = c.Current(),
                               charge = c.Charge();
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
      Head(s, number++, date[i], fraction[i]);
      s += idsText_;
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

ChunkLines::ChunkLines(double start, const CsvFormat& f) {
  // At least two, so that one machine makes its lines as another does.
  const unsigned cores = std::thread::hardware_concurrency();
  const size_t slices = std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 2, kMostSlices);
  for (size_t k = 0; k < slices; ++k) lines_.emplace_back(start, f);
  failed_.resize(slices);
  helpers_.resize(slices - 1);
}

std::vector<std::string>& ChunkLines::Make(const ResultColumns& c, int32_t n) {
  const int32_t rows = c.Rows();
  // A small chunk is not worth the hand-over.
  const size_t slices = rows < kLeastRowsPerSlice * 2 ? 1 : lines_.size();
  const int32_t per = static_cast<int32_t>((rows + slices - 1) / slices);
  texts_.resize(slices);
  auto make = [&](size_t k) {
    try {
      texts_[k].clear();
      const int32_t begin = std::min<int32_t>(rows, static_cast<int32_t>(k) * per);
      lines_[k].AppendRows(texts_[k], c, begin, std::min(rows, begin + per), n + begin + 1);
    } catch (...) {
      failed_[k] = std::current_exception();
    }
  };
  for (size_t k = 1; k < slices; ++k) helpers_[k - 1].Submit([&make, k] { make(k); });
  make(0);
  for (size_t k = 1; k < slices; ++k) helpers_[k - 1].Wait();
  for (size_t k = 0; k < slices; ++k)
    if (failed_[k]) std::rethrow_exception(std::exchange(failed_[k], nullptr));
  return texts_;
}

}  // namespace csvlines
