// DC data-file reader: the columnar decoding, chunk after chunk, and the
// window of results the threaded decoding serves those chunks from.
//
// Handing work to the helper threads costs a wake-up of each, which a
// chunk of a hundred thousand results may not pay back. Asked to, the
// threads decode a window of many chunks at once (WindowResults), in
// stretches as long as the window allows, and each chunk asked for is
// copied from it.
// The decoder then stands at the window's end, ahead of the results
// served, as it does after the read-ahead of single results: the state at
// the window's start is kept, and any other request, a chunk asked for in
// another way, closing or opening takes the decoder back to the last result
// served (Settle), decoding again from the window's start on one thread.
#include <algorithm>

#include "datafiles/DataReaderClass.h"

struct DataReaderClass::ColumnWindow {
  ResultColumns cols;
  // The run and the auxiliary reading the next row served lies in or
  // before.
  size_t run = 0, aux = 0;
  // What its rows were worked out with.
  bool charge = true;
  double start = 0;
  bool average = false;
};

int32_t DataReaderClass::DecodeNextColumns(ResultColumns& out, int32_t maxResults, const ResultSelection& sel) {
  if (kind_ == Kind::Dat && maxResults >= ParallelFromResults) ChooseThreads();
  else threads_ = 1;
  return NextColumns(out, maxResults, sel);
}

// DecodeNextColumns on the threads chosen.
int32_t DataReaderClass::NextColumns(ResultColumns& out, int32_t maxResults, const ResultSelection& sel) {
  out.Reset(maxResults);
  if (kind_ != Kind::Dat || maxResults <= 0) return 0;
  int32_t got = 0;
  if (WindowServes(maxResults, sel)) {
    got = ServeWindow(out, maxResults);
  } else {
    chargeColumn_ = sel.Charge;
    Settle();
    const bool threaded = maxResults >= ParallelFromResults && ThreadCount() > 1;
    got = DecodeColumns(out, maxResults, sel, threaded);
    served_ = resultsDecoded_;
  }
  if (got > 0) {
    const ResultRun& last = out.runs_.back();
    ResultClass o;
    o.Step = last.Step;
    o.StepRepeat = last.StepRepeat;
    o.ScheduleRepeat = last.ScheduleRepeat;
    RefreshStatus(served_, o, true);
  }
  if (!sel.All()) out.Keep(sel);
  return got;
}

// Whether this call's chunk comes from a window: the window held, when
// its rows were worked out as this call asks, else a new one, when the
// call is one for the threads and a window holds more than its chunk.
bool DataReaderClass::WindowServes(int32_t maxResults, const ResultSelection& sel) {
  if (aheadFrom_.columns && served_ != resultsDecoded_ && window_ && window_->charge == sel.Charge &&
      window_->start == ExperimentStartDate && window_->average == Options.AverageFilter)
    return true;
  if (WindowResults <= maxResults || maxResults < ParallelFromResults || ThreadCount() < 2) return false;
  chargeColumn_ = sel.Charge;
  Settle();
  FillWindow(maxResults);
  return true;
}

// A new window from the last result served on: as many whole chunks of
// maxResults as WindowResults holds, at least one, decoded on the threads.
void DataReaderClass::FillWindow(int32_t maxResults) {
  if (!window_) window_ = std::make_shared<ColumnWindow>();
  ColumnWindow& w = *window_;
  const int64_t chunks = std::max<int64_t>(1, WindowResults / maxResults);
  const auto size = static_cast<int32_t>(std::min<int64_t>(chunks * maxResults, INT32_MAX));
  HoldState();
  aheadFrom_.columns = true;
  w.run = w.aux = 0;
  w.charge = chargeColumn_;
  w.start = ExperimentStartDate;
  w.average = Options.AverageFilter;
  w.cols.Reset(size);
  DecodeColumns(w.cols, size, ResultSelection(), true);
}

