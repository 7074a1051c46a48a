// DC data-file reader: the word stream decoded into columns on several
// threads.
//
// A stretch of the stream is read whole and cut into a few regions per
// thread, each but the first starting at a unit or channel header (every
// block of a .dat file carries its unit and channel). Each region is
// parsed whole, by whichever thread claims it, into its headers and the
// runs of readings between them. The regions are then joined once, in the
// file's order: a region counts only when the one before it ended exactly
// where it begins, and the headers are applied to the decoder's state one
// after another, as the single-threaded decoding applies them, each run of
// readings becoming a job of its channel. Last, the threads take the
// channels whole, a group of neighbours at a time, the group's jobs in the
// file's order: each channel from its clock and charge where the stretch
// began, so its clock, its charge and every other value come out bit for
// bit as on one thread, and the channels' sums run side by side. Beside
// the channels, the threads read ahead: the regions of the stretch that
// follows are parsed in the same step, so that a stretch costs the threads
// one hand-over, not two (waking threads is what a busy machine makes
// slow), and the next call finds its stretch parsed. A stretch
// whose readings lie on too few channels to share out evenly is shared out
// by rows instead, its charge summed channel by channel first. Whatever
// the regions do not take (a time stamp, a doubled escape, a channel with
// auxiliary inputs, a damaged stretch) ends the stretch there and goes
// through the single-threaded path.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "datafiles/ColumnMath.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/DataReaderDecode.h"
#include "datafiles/DecodeCrew.h"
#include "datafiles/RegionParse.h"

using namespace datareader_detail;

namespace {

// The least and the most a stretch reads at once.
constexpr size_t kMinStretch = size_t{64} << 10;
constexpr size_t kMaxStretch = size_t{8} << 20;
// Results the single-threaded path takes after a stretch that stopped
// early, at least and at most.
constexpr int32_t kMinSerial = 1 << 12;
constexpr int32_t kMaxSerial = 1 << 20;
// A region is at least this long, or the stretch has fewer regions.
constexpr size_t kMinRegion = 64;
// Regions, and stretches of rows, to a thread.
constexpr int kPiecesPerThread = 4;

// Where the plain path stands after count readings of the run at off: past
// the last of them and the delimiter right after it.
size_t AfterReadings(const uint8_t* b, size_t off, int32_t count, size_t n) {
  size_t p = off;
  for (int32_t k = 0; k < count; p += 4)
    if (!IsEscape(b + p)) ++k;  // in a run, an escape is a delimiter
  if (p + 4 <= n && IsEscape(b + p) && b[p + 3] == 0x30) p += 4;
  return p;
}

}  // namespace

// The readings of one run of a channel, placed in the columns by the join.
struct DataReaderClass::ParallelJob {
  uint32_t Off = 0;
  int32_t Row = 0, Rows = 0;
  int16_t Unit = 0, Channel = 0;  // 0-based
  bool Wanted = true;             // the selection keeps them
  int32_t Nth = 0;                // its place among its channel's jobs
  bool Delimited = true;          // its readings lie 8 bytes apart
  PlainScaling k;                 // the channel's scaling and rate (not its clock)
};

// A stretch of the stream read into memory, cut into regions and parsed.
struct Stretch {
  Column<uint8_t> bytes;
  std::vector<Region> regions;
  int64_t from = -1;  // the file position of bytes[0]; -1: none held
  size_t n = 0;       // the bytes read
  int pieces = 0;     // the regions it was cut into
  std::vector<int64_t> asked;  // the region starts asked for
};

struct DataReaderClass::ParallelDecode {
  // The stretch being decoded, and the one after it, read and parsed
  // while the threads take the channels of this one (so the next call
  // finds it ready), as long as it is kept (from not -1).
  Stretch now, ahead;
  std::vector<ParallelJob> jobs;
  // Each channel's jobs in order (unit * 8 + channel), and where each of
  // them starts: the channel's clock, and its charge sum.
  std::array<std::vector<int32_t>, 96> byChannel;
  std::array<std::vector<double>, 96> clockAt;
  std::array<std::vector<ChargeChain>, 96> chargeAt;
  // The channels with readings in the stretch, and where each group of
  // them begins (and the last ends) in that list.
  std::vector<int> order;
  std::vector<int> groups;
  DecodeCrew crew;
  // A file whose stretches keep stopping early (a channel with auxiliary
  // inputs, time stamps all along) is read in shorter stretches, with
  // longer ones on one thread between them; a stretch taken whole lets
  // the next be longer.
  size_t stretchBytes = kMinStretch * 4;
  int32_t callResults = 0;  // the results the call asked for
  int32_t serialResults = kMinSerial;
  void Learn(bool whole) {
    stretchBytes = whole ? std::min(stretchBytes * 2, kMaxStretch) : std::max(stretchBytes / 2, kMinStretch);
    serialResults = whole ? kMinSerial : std::min(serialResults * 2, kMaxSerial);
  }

