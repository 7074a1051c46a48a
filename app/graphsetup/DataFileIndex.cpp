// Indexes of the DC and impedance data files a graph trace plots.
#include "graphsetup/DataFileIndex.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"

namespace graphsetup {
namespace {

// Cuts a fixed-width text at its first NUL and strips the blanks on both sides. A text of blanks
// alone gives an empty string, which also keeps the last search from failing.
std::string Trimmed(const std::string& s) {
  const size_t nul = s.find('\0');
  std::string t = s.substr(0, nul);
  const size_t a = t.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

// Days since 30 December 1899 to seconds since 1970.
int64_t DateToCTime(double days) { return static_cast<int64_t>(std::llround((days - 25569.0) * 86400.0)); }

// Keeps the list in order of first appearance; when a value comes again, the text it first had
// stays.
void AddOnce(std::vector<ListEntry>& list, int32_t value, std::string text) {
  for (const ListEntry& e : list)
    if (e.data == value) return;
  list.push_back({std::move(text), value});
}

// A file that cannot be read to its end, or whose layout is broken, is
// damaged.
template <class Indexer>
IndexResult DamagedWhenUnreadable(Indexer&& index) {
  // Only the two file exceptions become Damaged; anything else thrown while indexing, such as a
  // lack of memory, goes on to the caller.
  try {
    return index();
  } catch (const binio::FormatError&) {
    return IndexResult::Damaged;
  } catch (const binio::IoError&) {
    return IndexResult::Damaged;
  }
}

// The keys of `count` whole records from the current position, in blocks;
// records of units outside 0-11 are left out.
void ReadFraKeys(binio::BinFile& f, int64_t count, bool v5, std::vector<FraKey>& keys) {
  const size_t size = v5 ? 80 : 84;
  constexpr int64_t kBlock = 4096;
  std::vector<uint8_t> buf;
  for (int64_t done = 0; done < count;) {
    const int64_t n = std::min(kBlock, count - done);
    // The last block is usually shorter, so the buffer is cut to it; asking for a full block there
    // would read past the counted records.
    buf.resize(static_cast<size_t>(n) * size);
    f.Read(buf.data(), buf.size());
    binio::BinReader r(buf);
    for (int64_t i = 0; i < n; ++i) {
      // Each record is addressed from its own start, so the fields left unread at its end need no
      // skipping.
      r.Seek(static_cast<size_t>(i) * size + 10);  // date and point number
      FraKey k;
      if (v5) {
        k.Unit = r.ReadI16();
        k.Channel = r.ReadI16();
        k.Step = r.ReadI16();
        k.StepRepeat = r.ReadI32();
        k.ScheduleRepeat = r.ReadI32();
      } else {
        // Versions 3 and 4 have the frequency before the unit and 16-bit repeat counts; version 5
        // has no frequency at this place and 32-bit repeat counts. The reads must follow the
        // stored order, because each one moves the position on.
        r.ReadF64();  // frequency
        k.Unit = r.ReadI16();
        k.Channel = r.ReadI16();
        k.Step = r.ReadI16();
        k.StepRepeat = r.ReadI16();
        k.ScheduleRepeat = r.ReadI16();
      }
      if (k.Unit >= 0 && k.Unit < 12) keys.push_back(k);
    }
    done += n;
  }
}

}  // namespace

// Checks the file's identity before opening it for indexing, then builds the index in a local
// object that replaces out only at the very end. An early return or an exception therefore cannot
// leave out half filled.
IndexResult IndexDcFile(const std::string& path, DcFileIndex& out, const StepProgress& progress) {
  if (!FileExists(path)) return IndexResult::Missing;
  const std::string id = GetFileID(path);
  const bool decoded = id == kIdDecodedData;
  if (!decoded && id != kIdData) return IndexResult::NotThisKind;
  return DamagedWhenUnreadable([&] {
    binio::BinFile f(path, binio::BinFile::Mode::Read);
    DcFileIndex idx;
    idx.decoded = decoded;
    f.Seek(48);
    idx.startTime = decoded ? DateToCTime(f.ReadDate()) : f.ReadI32();
    // The start time was read at its fixed place in the header; the summary reader is given the
    // file from its beginning again.
    f.Seek(0);
    DbgBox("ReadSummaryInfo");
    idx.summary = ReadDataFileSummary(f);
    // A file whose last bytes are no summary trailer has no summary offset
    // to trust: it is damaged, not empty.
    if (idx.summary.Tag != kSummaryTag) return IndexResult::Damaged;
    DbgBox("Reading step info from file");
    int64_t total = 0;
    // The records are counted before any is handled, so that progress can report a fixed total
    // from its first call.
    for (const auto& unit : idx.summary.StepList)
      for (const auto& list : unit) total += static_cast<int64_t>(list.Steps.size());
    int64_t done = 0;
    for (auto& unit : idx.summary.StepList)
      for (auto& list : unit) {
        if (list.Steps.empty()) continue;
        DbgBox(std::to_string(list.Steps.size()) + " found");
        for (SummaryStepType& s : list.Steps) {
          // Because 0 is turned into 1 here, a stored 0 and a stored 1 later make one list entry
          // rather than two.
          if (s.StepNumber == 0) s.StepNumber = 1;
          if (s.ScheduleRepeat == 0) s.ScheduleRepeat = 1;
          if (s.StepRepeat == 0) s.StepRepeat = 1;
          if (progress) progress(++done, total);
        }
      }
    out = std::move(idx);
    return IndexResult::Indexed;
  });
}

IndexResult IndexFraFile(const std::string& path, FraFileIndex& out) {
  if (!FileExists(path)) return IndexResult::Missing;
  return DamagedWhenUnreadable([&] {
    binio::BinFile f(path, binio::BinFile::Mode::Read);
    const int64_t length = f.Length();
    // The length is tested first, so a file too short for the 120-byte header is refused as
    // another kind of file rather than reported as damaged.
    if (length < 120 || GetFileID(path) != kIdFra) return IndexResult::NotThisKind;
    FraFileIndex idx;
    f.Seek(32);
    idx.version = Trimmed(f.ReadText(16));
    if (idx.version != "3" && idx.version != "4" && idx.version != "5") return IndexResult::NotThisKind;
    int64_t first = 120;
    if (idx.version != "3") {
      if (length < 696) return IndexResult::Damaged;
      // The maps are stored input by input, the twelve units of one input together.
      f.Seek(120 + 192);
      // The map is 16 times 12 two-byte values, 384 bytes from offset 312, and so ends at 696,
      // where the records begin.
      for (int c = 0; c < 16; ++c)
        for (int u = 0; u < 12; ++u) idx.auxVMap[u][c] = f.ReadI16();
      first = 696;
    }
    const bool v5 = idx.version == "5";
    // A version 5 file of 900 bytes holds (900 - 696) / 80 = 2 records, and its last 44 bytes are
    // ignored. The length checks above keep the count from going negative.
    const size_t size = v5 ? 80 : 84;
    // Whole records only: a part record at the end (the end marker, or a
    // record still being written) is not a result.
    const int64_t count = (length - first) / static_cast<int64_t>(size);
    // This is an upper limit, since ReadFraKeys may leave records out.
    idx.records.reserve(static_cast<size_t>(count));
    f.Seek(first);
    ReadFraKeys(f, count, v5, idx.records);
    out = std::move(idx);
    return IndexResult::Indexed;
  });
}

// With zeroMeansFirst off, 0 is looked up like any other value. That matters for a list such as
// FraChannels, where the entry for channel 0 need not come first.
int SelectByValue(const std::vector<ListEntry>& list, int32_t value, bool zeroMeansFirst) {
  if (list.empty()) return -1;
  if (value == 0 && zeroMeansFirst) return 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].data == value) return static_cast<int>(i);
  return 0;
}