// The next chunk of up to maxResults rows of the window into out, as the
// decoding of that chunk alone gives it: its runs begin at its first row.
int32_t DataReaderClass::ServeWindow(ResultColumns& out, int32_t maxResults) {
  ColumnWindow& w = *window_;
  const ResultColumns& from = w.cols;
  const int32_t begin = served_ - aheadFrom_.resultsDecoded;
  const int32_t n = std::min(maxResults, from.rows_ - begin), end = begin + n;
  const auto at = static_cast<size_t>(begin), count = static_cast<size_t>(n);
  std::copy_n(from.seconds_.begin() + at, count, out.seconds_.begin());
  std::copy_n(from.date_.begin() + at, count, out.date_.begin());
  std::copy_n(from.fraction_.begin() + at, count, out.fraction_.begin());
  std::copy_n(from.voltage_.begin() + at, count, out.voltage_.begin());
  std::copy_n(from.current_.begin() + at, count, out.current_.begin());
  std::copy_n(from.charge_.begin() + at, count, out.charge_.begin());
  while (w.run + 1 < from.runs_.size() && from.runs_[w.run + 1].Begin <= begin) ++w.run;
  for (size_t r = w.run; r < from.runs_.size() && from.runs_[r].Begin < end; ++r) {
    ResultRun run = from.runs_[r];
    const int32_t first = std::max(run.Begin, begin);
    run.FirstResult += first - run.Begin;
    run.Begin = first - begin;
    out.runs_.push_back(run);
  }
  for (; w.aux < from.aux_.size() && from.aux_[w.aux].Row < end; ++w.aux) {
    if (from.aux_[w.aux].Row < begin) continue;
    out.aux_.push_back(from.aux_[w.aux]);
    out.aux_.back().Row -= begin;
  }
  out.rows_ = out.derived_ = n;
  out.derivedRun_ = out.runs_.empty() ? 0 : out.runs_.size() - 1;
  served_ += n;
  // Served whole, the decoder stands where the last result served left it.
  if (served_ == resultsDecoded_) aheadFrom_.columns = false;
  return n;
}

// The window's rows are no longer served (the decoder is being taken back
// to the last result served).
void DataReaderClass::DropWindow() { aheadFrom_.columns = false; }

// Up to maxResults results into out (emptied, with room for them); on the
// threads when threaded, which leave out the work on the rows of the
// channels sel does not want where they can.
int32_t DataReaderClass::DecodeColumns(ResultColumns& out, int32_t maxResults, const ResultSelection& sel,
                                       bool threaded) {
  const int32_t first = resultsDecoded_;
  const int32_t upTo = first + maxResults;
  // Enough results at once are decoded on the threads as far as they go;
  // what they leave goes a stretch at a time on this one, up to serialUntil.
  int32_t serialUntil = first;
  DecodedResultType d;
  while (resultsDecoded_ < upTo) {
    bool fault = false;
    if (threaded && resultsDecoded_ >= serialUntil) {
      // The threads take up each channel's charge where its last row left it.
      DeriveColumns(out);
      int32_t serial = 0;
      const Piece piece = ParallelRun(out, upTo, sel, serial);
      if (piece == Piece::Fault || resultsDecoded_ == upTo) break;
      if (piece == Piece::Done) continue;
      serialUntil = resultsDecoded_ + serial;
    }
    const int32_t bound = threaded ? std::min(upTo, serialUntil) : upTo;
    ColumnRun(out, bound, fault);
    if (fault || resultsDecoded_ == upTo) break;
    if (resultsDecoded_ == bound) continue;
    // The item path reckons charge as it goes, from the channel's state:
    // the rows before it get theirs first.
    DeriveColumns(out);
    const Item it = NextOddItem(d);
    if (it == Item::Result) AddColumnRow(out, d);
    else if (it == Item::End) break;
  }
  DeriveColumns(out);
  return resultsDecoded_ - first;
}
