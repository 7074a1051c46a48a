// A 100-step schedule (about 860 KB): load, save and copy. A save writes
// its records straight into the temporary file; most of its wall time is
// the flush to disk of the atomic save (the temporary file is synced before
// it replaces the old one), which its CPU time leaves out.
#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/CurrentUi.h"
#include "schedule/Schedule.h"
#include "shared/FileIds.h"

namespace {

ScheduleClass FullSchedule() {
  ScheduleClass s;
  s.FileId(kIdSchedule);
  s.version(kVerSchedule);
  s.Comment("benchmark");
  for (int i = 0; i < ScheduleClass::kMaxSteps; ++i) {
    s.InsertStep(i);
    StepClass& st = s.StepAt(i);
    st.Name("Step " + std::to_string(i));
    ApplyNewImpedanceStepDefaults(st, false, i == 0);
  }
  return s;
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("galvora-bench-") + name)).string();
}

void BM_SaveSchedule(benchmark::State& state) {
  ScheduleClass s = FullSchedule();
  const std::string path = TempPath("save.tsc");
  for (auto _ : state) {
    if (!s.Save(platform::ui(), path)) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveSchedule)->Unit(benchmark::kMillisecond);

void BM_LoadSchedule(benchmark::State& state) {
  ScheduleClass s = FullSchedule();
  const std::string path = TempPath("load.tsc");
  s.Save(platform::ui(), path);
  ScheduleClass target;
  for (auto _ : state) {
    if (!target.Load(platform::ui(), path)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadSchedule)->Unit(benchmark::kMillisecond);

void BM_CopySchedule(benchmark::State& state) {
  ScheduleClass src = FullSchedule();
  ScheduleClass dst;
  for (auto _ : state) {
    dst.Copy(src);
    benchmark::DoNotOptimize(dst.StepCount);
  }
}
BENCHMARK(BM_CopySchedule)->Unit(benchmark::kMicrosecond);

}  // namespace
