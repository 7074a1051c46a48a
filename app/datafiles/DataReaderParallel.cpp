// DC data-file reader: the word stream decoded into columns on several
// threads.
//
// A stretch of the stream is read whole and cut into regions, each but the
// first starting at a unit or channel header (every block of a .dat file
// carries its unit and channel). Each region is parsed on a thread of its
// own into its headers and the readings between them. The regions are
// then joined in the file's order: a region counts only when the one
// before it ended exactly where it begins, and the headers are applied to
// the decoder's state one after another, as the single-threaded decoding
// applies them. Last, the readings are decoded channel by channel, each
// channel on one thread and in the file's order, so its clock, its charge
// and every other value come out bit for bit as on one thread. Whatever
// the regions do not take (a time stamp, a doubled escape, a channel with
// auxiliary inputs, a damaged stretch) ends the stretch there and goes
// through the single-threaded path.
#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "datafiles/BackgroundJobs.h"
#include "datafiles/ColumnMath.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/DataReaderDecode.h"

using namespace datareader_detail;

namespace {

// What a region's parse finds, in file order: a header (Rows 0, Off just
// after it) or the readings of the channel in force between two headers
// (Rows of them, the first at Off; End is where the next header, the odd
// item or the region's end stands).
struct Found {
  uint32_t Off = 0;
  uint32_t End = 0;
  int32_t Rows = 0;
  uint16_t Header = 0;
};

struct Region {
  size_t Begin = 0, End = 0;
  size_t Stop = 0;   // where its parse stopped
  bool Odd = false;  // it stopped at an item for the single-threaded path
  std::vector<Found> found;
};

// The least and the most a stretch reads at once.
constexpr size_t kMinStretch = size_t{64} << 10;
constexpr size_t kMaxStretch = size_t{8} << 20;
// Results the single-threaded path takes after a stretch that stopped
// early, at least and at most.
constexpr int32_t kMinSerial = 1 << 12;
constexpr int32_t kMaxSerial = 1 << 20;
// A region is at least this long, or the stretch has fewer regions.
constexpr size_t kMinRegion = 64;

bool IsEscape(const uint8_t* p) { return p[0] == 0x00 && p[1] == 0x80; }

// Region g of b parsed item by item from its beginning, as the plain path
// classes the items; it stops at its end or at an item the plain path
// leaves to the item path (a time stamp, a doubled escape, an escape as a
// current word) or that moves a channel's clock (0x26).
void ParseRegion(const uint8_t* b, Region& g) {
  g.found.clear();
  g.Odd = false;
  size_t p = g.Begin;
  Found run;
  auto close = [&] {
    if (run.Rows == 0) return;
    run.End = static_cast<uint32_t>(p);
    g.found.push_back(run);
    run = Found();
  };
  while (p + 4 <= g.End) {
    uint16_t w, w2;
    const Quad q = Classify(b + p, w, w2);
    if (q == Quad::Reading) {
      if (w2 == datafiles::kEscape) {
        g.Odd = true;
        break;
      }
      if (run.Rows++ == 0) run.Off = static_cast<uint32_t>(p);
      p += 4;
      continue;
    }
    if (q == Quad::Delimiter) {
      p += 4;
      continue;
    }
    if (q == Quad::Other || (w2 >> 8) == 0x26) {
      g.Odd = true;
      break;
    }
    close();
    p += 4;
    Found h;
    h.Off = h.End = static_cast<uint32_t>(p);
    h.Header = w2;
    g.found.push_back(h);
  }
  close();
  g.Stop = p;
}

// The next unit or channel header (an escape word, then a header word of
// code 0xFF or 0xFE) at or after from on a word boundary; to when none
// begins before it.
size_t NextBlockStart(const uint8_t* b, size_t from, size_t to) {
  for (size_t i = from; i + 4 <= to; i += 2)
    if (IsEscape(b + i) && (b[i + 3] == 0xFF || b[i + 3] == 0xFE)) return i;
  return to;
}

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
  PlainScaling k;                 // the channel's scaling and rate (not its clock)
};