  // f(0) .. f(items - 1) on up to threads threads; returns once all have
  // run.
  template <class F>
  void Each(int threads, int items, F&& f) {
    crew.Run(threads, items, f);
  }
  // Bytes [from, from + window) of the file into s, cut into up to count
  // regions; returns the bytes read.
  static size_t Load(Stretch& s, datafiles::ChunkReader& in, int64_t from, size_t window, int count,
                     const std::vector<int64_t>& asked) {
    GrowColumn(s.bytes, window);
    s.from = -1;
    s.n = in.ReadAt(from, s.bytes.data(), window);
    if (s.n < 2 * kMinRegion) return s.n;
    s.pieces = count;
    s.asked = asked;
    Cut(s, count, from, asked);
    s.from = from;
    return s.n;
  }
  // Cuts bytes [0, n) of s into up to count regions of even length, or at
  // the file positions asked for (from is the position of bytes[0]); each
  // cut moved on to the next unit or channel header.
  static void Cut(Stretch& s, int count, int64_t from, const std::vector<int64_t>& asked) {
    const size_t n = s.n;
    std::vector<Region>& regions = s.regions;
    std::vector<size_t> cuts;
    for (int r = 1; asked.empty() && r < count; ++r)
      cuts.push_back(n * static_cast<size_t>(r) / static_cast<size_t>(count));
    for (const int64_t at : asked)
      if (at > from && at - from < static_cast<int64_t>(n)) cuts.push_back(static_cast<size_t>(at - from));
    std::sort(cuts.begin(), cuts.end());
    std::vector<size_t> begins{0};
    for (const size_t cut : cuts) {
      const size_t least = asked.empty() ? begins.back() + kMinRegion : begins.back() + 1;
      const size_t at = NextBlockStart(s.bytes.data(), std::max(cut, least) & ~size_t{1}, n);
      if (at >= n) break;
      if (at > begins.back()) begins.push_back(at);
    }
    regions.resize(begins.size());
    for (size_t r = 0; r < begins.size(); ++r) {
      regions[r].Begin = begins[r];
      regions[r].End = r + 1 < begins.size() ? begins[r + 1] : n;
    }
  }
  // The readings found at f, of channel c of unit u (0-based), take of
  // them from row on, as a job of the channel. Filled in place: built
  // aside, it would be read back whole right after its fields were
  // written one by one, which stalls.
  void AddJob(const Found& f, int32_t row, int32_t take, int u, int c, bool wanted, const ChannelState& s) {
    const auto ch = static_cast<size_t>(u * 8 + c);
    ParallelJob& job = jobs.emplace_back();
    job.Off = f.Off;
    job.Row = row;
    job.Rows = take;
    job.Unit = static_cast<int16_t>(u);
    job.Channel = static_cast<int16_t>(c);
    job.Wanted = wanted;
    job.Nth = static_cast<int32_t>(byChannel[ch].size());
    job.Delimited = f.Delimited;
    job.k = PlainScaling(s);
    byChannel[ch].push_back(static_cast<int32_t>(jobs.size()) - 1);
  }
  // The channels with readings, in the order of their numbers, cut into
  // up to pieces groups of neighbours with about as many readings each:
  // neighbouring channels' rows lie side by side in the columns, so a
  // thread that takes a group writes few cache lines another thread
  // writes too. Whether the channels share out evenly enough for the
  // threads to take them whole: handed out the most first, each to the
  // thread with the fewest so far, no thread gets more than a quarter
  // above an even share.
  bool Share(int threads, int pieces) {
    std::array<int64_t, 96> rows{};
    for (const ParallelJob& j : jobs) rows[static_cast<size_t>(j.Unit * 8 + j.Channel)] += j.Rows + 1;
    for (size_t ch = 0; ch < 96; ++ch) chargeAt[ch].resize(byChannel[ch].size());
    order.clear();
    int64_t total = 0;
    for (int ch = 0; ch < 96; ++ch)
      if (!byChannel[static_cast<size_t>(ch)].empty()) {
        order.push_back(ch);
        total += rows[static_cast<size_t>(ch)];
      }
    groups.assign(1, 0);
    int64_t sum = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      sum += rows[static_cast<size_t>(order[i])];
      const auto group = static_cast<int64_t>(groups.size());
      if (i + 1 < order.size() && sum * pieces >= total * group) groups.push_back(static_cast<int>(i + 1));
    }
    groups.push_back(static_cast<int>(order.size()));
    std::vector<int> most = order;
    std::sort(most.begin(), most.end(), [&](int a, int b) { return rows[a] > rows[b]; });
    std::vector<int64_t> load(static_cast<size_t>(threads), 0);
    for (int ch : most) *std::min_element(load.begin(), load.end()) += rows[static_cast<size_t>(ch)];
    return *std::max_element(load.begin(), load.end()) * 4 * threads <= total * 5;
  }
};

