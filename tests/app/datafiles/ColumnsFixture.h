#pragma once
// What the columnar decoding tests share: the results a reader gives,
// gathered field by field, and the files they are decoded from.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/DataReaderDecode.h"
#include "datafiles/DecodeData.h"
#include "datafiles/ResultColumns.h"
#include "session/SessionBoosters.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace columnstest {

using dftest::DatBuilder;
using testsupport::TempDir;

struct Row {
  int32_t number = 0;  // result number in the file
  std::array<uint8_t, DecodedResultType::kSize> bytes{};
  int16_t voltageRange = 0, currentRange = 0;
  double seconds = 0;
  bool behindFault = false;  // GetResult failed once before giving it
};

inline std::array<uint8_t, DecodedResultType::kSize> Bytes(const DecodedResultType& d) {
  std::array<uint8_t, DecodedResultType::kSize> b{};
  d.Encode(b.data());
  return b;
}

inline datafiles::DataFileOptions Plain() {
  datafiles::DataFileOptions o = datafiles::ProgramDataFileOptions();
  o.Cache = false;
  o.CorruptWarning = true;
  return o;
}

// Plain, without the damage warning, with or without the mean current.
inline datafiles::DataFileOptions Quiet(bool average) {
  datafiles::DataFileOptions o = Plain();
  o.CorruptWarning = false;
  o.AverageFilter = average;
  return o;
}

// Every result by GetResult without the cache; a call that fails is asked
// once more, which decodes on behind the fault, as a caller would.
inline std::vector<Row> ByGetResult(const std::string& path, datafiles::DataFileOptions opt) {
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options = opt;
  r.Filename = path;
  if (!r.OpenFile()) return {};
  std::vector<Row> v;
  ResultClass o;
  for (int32_t n = 1;; ++n) {
    const bool first = r.GetResult(o, n, true);
    if (!first && !r.GetResult(o, n, true)) break;
    Row row;
    row.behindFault = !first;
    row.number = n;
    row.bytes = Bytes(DecodedResultType::From(o));
    row.voltageRange = o.VoltageRange7350;
    row.currentRange = o.CurrentRange7350;
    v.push_back(row);
  }
  return v;
}

// Every result an open reader's columns give from where it stands, a
// chunk at a time, as ByColumns below gathers them.
inline std::vector<Row> ColumnsOf(DataReaderClass& r, int32_t chunk, const ResultSelection& sel,
                           std::vector<ResultRun>* runs) {
  std::vector<Row> v;
  ResultColumns cols;
  int32_t lastGot = chunk;
  for (;;) {
    const int32_t got = r.DecodeNextColumns(cols, chunk, sel);
    EXPECT_LE(cols.Rows(), got);
    if (runs)
      for (ResultRun run : cols.ChannelRuns()) {
        run.Begin += static_cast<int32_t>(v.size());
        runs->push_back(run);
      }
    int32_t i = 0;
    cols.ForEachRecord([&](const DecodedResultType& d, const ResultRun& run) {
      Row row;
      const int32_t inRun = i - run.Begin;
      row.number = run.FirstResult + inRun;
      row.bytes = Bytes(d);
      row.voltageRange = run.VoltageRange7350;
      row.currentRange = run.CurrentRange7350;
      row.seconds = cols.Seconds()[static_cast<size_t>(i)];
      // The seconds column is the result's whole seconds plus its fraction.
      EXPECT_EQ(row.seconds, std::round((d.DateTime - r.ExperimentStartDate) * 86400.0) + d.FractionOfSecond);
      v.push_back(row);
      ++i;
    });
    if (got == 0 && lastGot < chunk) break;
    lastGot = got;
  }
  return v;
}

// Every result the columns give, a chunk at a time; a short chunk is
// followed by one more call, which decodes on behind a fault.
// threads > 0 decodes on that many threads (1: the single-threaded path)
// every call, however few results it asks for; runs gets each chunk's runs,
// their first rows counted from the file's first row.
inline std::vector<Row> ByColumns(const std::string& path, datafiles::DataFileOptions opt, int32_t chunk,
                           const ResultSelection& sel = ResultSelection(), int32_t* decoded = nullptr,
                           int threads = 0, std::vector<ResultRun>* runs = nullptr,
                           const std::vector<int64_t>& regionStarts = {}, int32_t window = 0) {
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options = opt;
  r.Filename = path;
  if (window > 0) r.WindowResults = window;
  if (threads > 0) {
    r.DecodeThreads = threads;
    r.ThreadChoice = datafiles::EveryThreadOffered;
    r.ParallelFromResults = 1;
  }
  r.RegionStartsAt = regionStarts;
  if (!r.OpenFile()) return {};
  std::vector<Row> v = ColumnsOf(r, chunk, sel, runs);
  if (decoded) *decoded = r.ResultsDecoded();
  return v;
}