std::vector<int32_t> DcUnits(const DcFileIndex& dc) {
  std::vector<int32_t> v;
  for (int u = 0; u < kSummaryUnits; ++u)
    if (dc.summary.UnitPresent[u] != 0) v.push_back(u);
  return v;
}

// Units come in order of first appearance, not sorted: records of units 3, 1, 3 give 3, 1.
std::vector<int32_t> FraUnits(const FraFileIndex& fra) {
  std::vector<int32_t> v;
  for (const FraKey& k : fra.records)
    if (std::find(v.begin(), v.end(), k.Unit) == v.end()) v.push_back(k.Unit);
  return v;
}

// The text counts channels from 1 while the data counts from 0, the form StepsOf expects. A unit
// out of range gives an empty list.
std::vector<ListEntry> DcChannels(const DcFileIndex& dc, int unit) {
  std::vector<ListEntry> v;
  if (unit < 0 || unit >= kSummaryUnits) return v;
  for (int c = 0; c < 8; ++c)
    if (dc.summary.FinishTime[unit][c] != 0) v.push_back({std::to_string(c + 1), c});
  return v;
}

// The map holds channel + 1, so channel 0 looks for 1. Sorting as text puts 10 before 2: inputs 2
// and 10 give 10, 2, Main - 10, Main - 2, with data 10, 2, -10, -2.
std::vector<ListEntry> AuxSources(const std::array<int16_t, 16>& unitMap, int channel) {
  std::vector<std::string> plain;
  for (int a = 0; a < 16; ++a)
    if (unitMap[a] == channel + 1) plain.push_back(std::to_string(a + 1));
  std::sort(plain.begin(), plain.end());
  std::vector<ListEntry> v;
  for (const std::string& s : plain) v.push_back({s, std::stoi(s)});
  for (const std::string& s : plain) v.push_back({"Main - " + s, -std::stoi(s)});
  return v;
}