int DataReaderClass::MachineThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// The threads of the call that begins: of the most offered, as many as
// ThreadChoice finds pay for what is left of the file.
void DataReaderClass::ChooseThreads() {
  const int most = DecodeThreads > 0 ? std::min(DecodeThreads, 64) : MachineThreads();
  const int chosen = most > 1 && ThreadChoice ? ThreadChoice(most, std::max<int64_t>(0, StreamLeft())) : 1;
  threads_ = std::clamp(chosen, 1, std::max(most, 1));
}

// The stretch that follows, up to upTo results, on the threads: Done when
// it was taken whole (or upTo reached), Odd when the single-threaded path
// has to go on from where it stopped (for serial results at least), Fault
// as the plain path faults.
DataReaderClass::Piece DataReaderClass::ParallelRun(ResultColumns& out, int32_t upTo, const ResultSelection& sel,
                                                    int32_t& serial) {
  if (!parallel_) parallel_ = std::make_shared<ParallelDecode>();
  ParallelDecode& pd = *parallel_;
  serial = pd.serialResults;
  const int threads = ThreadCount();
  const int64_t want = int64_t{upTo - resultsDecoded_} * 8 + 256, most = static_cast<int64_t>(pd.stretchBytes);
  const auto window = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>({StreamLeft(), want, most})));
  if (threads < 2 || window < 2 * kMinRegion) return Piece::Odd;
  const int64_t from = in_.Pos();
  // A few regions and stretches of rows to a thread, so that a thread
  // that waits for a core on a busy machine holds the others up little.
  const int pieces = threads * kPiecesPerThread;
  if (out.rows_ == 0) pd.callResults = upTo - resultsDecoded_;
  if (!StretchAt(from, window, threads, pieces)) return Piece::Odd;
  size_t used = 0;
  const Piece piece = ReplayRegions(out, upTo, sel, used);
  pd.Learn(piece == Piece::Done);
  serial = pd.serialResults;
  if (used == 0) return Piece::Odd;
  const bool average = Options.AverageFilter;
  if (pd.Share(threads, pieces)) {
    // The channels whole, a group at a time, every value of their rows in
    // one pass each; and the regions of the stretch that follows parsed
    // beside them, when the threads go on there.
    const int groups = static_cast<int>(pd.groups.size()) - 1;
    const int next = piece == Piece::Done ? ReadAhead(from + static_cast<int64_t>(used), upTo, pieces) : 0;
    pd.Each(threads, groups + next, [&](int g) {
      if (g >= groups) {
        ParseRegion(pd.ahead.bytes.data(), pd.ahead.regions[static_cast<size_t>(g - groups)]);
        return;
      }
      const auto begin = static_cast<size_t>(pd.groups[static_cast<size_t>(g)]);
      const auto end = static_cast<size_t>(pd.groups[static_cast<size_t>(g) + 1]);
      if (begin == end) return;  // a stretch of headers only
      const auto first = static_cast<size_t>(pd.order[begin]), last = static_cast<size_t>(pd.order[end - 1]);
      average ? GroupRows<true>(out, first, last) : GroupRows<false>(out, first, last);
    });
  } else {
    // Too few channels to share out: each row's own values by stretches
    // of rows; the charge sums, which run from reading to reading of a
    // channel, channel by channel; then each row's charge.
    SumClocks();
    pd.Each(threads, pieces, [&](int k) { DecodeRows(out, k, pieces); });
    if (chargeColumn_) {
      pd.Each(threads, static_cast<int>(pd.order.size()), [&](int i) {
        const auto ch = static_cast<size_t>(pd.order[static_cast<size_t>(i)]);
        average ? ChargeSums<true>(out, ch) : ChargeSums<false>(out, ch);
      });
      pd.Each(threads, pieces,
              [&](int k) { average ? ChargeRows<true>(out, k, pieces) : ChargeRows<false>(out, k, pieces); });
    }
  }
  out.derived_ = out.rows_;
  if (!out.runs_.empty()) out.derivedRun_ = out.runs_.size() - 1;
  in_.MoveTo(from + static_cast<int64_t>(used));
  pacer_.Sometimes();
  return piece;
}

