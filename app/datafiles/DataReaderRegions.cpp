// DC data-file reader: the rest of a file decoded by regions, one region
// per thread, for callers that read a whole file.
//
// A round cuts what is left of the file (at most RegionBytes a region) into
// one region per thread, each cut moved on to the next unit or channel
// header. Each thread reads its region, parses it whole into its headers
// and runs of readings, and later scales those readings straight into the
// region's own columns: nothing is handed over per chunk, and nothing is
// copied again. Between those two steps the headers that change a
// channel's set-up (rate, exponents, ranges, step and repeat numbers) are
// applied on this thread in the file's order, as one thread applies them,
// so each region knows every channel's scaling and ids where it begins and
// after each such header. Last, the threads take the channels, a group
// of neighbours each, through every region in the file's order once,
// carrying each channel's clock and charge and writing its rows' seconds,
// dates, fractions and charges on the way. Every sum of a channel runs in
// the order of its readings, so it comes out bit for bit as on one
// thread; the rows of different channels are different elements, so no
// two threads write the same one.
// Whatever the regions do not take (a time stamp, a doubled escape, a
// clock header, a channel with auxiliary inputs, a damaged stretch, a
// header that faults) ends the round there: the single-threaded decoding
// goes on from that item for a while, with its warnings and faults, and
// the next round begins where it stopped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "datafiles/ColumnMath.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/DataReaderDecode.h"
#include "datafiles/DecodeCrew.h"
#include "datafiles/RegionParse.h"

using namespace datareader_detail;

namespace {

// What a region's thread needs of a channel: whether its readings go the
// plain way, their scaling and interval, and the ids of their run.
struct ChannelView {
  bool plain = false;
  PlainScaling k;
  int16_t Step = 0;
  int32_t StepRepeat = 0, ScheduleRepeat = 0;
  int16_t VoltageRange = 0, CurrentRange = 0;
  float RateValue = 0;
};
using ChannelViews = std::array<ChannelView, 96>;

// A header other than a unit or channel header: its place among the
// region's items, the unit and channel in force there (-1: those in force
// where the region begins), and, once applied, the channel it changed
// (-1: none) and what it left that channel as.
struct Setup {
  size_t found = 0;
  uint16_t header = 0;
  int unit = -1, channel = -1;
  int changed = -1;
  ChannelView after;
};

// The readings of one run, scaled into its region's columns.
struct RowJob {
  int32_t Row = 0, Rows = 0;
  float interval = 0;
  int ch = 0;  // unit * 8 + channel
};

// A region is at least this long (or the round has fewer regions); the
// bytes looked through for a header at a cut.
constexpr int64_t kMinRegionBytes = int64_t{64} << 10;
constexpr size_t kCutLook = size_t{64} << 10;
constexpr size_t kShortLook = size_t{4} << 10;
// Results the single-threaded decoding takes at a time, after a round
// that stopped early (at least and at most) and on one thread.
constexpr int32_t kMinSerial = 1 << 12;
constexpr int32_t kMaxSerial = 1 << 20;
constexpr int32_t kSerialChunk = 1 << 17;

// A line asked for ahead of the store that writes it, already the
// thread's own (on x86 a plain prefetch brings it shared, and the store
// would still wait for it).
inline void ForWriting(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

// The lines of a channel group's next few jobs in a region, asked for a
// few jobs ahead of their turn: the current they read and the seconds,
// dates, fractions and charges they write. Those columns were last
// written on other cores (the rows, the last round), and a group's jobs
// are short stretches spread over the region, too short for the
// hardware's own prefetching; without this the pass waits on each line
// in turn.
class LinesAhead {
 public:
  LinesAhead(const std::vector<RowJob>& jobs, int first, int last, const float* current, const double* seconds,
             const double* date, const float* fraction, const float* charge)
      : jobs_(jobs), first_(first), last_(last), current_(current), seconds_(seconds), date_(date),
        fraction_(fraction), charge_(charge) {}
  // Called before each of the group's jobs, in turn.
  void Next() {
    for (; next_ < jobs_.size() && asked_ < kJobsAhead; ++next_) {
      const RowJob& a = jobs_[next_];
      if (a.ch < first_ || a.ch > last_) continue;
      ++asked_;
      const int32_t b = a.Row, e = a.Row + a.Rows - 1;
      ForWriting(seconds_ + b);
      ForWriting(seconds_ + e);
      ForWriting(date_ + b);
      ForWriting(date_ + e);
      ForWriting(fraction_ + b);
      if (charge_ == nullptr) continue;
      __builtin_prefetch(current_ + b, 0);
      __builtin_prefetch(current_ + e, 0);
      ForWriting(charge_ + e);
    }
    --asked_;
  }

 private:
  static constexpr int kJobsAhead = 4;
  const std::vector<RowJob>& jobs_;
  const int first_, last_;
  const float* const current_;
  const double* const seconds_;
  const double* const date_;
  const float* const fraction_;
  const float* const charge_;  // null: no charge (nor current) wanted
  size_t next_ = 0;
  int asked_ = 0;
};

}  // namespace

struct DataReaderClass::FileRegion {
  Column<uint8_t> bytes;
  int64_t at = 0, end = 0;  // the file positions of its first byte and of the byte after its last
  Region g;
  std::vector<Setup> setups;
  int endUnit = -1, endChannel = -1;  // the last unit and channel headers' values
  // Set on this thread before the rows: where the region begins, the items
  // it takes (before limit), and the number of the result before its
  // first row.
  int startUnit = 0, startChannel = 0;
  ChannelViews start;
  size_t limit = 0;
  int32_t firstResult = 0;
  // Set by RegionRows: the items taken (fewer than limit when a channel's
  // readings are not plain), the unit and channel in force after them.
  size_t taken = 0;
  int unitAt = 0, channelAt = 0;
  std::vector<RowJob> jobs;
  std::array<int64_t, 96> channelRows{};
  ResultColumns cols;