inline void ExpectSame(const std::vector<Row>& got, const std::vector<Row>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].number, want[k].number) << what << " row " << k;
    ASSERT_EQ(got[k].bytes, want[k].bytes) << what << " result " << want[k].number;
    ASSERT_EQ(got[k].voltageRange, want[k].voltageRange) << what << " result " << want[k].number;
    ASSERT_EQ(got[k].currentRange, want[k].currentRange) << what << " result " << want[k].number;
  }
}

// The mixed run of the data file tests, in the folder.
inline std::string MixedRun(const TempDir& d) { return d.Write("mixed.dat", dftest::MixedRunBytes({})); }

// Plain readings of 12 units x 8 channels in blocks, as a long run writes
// them: nearly every result through the fast path.
inline std::string BlockRun(const TempDir& d, int rounds) {
  DatBuilder b;
  int counts = 0;
  for (int round = 0; round < rounds; ++round)
    for (int u = 0; u < 12; ++u)
      for (int c = 0; c < 8; ++c) {
        b.Chan(u, c);
        if (round == 0) b.H(0x15, 4 + (u + c) % 5).H(0x10, 1).H(0x11, -2);
        if (round % 7 == 6) b.H(0x23, 2 + round % 30);
        for (int k = 0; k < 5; ++k) b.Reading(8000 + (round + k) % 4000, -2000 + (round * 7 + k) % 4000, true);
        counts += 5;
      }
  b.End();
  return d.Write("blocks.dat", b.Finish(dftest::Summary({{0, 0, counts}})));
}

// A decoding that leaves charge out gives no charge: the record's last 4
// bytes are left out of the comparison.
inline std::vector<Row> WithoutChargeUnlessAsked(std::vector<Row> rows, const ResultSelection& sel) {
  if (!sel.Charge)
    for (Row& row : rows) std::fill(row.bytes.end() - 4, row.bytes.end(), uint8_t{0});
  return rows;
}

// What a threaded decoding's regions meet, on request: several units, a
// channel's run going on across headers that choose it again, rate and
// step changes, its clock moved by a header, step-start stamps, and a
// damaged tail (an escape as a current word, a doubled escape, a unit
// beyond the last, stray words).
struct RegionForm {
  const char* name;
  int units = 12, channels = 8, rounds = 30;
  int readings = 5;          // per block; more makes long runs
  bool chooseAgain = false;  // the channel's headers again inside its run
  bool stamps = false;
  bool clockHeaders = false;
  bool damagedTail = false;
  int voltage = 8000;  // the first reading's voltage word
};

inline std::string RegionRun(const TempDir& d, const RegionForm& f) {
  DatBuilder b;
  int counts = 0;
  for (int round = 0; round < f.rounds; ++round)
    for (int u = 0; u < f.units; ++u)
      for (int c = 0; c < f.channels; ++c) {
        b.Chan(u, c);
        if (round == 0) b.H(0x15, 4 + (u + c) % 5).H(0x10, 1 + c % 2).H(0x11, -2).H(0x1A, u % 3).H(0x1B, 1);
        if (round % 11 == 5) b.H(0x23, 2 + round % 40);
        if (round % 13 == 7 && c == 1) b.H(0x15, 3 + round % 4);
        if (f.stamps && round % 17 == 3) b.Stamp(8, 20.0f * static_cast<float>(round));
        if (f.clockHeaders && round % 19 == 2) b.H(0x26, 0);
        const int n = f.readings + (round * 7 + u) % (f.readings + 1);
        for (int k = 0; k < n; ++k) {
          b.Reading(f.voltage + (round * 3 + k) % 4000, -2000 + (round * 7 + k) % 4000, k % 3 != 1);
          if (f.chooseAgain && k % 9 == 8) b.Chan(u, c);
        }
        counts += n;
      }
  if (f.damagedTail) {
    b.Chan(0, 1).Reading(100, 200, true).W(300).W(0x8000);
    b.W(0x8000).W(0x8000).H(0x30, 0).Reading(5, 6);
    uint32_t x = 12345;
    for (int k = 0; k < 3000; ++k) {
      x = x * 1103515245u + 12345u;
      b.W(static_cast<int>((x >> 8) & 0xFFFF) - 0x8000);
    }
    b.H(0xFF, 12).Reading(7, 7, true);
  }
  b.End();
  return d.Write(std::string(f.name) + ".dat", b.Finish(dftest::Summary({{0, 0, counts}})));
}

