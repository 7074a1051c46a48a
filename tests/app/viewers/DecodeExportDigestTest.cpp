// Every value the DC reader gives and every byte the exports write, for a
// set of built data files under each option that changes them, held as a
// digest: the decoding and the exports may be made faster, never different.
// The digests were taken from the reader and exports as they were before
// their speed work; a change of any value, text or byte changes them.
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/DecodeData.h"
#include "datafiles/ResultColumns.h"
#include "shared/FileOptions.h"
#include "session/SessionBoosters.h"
#include "support/ScopedEnv.h"
#include "platform/CurrentUi.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewers/CsvExport.h"
#include "session/SessionOptions.h"

using dftest::DatBuilder;
using testsupport::ScopedEnv;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

// FNV-1a over everything added, in order.
struct Digest {
  // The start value and the multiplier in Bytes are part of every stored digest: a change to
  // either means taking the whole table again.
  uint64_t h = 1469598103934665603ull;
  // Each byte is mixed in and the sum multiplied, wrapping at 64 bits, so the order of the bytes
  // counts as well as their values.
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // Hashes the value as it lies in memory: byte order and the size of T enter the digest, so
  // widening a field changes it even where the value stays. A T with padding or pointers could
  // give another digest on each run.
  template <class T> void Add(const T& v) { Bytes(&v, sizeof v); }
  // The length goes first so that the border between two texts counts: "ab" then "c" differs from
  // "a" then "bc".
  void Text(const std::string& s) {
    Add(s.size());
    Bytes(s.data(), s.size());
  }
  // Goes by the encoded form of fixed size, not the struct's memory, so padding stays out of the
  // digest.
  void Record(const DecodedResultType& d) {
    uint8_t b[DecodedResultType::kSize];
    d.Encode(b);
    Bytes(b, sizeof b);
  }
};

// The mixed run with its values spread wide and the step fault earlier.
std::string MixedFile(const TempDir& d, bool oldStamps) {
  // The two stamp forms share every other setting, and their own file names let both lie in one
  // folder.
  dftest::MixedRunForm f;
  f.version = "11";
  f.results = 7000;
  f.stepFault = 5555;
  f.oldStamps = oldStamps;
  f.spread = true;
  return d.Write(oldStamps ? "old.dat" : "mixed.dat", dftest::MixedRunBytes(f));
}

// Plain readings of 12 units x 8 channels in blocks, as a long run writes
// them, with rates, exponents, ranges and steps changing now and then, a
// booster on one channel, and a stream that ends inside a time stamp.
std::string BlockFile(const TempDir& d) {
  DatBuilder b("12", 1700000000);
  // Round 0 gives each channel its starting values. Later changes fall in rounds 6, 13, 20 and so
  // on, in 30 and 61, and in 40 and 81, so no round carries two of these kinds.
  for (int round = 0; round < 90; ++round)
    for (int u = 0; u < 12; ++u)
      for (int c = 0; c < 8; ++c) {
        b.Chan(u, c);
        if (round == 0) b.H(0x15, 2 + (u + c) % 7).H(0x10, 1 + c % 3).H(0x11, -2 + u % 3);
        if (round % 7 == 6) b.H(0x23, 2 + round % 30);
        // Round 30 writes 2 and -1 here, round 61 writes 1 and 0.
        if (round % 31 == 30) b.H(0x1B, round % 4).H(0x11, round % 3 - 1);
        if (round % 41 == 40) b.H(0x22, round % 5 + 1).H(0x15, 1 + (round + c) % 8);
        // The remainders keep the first value within 9000 to 22999 and the second within -4000 to
        // 3999, while both still move with every k.
        for (int k = 0; k < 16; ++k)
          b.Reading(9000 + (round * 37 + k * 101 + u * 7) % 14000, -4000 + (round * 13 + k * 59 + c * 11) % 8000,
                    true);
      }
  // A damaged tail: a stamp cut after its first word.
  b.H(0x20, 7).W(0x4120);
  // The count is that of the readings written above: 90 rounds x 96 channels x 16 = 138240.
  SummaryArrayType s = dftest::Summary({{0, 0, 90 * 96 * 16}});
  // Indices count from 0, so this is unit 5, channel 6. It must be set before Finish takes the
  // summary into the file.
  s.PowerBoosterCode[4][5] = 4.0f;
  return d.Write("blocks.dat", b.Finish(s));
}

// The name becomes the middle part of a key in the table of digests, so renaming a case loses its
// entries.
struct OptionCase {
  const char* name;
  bool average;
  bool oldStamps;
};