  // Reads the region's bytes and parses them: its items, the headers
  // that change a set-up, and the last unit and channel it chooses.
  void ReadAndParse(const datafiles::ChunkReader& in, size_t n, size_t most) {
    // Sized for the longest region at once: growing would move what it
    // holds into fresh memory, whose first touch is dear.
    GrowColumn(bytes, std::max(n, most));
    g.Begin = 0;
    g.End = in.ReadShared(at, bytes.data(), n);
    ParseRegion(bytes.data(), g);
    setups.clear();
    endUnit = endChannel = -1;
    for (size_t i = 0; i < g.found.size(); ++i) {
      const Found& f = g.found[i];
      if (f.Rows != 0) continue;
      const int code = f.Header >> 8;
      if (code == 0xFF) endUnit = f.Header & 0xFF;
      else if (code == 0xFE) endChannel = f.Header & 0xFF;
      else if (code != 0x30) setups.push_back({i, f.Header, endUnit, endChannel, -1, {}});
    }
  }
  // Where the decoding goes on after the items taken.
  int64_t StopPos() const {
    if (taken >= g.found.size()) return at + static_cast<int64_t>(g.Stop);
    const Found& f = g.found[taken];
    return at + static_cast<int64_t>(f.Rows == 0 ? f.Off - 4 : f.Off);
  }
  int64_t RowsBefore(size_t items) const {
    int64_t n = 0;
    for (size_t i = 0; i < items; ++i) n += g.found[i].Rows;
    return n;
  }
};

struct DataReaderClass::RegionDecode {
  DecodeCrew crew;
  std::vector<FileRegion> regions;
  size_t count = 0;  // the regions of this round
  // The decoder's state where the round began, to replay the set-up
  // headers again up to an earlier stop.
  std::array<std::array<ChannelState, 8>, 12> ch;
  int unit = 0, channel = 0;
  uint8_t stepHigh = 0, scheduleHigh = 0;
  ResultColumns serial;
  int32_t serialResults = kMinSerial;
  std::vector<size_t> groups;  // where each group of channels begins, and 96
  std::vector<uint8_t> look;   // the bytes after a cut, looked through for a header
};

namespace {

// The regions of the last reader done with them (closed or gone), their
// buffers and threads kept for the next reader: the graph makes a reader
// for every pass, and a new one would touch fresh memory for every
// region's bytes and columns (the kernel clears each page first) and
// start its threads again. One is kept: a second reader decoding at the
// same time makes its own, and gives them up when done.
template <class Regions>
struct KeptRegions {
  std::mutex lock;
  std::unique_ptr<Regions> kept;
  // Never destroyed: a reader may be done with its regions while the
  // program ends.
  static KeptRegions& Get() {
    static auto* k = new KeptRegions;
    return *k;
  }
};

}  // namespace

std::shared_ptr<DataReaderClass::RegionDecode> DataReaderClass::TakeRegions() {
  auto& k = KeptRegions<RegionDecode>::Get();
  std::unique_ptr<RegionDecode> regions;
  {
    std::lock_guard<std::mutex> l(k.lock);
    regions = std::move(k.kept);
  }
  if (!regions) regions = std::make_unique<RegionDecode>();
  return {regions.release(), [](RegionDecode* done) {
            std::unique_ptr<RegionDecode> given(done);
            // Columns grown for a file the regions left to one thread for
            // long stretches are not kept.
            if (given->serial.seconds_.size() > static_cast<size_t>(kSerialChunk)) given->serial = ResultColumns();
            auto& k = KeptRegions<RegionDecode>::Get();
            std::lock_guard<std::mutex> l(k.lock);
            if (!k.kept) k.kept = std::move(given);
          }};
}

int64_t DataReaderClass::DecodeFileColumns(const std::function<bool(const ResultColumns&)>& take,
                                           const ResultSelection& sel) {
  if (kind_ != Kind::Dat) return 0;
  chargeColumn_ = sel.Charge;
  Settle();
  ChooseThreads();
  int64_t handed = 0;
  // The regions of a round an earlier call stopped in come first, while
  // the decoder stands where that round left it, on whatever threads this
  // call takes.
  const bool pending = regions_ && handNext_ < handEnd_ && handResults_ == resultsDecoded_ && handPos_ == in_.Pos();
  if (pending && !HandRegions(sel, take, handed)) return handed;
  handNext_ = handEnd_ = 0;
  if (ThreadCount() < 2) {
    ResultColumns cols;
    const int32_t piece = std::max(PieceResults, 1);
    for (;;) {
      const int32_t got = NextColumns(cols, piece, sel);
      handed += got;
      pieceEnd_ = served_;
      if (got > 0 && !take(cols)) break;
      if (got < piece) break;
    }
    return handed;
  }
  if (!regions_) regions_ = TakeRegions();
  while (RegionRound(sel, take, handed)) {
  }
  return handed;
}

// Cuts bytes of the file from from on into up to count regions of even
// length, or at the positions RegionStartsAt asks for, each cut moved on to
// the next unit or channel header; the last region ends at the stream's
// end, or at a header too.
void DataReaderClass::CutRegions(int64_t from, int64_t bytes, int count) {
  RegionDecode& rd = *regions_;
  std::vector<int64_t> cuts;
  for (int r = 1; RegionStartsAt.empty() && r < count; ++r) cuts.push_back(from + ((bytes * r / count) & ~int64_t{1}));
  for (const int64_t at : RegionStartsAt)
    if (at > from && at < from + bytes) cuts.push_back(from + ((at - from) & ~int64_t{1}));
  std::sort(cuts.begin(), cuts.end());
  const bool toEnd = from + bytes >= summaryOffset_;
  if (!toEnd) cuts.push_back(from + (bytes & ~int64_t{1}));
  std::vector<int64_t> begins{from};
  std::vector<uint8_t>& look = rd.look;
  if (look.size() < kCutLook) look.resize(kCutLook);
  // The first header after a cut is nearly always within a few hundred
  // bytes: a short look first, the whole look only when it holds none.
  auto headerAfter = [&](int64_t cut, size_t& got) {
    const size_t most = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kCutLook), summaryOffset_ - cut));
    got = in_.ReadShared(cut, look.data(), std::min(most, kShortLook));
    size_t at = NextBlockStart(look.data(), 0, got);
    if (at == got && got < most) {
      got = in_.ReadShared(cut, look.data(), most);
      at = NextBlockStart(look.data(), 0, got);
    }
    return at;
  };
  for (size_t i = 0; i < cuts.size(); ++i) {
    const int64_t cut = std::max(cuts[i], begins.back() + 2);
    size_t got = 0;
    const size_t at = headerAfter(cut, got);
    const bool last = !toEnd && i + 1 == cuts.size();
    if (at < got) begins.push_back(cut + static_cast<int64_t>(at));
    else if (last) begins.push_back(cut);  // the round ends where the parse stops before it
  }
  if (toEnd) begins.push_back(summaryOffset_);
  rd.count = begins.size() - 1;
  if (rd.regions.size() < rd.count) rd.regions.resize(rd.count);
  for (size_t r = 0; r < rd.count; ++r) {
    rd.regions[r].at = begins[r];
    rd.regions[r].end = begins[r + 1];
  }
}