// The stretch at from, cut into pieces regions and parsed, into the
// decoding's stretch: the one read ahead when it begins there, else read
// and parsed now. False when too little is left to read.
bool DataReaderClass::StretchAt(int64_t from, size_t window, int threads, int pieces) {
  ParallelDecode& pd = *parallel_;
  const bool ready = pd.ahead.from == from && pd.ahead.pieces == pieces && pd.ahead.asked == RegionStartsAt;
  pd.ahead.from = -1;
  if (ready) {
    std::swap(pd.now, pd.ahead);
    return true;
  }
  if (ParallelDecode::Load(pd.now, in_, from, window, pieces, RegionStartsAt) < 2 * kMinRegion) return false;
  pd.Each(threads, static_cast<int>(pd.now.regions.size()),
          [&](int r) { ParseRegion(pd.now.bytes.data(), pd.now.regions[static_cast<size_t>(r)]); });
  return true;
}

// Reads and cuts the stretch that follows the one being decoded, from
// from on, as long as the results left to this call, or as the call asked
// for when none are left (callers ask chunk after chunk alike); returns
// the regions to parse, 0 when there is no stretch to read ahead.
int DataReaderClass::ReadAhead(int64_t from, int32_t upTo, int pieces) {
  ParallelDecode& pd = *parallel_;
  const int64_t results = upTo > resultsDecoded_ ? upTo - resultsDecoded_ : pd.callResults;
  const int64_t window = std::min<int64_t>({summaryOffset_ - from, results * 8 + 256,
                                            static_cast<int64_t>(pd.stretchBytes)});
  if (window < static_cast<int64_t>(2 * kMinRegion)) return 0;
  if (ParallelDecode::Load(pd.ahead, in_, from, static_cast<size_t>(window), pieces, RegionStartsAt) <
      2 * kMinRegion)
    return 0;
  return static_cast<int>(pd.ahead.regions.size());
}

// Forgets the stretch read ahead, and gives back the window of results
// (already served or given back): the file they came from is closed.
void DataReaderClass::ForgetReadAhead() {
  if (parallel_) parallel_->ahead.from = -1;
  window_.reset();
}