// Digests changes the program's options as it goes, so these four fields are set outright,
// whatever the case before left in them.
datafiles::DataFileOptions ReaderOptions(const OptionCase& oc, bool cache) {
  datafiles::DataFileOptions o = datafiles::ProgramDataFileOptions();
  o.Cache = cache;
  o.CorruptWarning = false;
  o.UseOldMOC = oc.oldStamps;
  o.AverageFilter = oc.average;
  return o;
}

// The options given at construction are replaced before OpenFile, so the opening already runs
// under the case's own.
bool Open(DataReaderClass& r, const std::string& path, const datafiles::DataFileOptions& o) {
  r.Options = o;
  r.Filename = path;
  return r.OpenFile();
}

// A failed call adds only its flag, not what is left in the result. The result comes by reference,
// so a GetResult call written as the argument before it has filled it by the time it is read here.
void AddResult(Digest& g, bool ok, const ResultClass& o) {
  g.Add(ok);
  if (!ok) return;
  g.Record(DecodedResultType::From(o));
  g.Add(o.VoltageRange7350);
  g.Add(o.CurrentRange7350);
}

// Result by result from 1, a failed call asked once more (which decodes on
// behind a fault), then a few jumps back and forth.
void ByGetResult(Digest& g, const std::string& path, const datafiles::DataFileOptions& o, bool dontCache) {
  // A failed ASSERT leaves only this helper, not the test: Digests goes on and stores what was
  // added so far.
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  ASSERT_TRUE(Open(r, path, o));
  ResultClass res;
  int32_t n = 1;
  // Ends with n at the first number that failed twice, so n - 1 is the last result read.
  for (;; ++n) {
    bool ok = r.GetResult(res, n, dontCache);
    if (!ok) ok = r.GetResult(res, n, dontCache);
    AddResult(g, ok, res);
    if (!ok) break;
  }
  // If the loop ended at n = 301, this asks for 150, 3, 299, 100, 101, 1, 300 and 200: jumps both
  // ways, one step to the direct neighbour, and both ends.
  for (int32_t k : {n / 2, 3, n - 2, n / 3, n / 3 + 1, 1, n - 1, 2 * n / 3}) AddResult(g, r.GetResult(res, k, dontCache), res);
  g.Add(r.ResultsDecoded());
}

void ByBatches(Digest& g, const std::string& path, const datafiles::DataFileOptions& o) {
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  ASSERT_TRUE(Open(r, path, o));
  std::vector<DecodedResultType> batch(333);
  // The limit ends the loop after at most 200 x 333 = 66600 results, even if the reader does not
  // come to a 0.
  for (int round = 0; round < 200; ++round) {
    const int32_t got = r.DecodeNextResults(batch.data(), static_cast<int32_t>(batch.size()));
    // The count goes in before the records, the closing 0 too, so the batch size is part of the
    // digest.
    g.Add(got);
    for (int32_t i = 0; i < got; ++i) g.Record(batch[static_cast<size_t>(i)]);
    if (got == 0) break;
  }
}

void ByColumns(Digest& g, const std::string& path, const datafiles::DataFileOptions& o, int32_t chunk,
               const ResultSelection& sel) {
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  ASSERT_TRUE(Open(r, path, o));
  ResultColumns cols;
  // As with the batches, a chunk of 0 is added before it ends the loop; the limit only bounds the
  // rounds.
  for (int round = 0; round < 2000; ++round) {
    const int32_t got = r.DecodeNextColumns(cols, chunk, sel);
    g.Add(got);
    g.Add(cols.Rows());
    for (double s : cols.Seconds()) g.Add(s);
    // Where each run begins is added along with the values, so splitting the same rows into other
    // runs changes the digest.
    cols.ForEachRecord([&](const DecodedResultType& d, const ResultRun& run) {
      g.Record(d);
      g.Add(run.FirstResult);
      g.Add(run.Begin);
      g.Add(run.VoltageRange7350);
      g.Add(run.CurrentRange7350);
    });
    for (const AuxReading& a : cols.Aux()) g.Add(a.Row);
    if (got == 0) break;
  }
}

CsvFormat Format(char sep, char dec, int16_t time) {
  CsvFormat f;
  f.Sep = sep;
  f.Decimal = dec;
  f.CsvTime = time;
  return f;
}

void Export(Digest& g, const std::string& source, const std::string& target, const CsvFormat& f) {
  CsvExportHooks h(platform::ui());
  h.Reader = datafiles::ProgramDataFileOptions();
  h.Format = f;
  h.Finished = [](const std::string&) {};
  // The error text is written through a pointer to this local, which therefore has to live until
  // the conversion has returned.
  std::string error;
  h.Error = &error;
  const int16_t result = ConvertDataFileToCSV(source, target, true, h);
  ASSERT_EQ(result, 0) << error;
  g.Text(TempDir::Read(target));
}