// The text must be one that AuxSources made; std::stoi throws on a text that does not begin with a
// number.
int16_t AuxSourceValue(const std::string& text) {
  static const std::string prefix = "Main - ";
  if (text.rfind(prefix, 0) == 0) return static_cast<int16_t>(-std::stoi(text.substr(prefix.size())));
  return static_cast<int16_t>(std::stoi(text));
}

namespace {
// Returns null for a unit or channel out of range, which the callers turn into an empty list. The
// pointer looks into dc and is good only while dc lives unchanged.
const std::vector<SummaryStepType>* StepsOf(const DcFileIndex& dc, int unit, int channel) {
  if (unit < 0 || unit >= kSummaryUnits || channel < 0 || channel >= kSummaryChannels) return nullptr;
  return &dc.summary.StepList[unit][channel].Steps;
}
template <class Field>
std::vector<ListEntry> Distinct(const std::vector<SummaryStepType>* steps, Field field) {
  std::vector<ListEntry> v;
  if (steps)
    for (const SummaryStepType& s : *steps) AddOnce(v, field(s), std::to_string(field(s)));
  return v;
}
template <class Field>
std::vector<ListEntry> DistinctFra(const FraFileIndex& fra, Field field) {
  std::vector<ListEntry> v;
  for (const FraKey& k : fra.records) AddOnce(v, field(k), std::to_string(field(k)));
  return v;
}
}  // namespace

std::vector<ListEntry> DcScheduleRepeats(const DcFileIndex& dc, int unit, int channel) {
  return Distinct(StepsOf(dc, unit, channel), [](const SummaryStepType& s) { return s.ScheduleRepeat; });
}
std::vector<ListEntry> DcSteps(const DcFileIndex& dc, int unit, int channel) {
  return Distinct(StepsOf(dc, unit, channel), [](const SummaryStepType& s) { return s.StepNumber; });
}
// Only the repeats of the given step are listed, so the list has to be built again when another
// step is picked.
std::vector<ListEntry> DcStepRepeats(const DcFileIndex& dc, int unit, int channel, int32_t step) {
  std::vector<ListEntry> v;
  if (const auto* steps = StepsOf(dc, unit, channel))
    for (const SummaryStepType& s : *steps)
      if (s.StepNumber == step) AddOnce(v, s.StepRepeat, std::to_string(s.StepRepeat));
  return v;
}

// ReadFraKeys checks the unit but not the channel, so channels outside 0 to 7 are dropped here.
std::vector<ListEntry> FraChannels(const FraFileIndex& fra) {
  std::vector<ListEntry> v;
  for (const FraKey& k : fra.records)
    if (k.Channel >= 0 && k.Channel < 8) AddOnce(v, k.Channel, "Main channel " + std::to_string(k.Channel + 1));
  return v;
}
std::vector<ListEntry> FraScheduleRepeats(const FraFileIndex& fra) {
  return DistinctFra(fra, [](const FraKey& k) { return k.ScheduleRepeat; });
}
std::vector<ListEntry> FraSteps(const FraFileIndex& fra) {
  return DistinctFra(fra, [](const FraKey& k) { return static_cast<int32_t>(k.Step); });
}
std::vector<ListEntry> FraStepRepeats(const FraFileIndex& fra) {
  return DistinctFra(fra, [](const FraKey& k) { return k.StepRepeat; });
}

}  // namespace graphsetup
