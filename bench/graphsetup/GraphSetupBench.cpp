// Indexing a large DC data file and a large impedance file for the graph
// set-up dialog's source lists. The files are generated once per run in a
// temporary folder.
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "graphsetup/DataFileIndex.h"
#include "DatWriting.h"
#include "ScratchMain.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"

namespace {

// The static makes the folder on the first call and returns the same path afterwards, so both
// generated files and the clean-up started from main agree on one place.
const std::string& Folder() {
  static const std::string dir = datbench::ScratchFolder("gsbench");
  return dir;
}

// 200 MB of readings for 12 units x 8 channels behind a raw header, then a
// summary with 500 step records per channel.
const std::string& BigDat() {
  // The lambda runs on the first call only. The benchmark library may enter a benchmark function
  // several times while it settles the iteration count, and the static keeps those entries from
  // writing the file again.
  static std::string path = [] {
    std::string p = Folder() + "/big.dat";
    binio::BinFile f(p, binio::BinFile::Mode::Write);
    datbench::WriteRawHeader(f);
    std::vector<uint8_t> block(1 << 20);
    // Eight divides 1 << 20 exactly, so the block holds 131072 whole readings and can be written
    // back to back without splitting one.
    for (size_t i = 0; i + 8 <= block.size(); i += 8) {
      const uint8_t reading[8] = {0x40, 0x1F, 0x10, 0x00, 0x00, 0x80, 0x00, 0x30};
      std::copy(reading, reading + 8, block.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (int mb = 0; mb < 200; ++mb) f.Write(block.data(), block.size());
    SummaryArrayType s;
    for (int u = 0; u < 12; ++u) {
      s.UnitPresent[u] = 1;
      for (int c = 0; c < 8; ++c) {
        s.FinishTime[u][c] = 1700000000 + 86400;
        s.ResultCount[u][c] = 100000;
        // The first and third fields count like digits: k = 123 gives 4 and 13, and the last field
        // gives 1. The third field therefore runs from 1 to 50, each value shared by ten records.
        for (int k = 0; k < 500; ++k)
          s.StepList[u][c].Steps.push_back({k % 10 + 1, 116, k / 10 + 1, 1700000000 + k, 0, 6, k % 3 + 1});
      }
    }
    s.Tag = kSummaryTag;
    WriteDataFileSummary(f, s);
    // Closed before the path is handed out, so the indexing and the later file_size call see the
    // complete file.
    f.Close();
    return p;
  }();
  return path;
}

// An impedance file of version 5 with 100 000 results over 12 units.
const std::string& BigFra() {
  static std::string path = [] {
    std::string p = Folder() + "/big.fra";
    // The whole file is built in memory and written with one call at the end.
    binio::BinWriter w;
    w.WriteText("Galvora_Fra", 32);
    w.WriteText("5", 16);
    w.WriteDate(45000.0);
    w.WriteText("Exp1", 32);
    w.WriteText("", 32);
    std::vector<uint8_t> maps(576, 0);
    w.WriteBytes(maps.data(), maps.size());
    for (int i = 0; i < 100000; ++i) {
      // One day is 1.0, so dividing by 86400 puts the results one second apart.
      w.WriteDate(45000.0 + i / 86400.0);
      w.WriteI16(static_cast<int16_t>(i % 50 + 1));
      // This field and the next step through 12 x 8 = 96 pairs before repeating: i = 95 gives 11
      // and 7, i = 96 gives 0 and 0.
      w.WriteI16(static_cast<int16_t>(i % 12));
      w.WriteI16(static_cast<int16_t>(i / 12 % 8));
      // Changes every 1000 results and wraps after 5000, just as the next field goes up. For i =
      // 7000 the three fields are 3, 2 and 1.
      w.WriteI16(static_cast<int16_t>(i / 1000 % 5 + 1));
      w.WriteI32(i / 5000 + 1);
      w.WriteI32(i / 20000 + 1);
      std::vector<uint8_t> rest(80 - 22, 0);
      w.WriteBytes(rest.data(), rest.size());
    }
    w.WriteBytes("HTFN", 4);
    binio::BinFile f(p, binio::BinFile::Mode::Write);
    f.Write(w.Bytes().data(), w.Size());
    f.Close();
    return p;
  }();
  return path;
}

void BM_IndexDat200MB(benchmark::State& state) {
  const std::string& path = BigDat();
  for (auto _ : state) {
    // A fresh index in each pass, so every iteration pays for the full indexing.
    graphsetup::DcFileIndex idx;
    if (graphsetup::IndexDcFile(path, idx) != graphsetup::IndexResult::Indexed) state.SkipWithError("not indexed");
    auto units = graphsetup::DcUnits(idx);
    // Each list narrows the next, from unit to channel to steps. front() needs a non-empty list,
    // which the 12 units and 8 channels of the generated file provide.
    auto channels = graphsetup::DcChannels(idx, units.front());
    auto steps = graphsetup::DcSteps(idx, units.front(), channels.front().data);
    benchmark::DoNotOptimize(steps);
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_IndexDat200MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IndexFra100k(benchmark::State& state) {
  const std::string& path = BigFra();
  for (auto _ : state) {
    graphsetup::FraFileIndex idx;
    if (graphsetup::IndexFraFile(path, idx) != graphsetup::IndexResult::Indexed) state.SkipWithError("not indexed");
    auto units = graphsetup::FraUnits(idx);
    auto channels = graphsetup::FraChannels(idx);
    benchmark::DoNotOptimize(units);
    benchmark::DoNotOptimize(channels);
  }
  // Must be kept equal to the number of results BigFra writes.
  state.counters["records"] = 100000;
}
BENCHMARK(BM_IndexFra100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return datbench::RunThenRemoveScratch(argc, argv, Folder); }