// The regions joined in the file's order: their headers applied to the
// decoder's state, and each run of readings given its rows, its run and
// its channel's scaling as a job. used is how far the stretch was taken.
DataReaderClass::Piece DataReaderClass::ReplayRegions(ResultColumns& out, int32_t upTo, const ResultSelection& sel,
                                                      size_t& used) {
  ParallelDecode& pd = *parallel_;
  pd.jobs.clear();
  for (auto& list : pd.byChannel) list.clear();
  for (auto& list : pd.clockAt) list.clear();
  int32_t row = out.rows_;
  bool moc = false;
  Damage none;
  auto finish = [&](Piece p) {
    resultsDecoded_ += row - out.rows_;
    out.rows_ = row;
    return p;
  };
  for (size_t r = 0; r < pd.now.regions.size(); ++r) {
    const Region& g = pd.now.regions[r];
    // A region that does not begin where the one before ended began inside
    // an item: the next stretch starts again from here.
    if (used != g.Begin) return finish(Piece::Done);
    for (const Found& f : g.found) {
      if (f.Rows == 0) {
        used = f.Off;
        // The unit and channel headers of every block, at once; any other
        // header as the single-threaded decoding applies it.
        const int code = f.Header >> 8;
        if (code == 0xFF) currentUnit_ = f.Header & 0xFF;
        else if (code == 0xFE) currentChannel_ = f.Header & 0xFF;
        else if (ApplyHeader(f.Header, none, moc) == Item::Fault) return finish(Piece::Fault);
        continue;
      }
      ChannelState* s = PlainChannel();
      if (!s) {
        used = f.Off;
        return finish(Piece::Odd);
      }
      const int32_t take = std::min(f.Rows, upTo - (resultsDecoded_ + row - out.rows_));
      OpenRun(out.runs_, row, resultsDecoded_ + (row - out.rows_) + 1, currentUnit_, currentChannel_, *s,
              s->RateValue);
      pd.AddJob(f, row, take, currentUnit_, currentChannel_, sel.Wants(currentUnit_ + 1, currentChannel_ + 1, s->Step),
                *s);
      row += take;
      if (take < f.Rows || resultsDecoded_ + (row - out.rows_) == upTo) {
        used = AfterReadings(pd.now.bytes.data(), f.Off, take, g.End);
        return finish(Piece::Done);
      }
      used = f.End;
    }
    used = g.Stop;
    if (g.Odd) return finish(Piece::Odd);
  }
  return finish(Piece::Done);
}

// Voltage and current of a job's readings, in bytes.
template <class Job>
static void ScaleJob(const uint8_t* bytes, const Job& j, float* volts, float* amps) {
  if (j.Delimited) ScaleDelimited(bytes + j.Off, j.Rows, j.k, volts, amps);
  else ScaleReadings(bytes + j.Off, j.Rows, j.k, volts, amps);
}

// Piece k of count jobs cut into pieces: a stretch of them in the file's
// order.
static std::pair<size_t, size_t> Stretch(size_t count, int k, int pieces) {
  const auto n = static_cast<size_t>(pieces), i = static_cast<size_t>(k);
  return {count * i / n, count * (i + 1) / n};
}

// Stretch k of the jobs: clock, voltage and current of each reading, then
// its time, fraction and date. The rows of a channel the selection leaves
// out are left alone unless charge is worked out (its sum needs them).
void DataReaderClass::DecodeRows(ResultColumns& out, int k, int pieces) {
  ParallelDecode& pd = *parallel_;
  double* const seconds = out.seconds_.data();
  float* const volts = out.voltage_.data();
  float* const amps = out.current_.data();
  const auto [from, to] = Stretch(pd.jobs.size(), k, pieces);
  for (size_t n = from; n < to; ++n) {
    const ParallelJob& j = pd.jobs[n];
    if (!j.Wanted && !chargeColumn_) continue;
    ClocksByInterval clock{pd.clockAt[static_cast<size_t>(j.Unit * 8 + j.Channel)][static_cast<size_t>(j.Nth)],
                           j.k.interval};
    ScaleJob(pd.now.bytes.data(), j, volts + j.Row, amps + j.Row);
    SplitRows(clock, seconds, out.date_.data(), out.fraction_.data(), j.Row, j.Row + j.Rows, ExperimentStartDate);
  }
}

// The charge sum of channel ch where each of its jobs starts, summed over
// every row in the file's order without writing them.
template <bool Average>
void DataReaderClass::ChargeSums(ResultColumns& out, size_t ch) {
  ParallelDecode& pd = *parallel_;
  const ChargeColumns cols{out.seconds_.data(), out.current_.data(), nullptr};
  ChannelState& s = ch_[ch / 8][ch % 8];
  s.HasLast = true;
  ChargeChain c{s.LastElapsed, s.LastCurrent, s.LastCharge};
  for (size_t n = 0; n < pd.byChannel[ch].size(); ++n) {
    const ParallelJob& j = pd.jobs[static_cast<size_t>(pd.byChannel[ch][n])];
    pd.chargeAt[ch][n] = c;
    for (int32_t i = j.Row, end = j.Row + j.Rows; i < end; ++i) cols.Step<Average>(c, i);
  }
  s.LastElapsed = c.elapsed;
  s.LastCurrent = c.current;
  s.LastCharge = c.charge;
}