void ExportSummary(Digest& g, const std::string& source, const std::string& target, const CsvFormat& f) {
  ExportFiltersType filters;
  // Units, channels and steps are indexed from 0 while the text counts from 1, so Steps[2] is step
  // "3". The resize must come first, and the steps between stay as default entries.
  filters[0][0].Steps.resize(8);
  filters[0][0].Steps[0] = {"1", true, true, false, true};
  filters[0][0].Steps[2] = {"3", false, true, true, true};
  filters[0][0].Steps[7] = {"8", true, true, true, true};
  filters[0][3].Steps.resize(1);
  filters[0][3].Steps[0] = {"1", true, false, true, true};
  filters[5][5].Steps.resize(4);
  filters[5][5].Steps[1] = {"2", true, true, true, true};
  CsvExportHooks h(platform::ui());
  h.Reader = datafiles::ProgramDataFileOptions();
  h.Format = f;
  h.Finished = [](const std::string&) {};
  std::string error;
  h.Error = &error;
  ASSERT_EQ(FilterDataFileToCSV(source, target, filters, true, h), 0) << error;
  g.Text(TempDir::Read(target));
}

// What each way of reading and exporting gives for one file, option case
// by option case.
std::map<std::string, uint64_t> Digests(const TempDir& d, const std::string& path, const OptionCase& oc) {
  std::map<std::string, uint64_t> out;
  // Runs the given function at once on a fresh digest, so nothing carries over from one way of
  // reading to the next.
  auto digest = [&](const std::string& what, const std::function<void(Digest&)>& f) {
    Digest g;
    f(g);
    out[what] = g.h;
  };
  digest("GetResult", [&](Digest& g) { ByGetResult(g, path, ReaderOptions(oc, false), true); });
  digest("GetResult cached", [&](Digest& g) { ByGetResult(g, path, ReaderOptions(oc, true), false); });
  digest("batches", [&](Digest& g) { ByBatches(g, path, ReaderOptions(oc, false)); });
  digest("columns", [&](Digest& g) {
    // Both chunk sizes and the single channel go into one digest, in this order.
    for (int32_t chunk : {1000, 1 << 16}) ByColumns(g, path, ReaderOptions(oc, false), chunk, ResultSelection());
    ByColumns(g, path, ReaderOptions(oc, false), 777, ResultSelection::OneChannel(1, 2));
  });
  // The exports and the decoding to .res follow the program's options.
  FileOptions().CorruptWarning = false;
  // These are program-wide and stay set after the return; they must be in place before the exports
  // below ask for the program's options.
  FileOptions().Cache = false;
  FileOptions().UseOldMOC = oc.oldStamps;
  FileOptions().AverageFilter = oc.average;
  digest("export", [&](Digest& g) {
    Export(g, path, d / "a.csv", Format(';', ',', 0));
    Export(g, path, d / "b.csv", Format(',', '.', 1));
    Export(g, path, d / "c.csv", Format('\t', '.', 2));
  });
  digest("summary", [&](Digest& g) { ExportSummary(g, path, d / "s.csv", Format(';', ',', 1)); });
  // The decoding must come first, as it writes the .res file whose bytes are added and which is
  // then exported in turn. The name depends on the path alone, so the next option case uses the
  // same file.
  digest("res", [&](Digest& g) {
    ASSERT_EQ(DecodeDataFile(path, datafiles::ProgramDataFileOptions()), 0);
    const std::string res = DecodedFileName(path);
    g.Text(TempDir::Read(res));
    Export(g, res, d / "r.csv", Format(';', ',', 1));
  });
  return out;
}

}  // namespace