// The set-up headers of the first count regions applied to the decoder's
// state in the file's order, each region's items up to its limit: each
// region learns where it begins and what each header leaves its channel
// as. A header that faults ends the regions before it. Returns the regions
// left.
size_t DataReaderClass::ReplaySetups(size_t count) {
  RegionDecode& rd = *regions_;
  ChannelViews views;
  auto view = [&](int u, int c) {
    ChannelView v;
    currentUnit_ = u;
    currentChannel_ = c;
    if (const ChannelState* s = PlainChannel()) {
      v = {true, PlainScaling(*s), s->Step, s->StepRepeat, s->ScheduleRepeat, s->VoltageRange, s->CurrentRange,
           s->RateValue};
    }
    return v;
  };
  const int unit = currentUnit_, channel = currentChannel_;
  for (int ch = 0; ch < 96; ++ch) views[static_cast<size_t>(ch)] = view(ch / 8, ch % 8);
  currentUnit_ = unit;
  currentChannel_ = channel;
  int32_t results = resultsDecoded_;
  for (size_t r = 0; r < count; ++r) {
    FileRegion& g = rd.regions[r];
    g.startUnit = currentUnit_;
    g.startChannel = currentChannel_;
    g.start = views;
    g.firstResult = results;
    for (Setup& e : g.setups) {
      if (e.found >= g.limit) break;
      const int u = e.unit >= 0 ? e.unit : g.startUnit, c = e.channel >= 0 ? e.channel : g.startChannel;
      currentUnit_ = u;
      currentChannel_ = c;
      bool moc = false;
      Damage none;
      if (ApplyHeader(e.header, none, moc) == Item::Fault) {
        g.limit = e.found;
        count = r + 1;
        break;
      }
      e.changed = u < 12 && c < 8 ? u * 8 + c : -1;
      if (e.changed >= 0) views[static_cast<size_t>(e.changed)] = e.after = view(u, c);
    }
    currentUnit_ = g.endUnit >= 0 ? g.endUnit : g.startUnit;
    currentChannel_ = g.endChannel >= 0 ? g.endChannel : g.startChannel;
    results += static_cast<int32_t>(g.RowsBefore(g.limit));
  }
  return count;
}

