// Costs of the shared procedures that long loops call on every record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/ServiceSet.h"
#include "shared/DbgTrace.h"
#include "shared/Diagnostics.h"
#include "shared/FileHeads.h"
#include "shared/Pacing.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

// Between yields: one clock read and one comparison.
static void BM_SometimesDoEvents(benchmark::State& state) {
  for (auto _ : state) SometimesDoEvents();
}
BENCHMARK(BM_SometimesDoEvents);

static void BM_TrimStringOfAField(benchmark::State& state) {
  // Two leading blanks and 18 characters of text, padded to 256, leave 236 trailing blanks to
  // trim.
  std::string field = "  Galvora_Experiment";
  field.resize(256, ' ');
  for (auto _ : state) benchmark::DoNotOptimize(TrimString(field));
}
BENCHMARK(BM_TrimStringOfAField);

static void BM_SplitExportLine(benchmark::State& state) {
  // Sixteen fields of nine characters with 15 commas make a line of 159 characters; 256 fields
  // make 2559.
  std::vector<std::string> fields(static_cast<size_t>(state.range(0)), "12.345678");
  std::string line = Join(fields, ",");
  for (auto _ : state) benchmark::DoNotOptimize(Split(line, ","));
  // Counts fields rather than lines, so the rates of the two sizes can be compared.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplitExportLine)->Arg(16)->Arg(256);

static void BM_GetFileID(benchmark::State& state) {
  // mkstemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char name[] = "/tmp/galvora-bench-XXXXXX";
  int fd = ::mkstemp(name);
  std::string head = "Galvora_Data";
  head.resize(48, ' ');
  ssize_t wrote = ::write(fd, head.data(), head.size());
  ::close(fd);
  // After a skip the loop below runs no iterations, so a short or failed write is reported as an
  // error and not as a timing.
  if (wrote != 48) state.SkipWithError("cannot write the test file");
  for (auto _ : state) benchmark::DoNotOptimize(GetFileID(name));
  ::unlink(name);
}
BENCHMARK(BM_GetFileID);

// One trace line to the list and the log file (flushed per line).
static void BM_TraceLine(benchmark::State& state) {
  // Only the unique name is wanted here; the descriptor is closed at once because the trace opens
  // the file by name.
  char name[] = "/tmp/galvora-bench-log-XXXXXX";
  ::close(::mkstemp(name));
  bool windowLoaded = false;
  DebugTrace trace(windowLoaded, platform::CurrentServices());
  trace.Open(name);
  for (auto _ : state) DbgBox("Unit 3 channel 5 reading stream resumed");
  trace.Close();
  ::unlink(name);
}
BENCHMARK(BM_TraceLine);

static void BM_CreateRelativePath(benchmark::State& state) {
  // The provider stays set beyond this function, so it is cleared after the loop. The path
  // measured lies below the project folder.
  SetProjectFolderProvider([] { return std::string("/home/lab/Projects/Cell ageing 2026"); });
  for (auto _ : state)
    benchmark::DoNotOptimize(CreateRelativePath("/home/lab/Projects/Cell ageing 2026/Data/cell-017_cycle.dat"));
  SetProjectFolderProvider(nullptr);
}
BENCHMARK(BM_CreateRelativePath);