// Stretch k of the jobs: each row's charge, from the sum where its job
// starts.
template <bool Average>
void DataReaderClass::ChargeRows(ResultColumns& out, int k, int pieces) {
  ParallelDecode& pd = *parallel_;
  const ChargeColumns cols{out.seconds_.data(), out.current_.data(), out.charge_.data()};
  const auto [from, to] = Stretch(pd.jobs.size(), k, pieces);
  for (size_t n = from; n < to; ++n) {
    const ParallelJob& j = pd.jobs[n];
    ChargeChain c = pd.chargeAt[static_cast<size_t>(j.Unit * 8 + j.Channel)][static_cast<size_t>(j.Nth)];
    for (int32_t i = j.Row, end = j.Row + j.Rows; i < end; ++i) cols.Next<Average>(c, i);
  }
}

// Where each job starts on its channel's clock: the channel's clock moved
// on by its rate at every reading, one sum over the stretch in the file's
// order.
void DataReaderClass::SumClocks() {
  ParallelDecode& pd = *parallel_;
  for (const ParallelJob& j : pd.jobs) {
    ChannelState& s = ch_[static_cast<size_t>(j.Unit)][static_cast<size_t>(j.Channel)];
    pd.clockAt[static_cast<size_t>(j.Unit * 8 + j.Channel)].push_back(s.ChannelTime);
    for (int32_t i = 0; i < j.Rows; ++i) s.ChannelTime += j.k.interval;
  }
}

// Channels first .. last (unit * 8 + channel), a group of neighbours,
// each from its clock and charge where the stretch begins, job by job in
// the file's order: voltage, current and clock of each reading, then its
// time, fraction and date, then its charge. Every sum of a channel runs
// as on one thread. Taken in the file's order, the group's rows are
// written from front to back, and one channel's sums overlap with the
// next one's. The rows of a job the selection leaves out only move the
// clock on unless charge is worked out (its sum needs them).
template <bool Average>
void DataReaderClass::GroupRows(ResultColumns& out, size_t first, size_t last) {
  ParallelDecode& pd = *parallel_;
  const ChargeColumns cols{out.seconds_.data(), out.current_.data(), out.charge_.data()};
  std::array<ClocksByInterval, 96> clocks;
  std::array<ChargeChain, 96> charges;
  for (size_t ch = first; ch <= last; ++ch) {
    if (pd.byChannel[ch].empty()) continue;
    ChannelState& s = ch_[ch / 8][ch % 8];
    if (chargeColumn_) s.HasLast = true;
    clocks[ch] = {s.ChannelTime, 0};
    charges[ch] = {s.LastElapsed, s.LastCurrent, s.LastCharge};
  }
  for (const ParallelJob& j : pd.jobs) {
    const auto ch = static_cast<size_t>(j.Unit * 8 + j.Channel);
    if (ch < first || ch > last) continue;
    ClocksByInterval& clock = clocks[ch];
    clock.interval = j.k.interval;
    if (!j.Wanted && !chargeColumn_) {
      for (int32_t i = 0; i < j.Rows; ++i) clock.One(i);
      continue;
    }
    ScaleJob(pd.now.bytes.data(), j, out.voltage_.data() + j.Row, out.current_.data() + j.Row);
    SplitRows(clock, out.seconds_.data(), out.date_.data(), out.fraction_.data(), j.Row, j.Row + j.Rows,
              ExperimentStartDate);
    if (chargeColumn_) {
      ChargeChain c = charges[ch];
      for (int32_t i = j.Row, end = j.Row + j.Rows; i < end; ++i) cols.Next<Average>(c, i);
      charges[ch] = c;
    }
  }
  for (size_t ch = first; ch <= last; ++ch) {
    if (pd.byChannel[ch].empty()) continue;
    ChannelState& s = ch_[ch / 8][ch % 8];
    s.ChannelTime = clocks[ch].time;
    if (!chargeColumn_) continue;
    s.LastElapsed = charges[ch].elapsed;
    s.LastCurrent = charges[ch].current;
    s.LastCharge = charges[ch].charge;
  }
}