// The region's items up to its limit, on its thread: each run of a plain
// channel's readings scaled into the region's columns, with its run and
// its job; it stops at the readings of a channel that is not plain.
void DataReaderClass::RegionRows(FileRegion& g) {
  ChannelViews views = g.start;
  int u = g.startUnit, c = g.startChannel;
  size_t e = 0;
  int32_t row = 0;
  // Room for as many rows as the longest region can hold, at once (see
  // ReadAndParse); the pages are touched only as rows are written.
  g.cols.Reset(static_cast<int32_t>(std::max(g.RowsBefore(g.limit), static_cast<int64_t>((RegionBytes + kCutLook) / 8))));
  g.jobs.clear();
  g.channelRows.fill(0);
  size_t i = 0;
  for (; i < g.limit; ++i) {
    const Found& f = g.g.found[i];
    if (f.Rows == 0) {
      const int code = f.Header >> 8;
      if (code == 0xFF) u = f.Header & 0xFF;
      else if (code == 0xFE) c = f.Header & 0xFF;
      else if (code != 0x30) {
        const Setup& setup = g.setups[e++];
        if (setup.changed >= 0) views[static_cast<size_t>(setup.changed)] = setup.after;
      }
      continue;
    }
    if (u >= 12 || c >= 8 || !views[static_cast<size_t>(u * 8 + c)].plain) break;
    const ChannelView& v = views[static_cast<size_t>(u * 8 + c)];
    OpenRun(g.cols.runs_, row, g.firstResult + row + 1, u, c, v, v.RateValue);
    float* const volts = g.cols.voltage_.data() + row;
    float* const amps = g.cols.current_.data() + row;
    if (f.Delimited) ScaleDelimited(g.bytes.data() + f.Off, f.Rows, v.k, volts, amps);
    else ScaleReadings(g.bytes.data() + f.Off, f.Rows, v.k, volts, amps);
    g.jobs.push_back({row, f.Rows, v.k.interval, u * 8 + c});
    g.channelRows[static_cast<size_t>(u * 8 + c)] += f.Rows;
    row += f.Rows;
  }
  g.taken = i;
  g.unitAt = u;
  g.channelAt = c;
  g.cols.rows_ = g.cols.derived_ = row;
  g.cols.derivedRun_ = g.cols.runs_.empty() ? 0 : g.cols.runs_.size() - 1;
}