TEST(DecodeAndExport, GiveTheValuesAndTextTheyAlwaysGave) {
  LoadBoosterList();
  // Dates follow the local zone: the digests are taken in UTC.
  struct ZoneAgain {
    // Declared before env and so destroyed after it: the zone is read again once env has let go of
    // TZ.
    ~ZoneAgain() { tzset(); }
  } zoneAgain;
  ScopedEnv env;
  env.Set("TZ", "UTC");
  tzset();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const OptionCase plain{"plain", false, false}, mean{"mean current", true, false},
      old{"old stamps", false, true}, oldMean{"old stamps, mean current", true, true};
  struct FileCase {
    std::string name;
    std::string path;
    std::vector<OptionCase> options;
  };
  // Each file is read only with the stamp option it was written for. The "old" digests equal the
  // "mixed" ones, since the stamp form must not show in any value or text.
  const FileCase files[] = {
      {"mixed", MixedFile(d, false), {plain, mean}},
      {"old", MixedFile(d, true), {old, oldMean}},
      {"blocks", BlockFile(d), {plain, mean}},
  };
  // Taken from the reader and exports before their speed work.
  const std::map<std::string, uint64_t> want = {
      {"blocks / mean current / GetResult", 0xf4b65daf68c2fdccull},
      {"blocks / mean current / GetResult cached", 0x372b8b590311a455ull},
      {"blocks / mean current / batches", 0x90b39dde2b14e681ull},
      {"blocks / mean current / columns", 0x975b4789165b5bcfull},
      {"blocks / mean current / export", 0x4a6d129011f445deull},
      {"blocks / mean current / res", 0xc49f7b9910934ba3ull},
      {"blocks / mean current / summary", 0xab61b665453d5459ull},
      {"blocks / plain / GetResult", 0xa13e1cc7738f814cull},
      {"blocks / plain / GetResult cached", 0x6e4a17f7799ddde5ull},
      {"blocks / plain / batches", 0xcc2e9567f418f2c2ull},
      {"blocks / plain / columns", 0x5bc2912d9d334c2aull},
      {"blocks / plain / export", 0x5d126fd8e49c4f81ull},
      {"blocks / plain / res", 0x4a241c688bec3d2dull},
      {"blocks / plain / summary", 0x5ee7560831a44643ull},
      {"mixed / mean current / GetResult", 0xfc6d00274d91b76cull},
      {"mixed / mean current / GetResult cached", 0x9caecd4b57b3196cull},
      {"mixed / mean current / batches", 0x111570ad94243d35ull},
      {"mixed / mean current / columns", 0x1c540ee77de7955dull},
      {"mixed / mean current / export", 0xdb8a1165f01a0064ull},
      {"mixed / mean current / res", 0xe9fbd743c635841dull},
      {"mixed / mean current / summary", 0xaa5c2e1f2a37fc5aull},
      {"mixed / plain / GetResult", 0x9c705b2b901934b4ull},
      {"mixed / plain / GetResult cached", 0x172b260c48cd956bull},
      {"mixed / plain / batches", 0xd5b267542afbbebfull},
      {"mixed / plain / columns", 0x506e8acfa58ce615ull},
      {"mixed / plain / export", 0x5e581bcdc41289c7ull},
      {"mixed / plain / res", 0xb7f4a2a1973d51c3ull},
      {"mixed / plain / summary", 0x529b4c5737a4919eull},
      {"old / old stamps / GetResult", 0x9c705b2b901934b4ull},
      {"old / old stamps / GetResult cached", 0x172b260c48cd956bull},
      {"old / old stamps / batches", 0xd5b267542afbbebfull},
      {"old / old stamps / columns", 0x506e8acfa58ce615ull},
      {"old / old stamps / export", 0x5e581bcdc41289c7ull},
      {"old / old stamps / res", 0xb7f4a2a1973d51c3ull},
      {"old / old stamps / summary", 0x529b4c5737a4919eull},
      {"old / old stamps, mean current / GetResult", 0xfc6d00274d91b76cull},
      {"old / old stamps, mean current / GetResult cached", 0x9caecd4b57b3196cull},
      {"old / old stamps, mean current / batches", 0x111570ad94243d35ull},
      {"old / old stamps, mean current / columns", 0x1c540ee77de7955dull},
      {"old / old stamps, mean current / export", 0xdb8a1165f01a0064ull},
      {"old / old stamps, mean current / res", 0xe9fbd743c635841dull},
      {"old / old stamps, mean current / summary", 0xaa5c2e1f2a37fc5aull},
  };
  std::map<std::string, uint64_t> got;
  for (const FileCase& fc : files)
    for (const OptionCase& oc : fc.options)
      for (const auto& [what, h] : Digests(d, fc.path, oc)) got[fc.name + " / " + oc.name + " / " + what] = h;
  // A mismatch or an unknown key prints the line as it would stand in the table, and the loop goes
  // on, so one run lists them all.
  for (const auto& [key, h] : got) {
    const auto it = want.find(key);
    EXPECT_TRUE(it != want.end() && it->second == h)
        << "      {\"" << key << "\", 0x" << std::hex << h << "ull},";
  }
  // Catches table entries that no case produced: 3 files x 2 option cases x 7 ways = 42.
  EXPECT_EQ(got.size(), want.size());
}