struct DataReaderClass::ParallelDecode {
  std::vector<uint8_t> bytes;
  std::vector<Region> regions;
  std::vector<ParallelJob> jobs;
  std::array<std::array<int8_t, 8>, 12> owner{};  // the thread that decodes each channel
  std::vector<std::unique_ptr<datafiles::BackgroundJobs>> helpers;
  // A file whose stretches keep stopping early (a channel with auxiliary
  // inputs, time stamps all along) is read in shorter stretches, with
  // longer ones on one thread between them; a stretch taken whole lets
  // the next be longer.
  size_t stretchBytes = kMinStretch * 4;
  int32_t serialResults = kMinSerial;
  void Learn(bool whole) {
    stretchBytes = whole ? std::min(stretchBytes * 2, kMaxStretch) : std::max(stretchBytes / 2, kMinStretch);
    serialResults = whole ? kMinSerial : std::min(serialResults * 2, kMaxSerial);
  }

  // f(0) .. f(n - 1), f(0) on this thread, the others on helpers; returns
  // once all have run.
  template <class F>
  void Each(int n, F&& f) {
    while (helpers.size() + 1 < static_cast<size_t>(n)) helpers.push_back(std::make_unique<datafiles::BackgroundJobs>());
    for (int i = 1; i < n; ++i) helpers[static_cast<size_t>(i - 1)]->Submit([&f, i] { f(i); });
    f(0);
    for (int i = 1; i < n; ++i) helpers[static_cast<size_t>(i - 1)]->Wait();
  }
  // Cuts bytes [0, n) into up to count regions.
  void Cut(size_t n, int count) {
    std::vector<size_t> begins{0};
    for (int r = 1; r < count; ++r) {
      const size_t from = std::max(n * static_cast<size_t>(r) / static_cast<size_t>(count), begins.back() + kMinRegion);
      const size_t at = NextBlockStart(bytes.data(), from & ~size_t{1}, n);
      if (at >= n) break;
      begins.push_back(at);
    }
    regions.resize(begins.size());
    for (size_t r = 0; r < begins.size(); ++r) {
      regions[r].Begin = begins[r];
      regions[r].End = r + 1 < begins.size() ? begins[r + 1] : n;
    }
  }
  // Each channel's jobs to one thread, the channels with the most readings
  // first, each to the thread with the fewest so far.
  void Share(int threads) {
    std::array<int64_t, 96> rows{};
    for (const ParallelJob& j : jobs) rows[static_cast<size_t>(j.Unit * 8 + j.Channel)] += j.Rows;
    std::array<int, 96> order;
    for (int i = 0; i < 96; ++i) order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return rows[a] > rows[b]; });
    std::vector<int64_t> load(static_cast<size_t>(threads), 0);
    for (int ch : order) {
      const auto least = std::min_element(load.begin(), load.end());
      owner[static_cast<size_t>(ch / 8)][static_cast<size_t>(ch % 8)] = static_cast<int8_t>(least - load.begin());
      *least += rows[static_cast<size_t>(ch)] + 1;
    }
  }
};

int DataReaderClass::ThreadCount() const {
  if (DecodeThreads > 0) return std::min(DecodeThreads, 64);
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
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
  const int64_t left = StreamLeft();
  const int64_t want = int64_t{upTo - resultsDecoded_} * 8 + 256;
  const auto most = static_cast<int64_t>(pd.stretchBytes);
  const size_t window = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>({left, want, most})));
  if (threads < 2 || window < 2 * kMinRegion) return Piece::Odd;
  const int64_t from = in_.Pos();
  if (pd.bytes.size() < window) pd.bytes.resize(window);
  const size_t n = in_.ReadAt(from, pd.bytes.data(), window);
  if (n < 2 * kMinRegion) return Piece::Odd;
  pd.Cut(n, threads);
  pd.Each(static_cast<int>(pd.regions.size()), [&](int r) { ParseRegion(pd.bytes.data(), pd.regions[static_cast<size_t>(r)]); });
  size_t used = 0;
  const Piece piece = ReplayRegions(out, upTo, sel, used);
  pd.Learn(piece == Piece::Done);
  serial = pd.serialResults;
  if (used == 0) return Piece::Odd;
  pd.Share(threads);
  const bool average = Options.AverageFilter;
  pd.Each(threads, [&](int t) {
    if (average) DecodeJobs<true>(out, t);
    else DecodeJobs<false>(out, t);
  });
  out.derived_ = out.rows_;
  if (!out.runs_.empty()) out.derivedRun_ = out.runs_.size() - 1;
  in_.MoveTo(from + static_cast<int64_t>(used));
  pacer_.Sometimes();
  return piece;
}