// Channels first .. last (unit * 8 + channel) through the first count
// regions in the file's order, from the decoder's state where the round
// began, job by job: each row's seconds, date and fraction, and (when
// Charges) its charge from those seconds as they are worked out, into the
// region's columns; the decoder's state is left as after the last region. Each
// channel's clock and charge are carried in locals from job to job and
// region to region, and every sum runs as on one thread, in the order of
// its rows. The rows of different channels are different elements of the
// columns, so the groups never write the same element.
template <bool Charges, bool Average>
void DataReaderClass::CarryRows(size_t count, size_t first, size_t last) {
  RegionDecode& rd = *regions_;
  std::array<double, 96> clocks{};
  std::array<ChargeChain, 96> charges{};
  std::array<bool, 96> used{};
  for (size_t r = 0; r < count; ++r)
    for (size_t ch = first; ch <= last; ++ch) used[ch] = used[ch] || rd.regions[r].channelRows[ch] > 0;
  for (size_t ch = first; ch <= last; ++ch) {
    if (!used[ch]) continue;
    ChannelState& s = ch_[ch / 8][ch % 8];
    if (chargeColumn_) s.HasLast = true;
    clocks[ch] = s.ChannelTime;
    charges[ch] = {s.LastElapsed, s.LastCurrent, s.LastCharge};
  }
  for (size_t r = 0; r < count; ++r) {
    ResultColumns& out = rd.regions[r].cols;
    LinesAhead ahead(rd.regions[r].jobs, static_cast<int>(first), static_cast<int>(last), out.current_.data(),
                     out.seconds_.data(), out.date_.data(), out.fraction_.data(), Charges ? out.charge_.data() : nullptr);
    for (const RowJob& j : rd.regions[r].jobs) {
      const auto ch = static_cast<size_t>(j.ch);
      if (ch < first || ch > last) continue;
      ahead.Next();
      ClocksByInterval clock{clocks[ch], j.interval};
      if (Charges) {
        // The charge from each row's seconds as they are worked out.
        ChargeAlong<Average> charge{out.current_.data(), out.charge_.data(), charges[ch]};
        SplitRows(clock, out.seconds_.data(), out.date_.data(), out.fraction_.data(), j.Row, j.Row + j.Rows,
                  ExperimentStartDate, charge);
        charges[ch] = charge.chain;
      } else {
        SplitRows(clock, out.seconds_.data(), out.date_.data(), out.fraction_.data(), j.Row, j.Row + j.Rows,
                  ExperimentStartDate);
      }
      clocks[ch] = clock.time;
    }
  }
  for (size_t ch = first; ch <= last; ++ch) {
    if (!used[ch]) continue;
    ChannelState& s = ch_[ch / 8][ch % 8];
    s.ChannelTime = clocks[ch];
    if (!Charges) continue;
    s.LastElapsed = charges[ch].elapsed;
    s.LastCurrent = charges[ch].current;
    s.LastCharge = charges[ch].charge;
  }
}

