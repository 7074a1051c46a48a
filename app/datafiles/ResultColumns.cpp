// Storage of DC results as columns; the decoding that fills them is
// DataReaderClass::DecodeNextColumns.
#include "datafiles/ResultColumns.h"

#include <algorithm>

// The row must lie in the run given, since the ids come from the run alone. aux_ is in row order,
// so the search finds the first entry at or after row, which counts only if it is exactly that
// row.
DecodedResultType ResultColumns::Record(size_t run, int32_t row) const {
  DecodedResultType d;
  SetRunIds(runs_[run], d);
  const auto x = std::lower_bound(aux_.begin(), aux_.end(), row,
                                  [](const AuxReading& a, int32_t r) { return a.Row < r; });
  SetRow(row, x != aux_.end() && x->Row == row ? &*x : nullptr, d);
  return d;
}

void ResultColumns::Reset(int32_t rows) {
  const size_t want = rows > 0 ? static_cast<size_t>(rows) : 0;
  if (seconds_.size() < want) {
    GrowColumn(seconds_, want);
    GrowColumn(date_, want);
    GrowColumn(fraction_, want);
    GrowColumn(voltage_, want);
    GrowColumn(current_, want);
    GrowColumn(charge_, want);
  }
  rows_ = derived_ = 0;
  derivedRun_ = 0;
  runs_.clear();
  aux_.clear();
}

// Packs the wanted runs towards the front in place. With runs at rows 0-2, 3-4 and 5-8 and the
// middle one unwanted, the last moves to row 3 and its auxiliary row 6 becomes 4.
void ResultColumns::Keep(const ResultSelection& sel) {
  int32_t to = 0;
  size_t keptRuns = 0, keptAux = 0, a = 0;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const ResultRun run = runs_[r];
    const int32_t end = RunEnd(r);
    const bool want = sel.Wants(run.Unit, run.Channel, run.Step);
    for (; a < aux_.size() && aux_[a].Row < end; ++a)
      if (want) {
        aux_[keptAux] = aux_[a];
        aux_[keptAux++].Row += to - run.Begin;
      }
    if (!want) continue;
    // Rows only ever move down, so copying upwards never overwrites one still to be read.
    if (to != run.Begin) {
      for (int32_t i = run.Begin; i < end; ++i) {
        const int32_t j = to + (i - run.Begin);
        seconds_[j] = seconds_[i];
        date_[j] = date_[i];
        fraction_[j] = fraction_[i];
        voltage_[j] = voltage_[i];
        current_[j] = current_[i];
        charge_[j] = charge_[i];
      }
    }
    runs_[keptRuns] = run;
    runs_[keptRuns++].Begin = to;
    to += end - run.Begin;
  }
  runs_.resize(keptRuns);
  aux_.resize(keptAux);
  // Marks every kept row as derived, so dates, fractions and charges must be worked out
  // beforehand.
  rows_ = derived_ = to;
  derivedRun_ = runs_.size();
}