// The regions joined in the file's order: their headers applied to the
// decoder's state, and each run of readings given its rows, its run and
// its channel's scaling as a job. used is how far the stretch was taken.
DataReaderClass::Piece DataReaderClass::ReplayRegions(ResultColumns& out, int32_t upTo, const ResultSelection& sel,
                                                      size_t& used) {
  ParallelDecode& pd = *parallel_;
  pd.jobs.clear();
  int32_t row = out.rows_;
  auto finish = [&](Piece p) {
    resultsDecoded_ += row - out.rows_;
    out.rows_ = row;
    return p;
  };
  for (size_t r = 0; r < pd.regions.size(); ++r) {
    const Region& g = pd.regions[r];
    // A region that does not begin where the one before ended began inside
    // an item: the next stretch starts again from here.
    if (used != g.Begin) return finish(Piece::Done);
    for (const Found& f : g.found) {
      if (f.Rows == 0) {
        used = f.Off;
        bool moc = false;
        Damage none;
        if (ApplyHeader(f.Header, none, moc) == Item::Fault) return finish(Piece::Fault);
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
      ParallelJob j;
      j.Off = f.Off;
      j.Row = row;
      j.Rows = take;
      j.Unit = static_cast<int16_t>(currentUnit_);
      j.Channel = static_cast<int16_t>(currentChannel_);
      j.Wanted = sel.Wants(currentUnit_ + 1, currentChannel_ + 1, s->Step);
      j.k = PlainScaling(*s);
      pd.jobs.push_back(j);
      row += take;
      if (take < f.Rows || resultsDecoded_ + (row - out.rows_) == upTo) {
        used = AfterReadings(pd.bytes.data(), f.Off, take, g.End);
        return finish(Piece::Done);
      }
      used = f.End;
    }
    used = g.Stop;
    if (g.Odd) return finish(Piece::Odd);
  }
  return finish(Piece::Done);
}

// The jobs of the channels thread t owns, in the file's order: clock,
// voltage and current, then time, date and charge, as the single-threaded
// decoding works them out. A channel the selection leaves out only has its
// clock moved on, unless charge is worked out (its running sum needs every
// reading).
template <bool Average>
void DataReaderClass::DecodeJobs(ResultColumns& out, int t) {
  ParallelDecode& pd = *parallel_;
  double* const clocks = out.seconds_.data();
  float* const volts = out.voltage_.data();
  float* const amps = out.current_.data();
  const ChargeColumns cols{out.seconds_.data(), out.current_.data(), out.charge_.data()};
  for (const ParallelJob& j : pd.jobs) {
    if (pd.owner[static_cast<size_t>(j.Unit)][static_cast<size_t>(j.Channel)] != t) continue;
    ChannelState& s = ch_[j.Unit][j.Channel];
    double time = s.ChannelTime;
    const PlainScaling& k = j.k;
    const int32_t end = j.Row + j.Rows;
    if (!j.Wanted && !chargeColumn_) {
      for (int32_t i = j.Row; i < end; ++i) time += k.interval;
      s.ChannelTime = time;
      continue;
    }
    const uint8_t* p = pd.bytes.data() + j.Off;
    for (int32_t i = j.Row; i < end; p += 4) {
      if (IsEscape(p)) continue;  // a delimiter
      const auto w = static_cast<int16_t>(p[0] | (p[1] << 8));
      const auto w2 = static_cast<int16_t>(p[2] | (p[3] << 8));
      time += k.interval;
      clocks[i] = time;
      volts[i] = static_cast<float>(w * k.vScale) * k.vFactor;
      amps[i] = static_cast<float>(w2 * k.iScale) * k.iFactor;
      ++i;
    }
    s.ChannelTime = time;
    SplitClocks(out.seconds_.data(), out.date_.data(), out.fraction_.data(), j.Row, end, ExperimentStartDate);
    if (!chargeColumn_) continue;
    s.HasLast = true;
    ChargeChain c{s.LastElapsed, s.LastCurrent, s.LastCharge};
    for (int32_t i = j.Row; i < end; ++i) cols.Next<Average>(c, i);
    s.LastElapsed = c.elapsed;
    s.LastCurrent = c.current;
    s.LastCharge = c.charge;
  }
}