// One round of regions from where the decoding stands, each region's
// columns handed to take, then as much on one thread as the round left;
// handed counts the results handed. False once the data ended, a fault
// stopped the decoding or take asked to stop.
bool DataReaderClass::RegionRound(const ResultSelection& sel, const std::function<bool(const ResultColumns&)>& take,
                                  int64_t& handed) {
  RegionDecode& rd = *regions_;
  const int threads = ThreadCount();
  const int64_t from = in_.Pos(), left = StreamLeft();
  const int64_t least = std::min<int64_t>(kMinRegionBytes, static_cast<int64_t>(std::max<size_t>(RegionBytes, 64)));
  const int64_t bytes = std::min<int64_t>(left, static_cast<int64_t>(RegionBytes) * threads);
  // Regions asked for by position are taken however short.
  const bool byRegions = bytes >= (RegionStartsAt.empty() ? least : 64);
  bool whole = false;
  if (byRegions) {
    CutRegions(from, bytes, static_cast<int>(std::clamp<int64_t>(bytes / least, 1, threads)));
    auto parse = [&](int r) {
      FileRegion& g = rd.regions[static_cast<size_t>(r)];
      g.ReadAndParse(in_, static_cast<size_t>(g.end - g.at), RegionBytes + kCutLook);
    };
    rd.crew.Run(threads, static_cast<int>(rd.count), parse);
    whole = DecodeRegions(threads);
    pacer_.Sometimes();
    if (!HandRegions(sel, take, handed)) return false;
  }
  if (whole) {
    rd.serialResults = kMinSerial;
    return StreamLeft() > 0;
  }
  // What the regions did not take, on this thread.
  const int32_t want = byRegions ? rd.serialResults : std::max(PieceResults, 1);
  rd.serialResults = std::min(rd.serialResults * 2, kMaxSerial);
  rd.serial.Reset(want);
  const int32_t got = DecodeColumns(rd.serial, want, sel, false);
  served_ = resultsDecoded_;
  if (!sel.All()) rd.serial.Keep(sel);
  handed += got;
  pieceEnd_ = resultsDecoded_;
  if (got > 0 && !take(rd.serial)) return false;
  return got == want;
}

// The regions of the round, parsed: chained, their set-up headers replayed,
// their rows on the threads, then each channel carried through them; the
// regions with columns are left for HandRegions. True when they took every
// byte of the round.
bool DataReaderClass::DecodeRegions(int threads) {
  RegionDecode& rd = *regions_;
  // A region counts only when the one before it was parsed to its very
  // end: otherwise it began inside an item, or behind one the threads do
  // not take.
  size_t count = 0;
  while (count < rd.count) {
    FileRegion& g = rd.regions[count++];
    g.limit = g.g.found.size();
    if (g.g.Odd || g.g.Stop != g.g.End) break;
  }
  rd.ch = ch_;
  rd.unit = currentUnit_;
  rd.channel = currentChannel_;
  rd.stepHigh = stepRepeatHigh_;
  rd.scheduleHigh = scheduleRepeatHigh_;
  count = ReplaySetups(count);
  auto rows = [&](int r) { RegionRows(rd.regions[static_cast<size_t>(r)]); };
  rd.crew.Run(threads, static_cast<int>(count), rows);
  // Readings of a channel the threads do not take end the regions there:
  // the set-up headers are replayed again up to them.
  for (size_t r = 0; r < count; ++r) {
    FileRegion& g = rd.regions[r];
    if (g.taken == g.limit) continue;
    ch_ = rd.ch;
    currentUnit_ = rd.unit;
    currentChannel_ = rd.channel;
    stepRepeatHigh_ = rd.stepHigh;
    scheduleRepeatHigh_ = rd.scheduleHigh;
    g.limit = g.taken;
    count = ReplaySetups(r + 1);
    break;
  }
  const FileRegion& last = rd.regions[count - 1];
  currentUnit_ = last.unitAt;
  currentChannel_ = last.channelAt;
  CarryAll(count, threads);
  int32_t rowsTaken = 0;
  for (size_t r = 0; r < count; ++r) rowsTaken += rd.regions[r].cols.rows_;
  resultsDecoded_ += rowsTaken;
  byRegions_ += rowsTaken;
  served_ = resultsDecoded_;
  in_.MoveTo(last.StopPos());
  handNext_ = 0;
  handEnd_ = count;
  handResults_ = resultsDecoded_;
  handPos_ = in_.Pos();
  return count == rd.count && last.taken == last.g.found.size() && !last.g.Odd && last.g.Stop == last.g.End;
}

