// Data-file benchmarks: decoding a large .dat file result by result beside
// a raw read of the same file, decoding to .res, and random access to
// results with the cache on. The files are generated once per run in a
// temporary folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataFileCodes.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/ResultColumns.h"
#include "DatWriting.h"
#include "BigDat.h"
#include "ScratchMain.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "datafiles/DecodeData.h"

namespace {

using datbench::Generate;
using datbench::Generated;

const std::string& Folder() {
  static const std::string dir = datbench::ScratchFolder("bench");
  return dir;
}

const Generated& Big() {
  static Generated g = Generate(Folder() + "/big.dat", 200LL * 1024 * 1024);
  return g;
}
const Generated& Medium() {
  static Generated g = Generate(Folder() + "/medium.dat", 20LL * 1024 * 1024);
  return g;
}

void BM_RawRead(benchmark::State& state) {
  const Generated& g = Big();
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(g.path.c_str(), "rb");
    size_t n, sum = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) sum += n;
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * g.bytes);
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file read one 16-bit word at a time through the readers'
// buffer, as the decoder reads it, summing the words.
void BM_RawWordScan(benchmark::State& state) {
  const Generated& g = Big();
  for (auto _ : state) {
    datafiles::ChunkReader in;
    in.Open(g.path);
    uint16_t w;
    uint64_t sum = 0;
    while (in.Word(w)) sum += w;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * g.bytes);
}
BENCHMARK(BM_RawWordScan)->Unit(benchmark::kMillisecond);

void BM_DecodeAllResults(benchmark::State& state) {
  const Generated& g = Big();
  for (auto _ : state) {
    DataReaderClass r{datafiles::ProgramDataFileOptions()};
    r.Filename = g.path;
    if (!r.OpenFile()) state.SkipWithError("open failed");
    ResultClass o;
    int32_t n = 1;
    while (r.GetResult(o, n, true)) ++n;
    if (n - 1 != g.results) state.SkipWithError("result count differs");
    r.CloseFile();
  }
  state.SetItemsProcessed(state.iterations() * g.results);
  state.SetBytesProcessed(state.iterations() * g.bytes);
}
BENCHMARK(BM_DecodeAllResults)->Unit(benchmark::kMillisecond);

// Decodes the whole file once an iteration, `next` reading the next batch
// of at most `batch` results and answering how many it read.
template <typename Next>
void DecodeInBatches(benchmark::State& state, const Generated& g, int32_t batch, Next next) {
  for (auto _ : state) {
    DataReaderClass r{datafiles::ProgramDataFileOptions()};
    r.Filename = g.path;
    if (!r.OpenFile()) state.SkipWithError("open failed");
    int64_t n = 0;
    int32_t got;
    while ((got = next(r)) > 0) {
      n += got;
      if (got < batch) break;
    }
    if (n != g.results) state.SkipWithError("result count differs");
    r.CloseFile();
  }
  state.SetItemsProcessed(state.iterations() * g.results);
  state.SetBytesProcessed(state.iterations() * g.bytes);
}

// The same decoding a batch of results at a time, as decoding to .res
// reads a whole file.
void BM_DecodeAllResultsBatch(benchmark::State& state) {
  std::vector<DecodedResultType> batch(512);
  const int32_t size = static_cast<int32_t>(batch.size());
  DecodeInBatches(state, Big(), size, [&](DataReaderClass& r) {
    const int32_t got = r.DecodeNextResults(batch.data(), size);
    benchmark::DoNotOptimize(batch.data());
    return got;
  });
}
BENCHMARK(BM_DecodeAllResultsBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The columnar path over the whole file, chunk by chunk: what the graph
// loader, the CSV export and decoding to .res read.
void BM_DecodeAllColumns(benchmark::State& state) {
  const int32_t chunk = static_cast<int32_t>(state.range(0));
  ResultColumns cols;
  DecodeInBatches(state, Big(), chunk, [&](DataReaderClass& r) {
    const int32_t got = r.DecodeNextColumns(cols, chunk);
    benchmark::DoNotOptimize(cols.Charge().data());
    return got;
  });
}
BENCHMARK(BM_DecodeAllColumns)->Arg(1 << 12)->Arg(1 << 14)->Arg(1 << 16)->Unit(benchmark::kMillisecond)->UseRealTime();

// `cat file > /dev/null` of the same file, the system's own raw read.
void BM_Cat(benchmark::State& state) {
  const Generated& g = Big();
  const std::string cmd = "cat '" + g.path + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cat failed");
  }
  state.SetBytesProcessed(state.iterations() * g.bytes);
}
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeToRes(benchmark::State& state) {
  const Generated& g = Medium();
  for (auto _ : state) {
    if (DecodeDataFile(g.path, datafiles::ProgramDataFileOptions()) != 0) state.SkipWithError("decode failed");
  }
  state.SetItemsProcessed(state.iterations() * g.results);
  state.SetBytesProcessed(state.iterations() * g.bytes);
}
BENCHMARK(BM_DecodeToRes)->Unit(benchmark::kMillisecond);

void BM_RandomAccessCached(benchmark::State& state) {
  const Generated& g = Medium();
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options.Cache = true;
  r.Filename = g.path;
  r.OpenFile();
  ResultClass o;
  r.GetResult(o, static_cast<int32_t>(g.results), false);  // decodes and caches all
  std::mt19937 rng(1);
  std::uniform_int_distribution<int32_t> pick(1, static_cast<int32_t>(g.results));
  for (auto _ : state) benchmark::DoNotOptimize(r.GetResult(o, pick(rng), false));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomAccessCached);

void BM_RandomAccessRes(benchmark::State& state) {
  const Generated& g = Medium();
  DecodeDataFile(g.path, datafiles::ProgramDataFileOptions());
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options.Cache = false;
  r.Filename = DecodedFileName(g.path);
  r.OpenFile();
  ResultClass o;
  std::mt19937 rng(2);
  std::uniform_int_distribution<int32_t> pick(1, static_cast<int32_t>(g.results));
  for (auto _ : state) benchmark::DoNotOptimize(r.GetResult(o, pick(rng), false));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomAccessRes);

}  // namespace

int main(int argc, char** argv) { return datbench::RunThenRemoveScratch(argc, argv, Folder); }
