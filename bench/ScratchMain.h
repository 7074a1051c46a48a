#pragma once
// The main of a benchmark that generates its files in a scratch folder of
// its own: runs the benchmarks the command line names, then removes the
// folder with all it holds.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

namespace datbench {

inline int RunThenRemoveScratch(int argc, char** argv, const std::string& (*folder)()) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder());
  return 0;
}

}  // namespace datbench