// Two runs laid out alike, the second's voltages not the first's.
inline std::pair<std::string, std::string> AlikeRuns(const TempDir& d) {
  RegionForm second{"second"};
  second.voltage = 9000;
  return {RegionRun(d, {"first"}), RegionRun(d, second)};
}

// Three channels in blocks of readings before and after a middle that
// middle writes; it notes the file positions regions are to begin at.
inline std::string EdgeRun(const TempDir& d, const std::string& name,
                    const std::function<void(DatBuilder&, std::vector<int64_t>&)>& middle,
                    std::vector<int64_t>& edges) {
  DatBuilder b;
  auto blocks = [&](int from, int rounds) {
    for (int round = from; round < from + rounds; ++round)
      for (int c = 0; c < 3; ++c) {
        b.Chan(0, c);
        if (round == 0) b.H(0x15, 4 + c).H(0x10, 1).H(0x11, -2).H(0x23, 1);
        for (int k = 0; k < 6; ++k) b.Reading(8000 + round * 5 + k, -2000 + round * 3 - k * 7, true);
      }
  };
  blocks(0, 30);
  middle(b, edges);
  blocks(30, 30);
  b.End();
  return d.Write(name + ".dat", b.Finish(dftest::Summary({{0, 0, 540}, {0, 1, 540}, {0, 2, 540}})));
}

// The middles of EdgeRun that put region edges inside a run, beside a
// step change and in a damaged stretch (the last).
using EdgeMiddle = std::function<void(DatBuilder&, std::vector<int64_t>&)>;
inline std::vector<std::pair<const char*, EdgeMiddle>> EdgeCases() {
  auto readings = [](DatBuilder& b, int n, int v) {
    for (int k = 0; k < n; ++k) b.Reading(v + k, 300 - 11 * k, k % 4 != 3);
  };
  return {
      {"inside a run",
       [readings](DatBuilder& b, std::vector<int64_t>& e) {
         b.Chan(0, 1);
         readings(b, 9, 100);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 1);
         readings(b, 9, 200);
         e.push_back(static_cast<int64_t>(b.Pos()) + 2);  // moved on to the next header
         readings(b, 3, 250);
         b.H(0xFE, 1);
         readings(b, 9, 300);
       }},
      {"beside a step change",
       [readings](DatBuilder& b, std::vector<int64_t>& e) {
         b.Chan(0, 2);
         readings(b, 7, 100);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 2).H(0x23, 7);
         readings(b, 7, 200);
         b.H(0x23, 8);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 2);
         readings(b, 7, 300);
         b.H(0x23, 9);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.H(0xFE, 0);
         readings(b, 7, 400);
       }},
      {"in a damaged stretch",
       [readings](DatBuilder& b, std::vector<int64_t>& e) {
         // A stray word: the words that follow are paired the other way
         // round up to the next edge, which is not where that pairing ends.
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 1).W(77);
         for (int k = 0; k < 6; ++k) b.Reading(500 + k, 600 - k);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 2);
         readings(b, 5, 100);
         b.W(0x8000);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.W(0x8000).H(0xFE, 1);
         readings(b, 5, 200);
         b.Reading(7, 0x8000).W(77);
         e.push_back(static_cast<int64_t>(b.Pos()));
         uint32_t x = 4321;
         for (int k = 0; k < 400; ++k) {
           x = x * 1103515245u + 12345u;
           if (k % 50 == 20) {
             e.push_back(static_cast<int64_t>(b.Pos()));
             b.H(0xFE, k % 3);
           }
           b.W(static_cast<int>((x >> 8) & 0xFFFF) - 0x8000);
         }
         b.Chan(0, 0);
         readings(b, 5, 300);
       }},
  };
}

// The selections the threaded decodings are held to: every result; one
// channel without charge; two steps.
inline std::vector<std::pair<const char*, ResultSelection>> ThreadedSelections() {
  ResultSelection oneWithoutCharge = ResultSelection::OneChannel(2, 3);
  oneWithoutCharge.Charge = false;
  ResultSelection steps;
  steps.Steps.reset();
  steps.Steps.set(7);
  steps.Steps.set(13);
  return {{"all", ResultSelection()}, {"unit 2 channel 3 without charge", oneWithoutCharge}, {"steps 7 and 13", steps}};
}

}  // namespace columnstest