// The round's regions not handed yet, each with columns handed to take in
// the file's order, each keeping what the selection wants; handed counts
// their results. False when take asked to stop: the regions after the one
// it stopped at wait for the next call.
bool DataReaderClass::HandRegions(const ResultSelection& sel, const std::function<bool(const ResultColumns&)>& take,
                                  int64_t& handed) {
  RegionDecode& rd = *regions_;
  while (handNext_ < handEnd_) {
    FileRegion& g = rd.regions[handNext_++];
    ResultColumns& cols = g.cols;
    if (cols.rows_ == 0) continue;
    const ResultRun& run = cols.runs_.back();
    ResultClass o;
    o.Step = run.Step;
    o.StepRepeat = run.StepRepeat;
    o.ScheduleRepeat = run.ScheduleRepeat;
    RefreshStatus(g.firstResult + cols.rows_, o, true);
    handed += cols.rows_;
    pieceEnd_ = g.firstResult + cols.rows_;
    if (!sel.All()) cols.Keep(sel);
    if (!take(cols)) return false;
  }
  return true;
}

// Every channel with rows in the first count regions carried through
// them once, a group of neighbouring channels with about as many rows each
// to a thread: its clock and charge, each row's seconds, date, fraction and
// charge written on the way. One group a thread: the runs of neighbouring
// channels lie side by side in the file, so the fewer the groups the
// longer the stretch of each region a group writes at a go, and the fewer
// the lines two groups share at their edges (twice as many groups as
// threads measured slower).
void DataReaderClass::CarryAll(size_t count, int threads) {
  RegionDecode& rd = *regions_;
  std::array<int64_t, 96> rows{};
  int64_t total = 0;
  for (size_t r = 0; r < count; ++r)
    for (size_t ch = 0; ch < 96; ++ch) rows[ch] += rd.regions[r].channelRows[ch];
  for (const int64_t n : rows) total += n;
  if (total == 0) return;
  const int64_t pieces = threads;
  rd.groups.assign(1, 0);
  int64_t sum = 0;
  for (size_t ch = 0; ch < 96; ++ch) {
    sum += rows[ch];
    const auto group = static_cast<int64_t>(rd.groups.size());
    if (ch + 1 < 96 && sum * pieces >= total * group) rd.groups.push_back(ch + 1);
  }
  rd.groups.push_back(96);
  const bool charges = chargeColumn_, average = Options.AverageFilter;
  auto carry = [&](int k) {
    const size_t a = rd.groups[static_cast<size_t>(k)], b = rd.groups[static_cast<size_t>(k) + 1] - 1;
    if (!charges) CarryRows<false, false>(count, a, b);
    else if (average) CarryRows<true, true>(count, a, b);
    else CarryRows<true, false>(count, a, b);
  };
  rd.crew.Run(threads, static_cast<int>(rd.groups.size()) - 1, carry);
}
