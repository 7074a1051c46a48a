// Experiment files (about 225 KB) and a project of 1000 member files:
// load and save times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/CurrentUi.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "shared/FileIds.h"
#include "support/TempDir.h"

namespace {

// Each unit slot gets an id and name made from its own index, from "U0" and "Rack 0" upwards, so
// the saved file carries different text for every slot.
void FillExperiment(ExperimentClass& e) {
  e.SetFileId(kIdExperiment);
  e.SetVersion(kVerExperiment);
  e.SetExtraBytes("");
  for (int i = 0; i < ExperimentClass::kUnitSlots; ++i) {
    e.UnitAt(i).SetUniqueId("U" + std::to_string(i));
    e.UnitAt(i).SetName("Rack " + std::to_string(i));
  }
  e.SetNumTemperaturePoints(100);
  // The index picks the point that the next SetTemperaturePoint writes, so the two calls stay
  // paired. The values run from 250 at index 0 to 349 at index 99, filling the 100 points
  // announced above.
  for (int16_t i = 0; i < 100; ++i) {
    e.SetTemperaturePointIndex(i);
    e.SetTemperaturePoint(250.0f + i);
  }
}

void BM_ExperimentSave(benchmark::State& state) {
  testsupport::TempDir dir;
  ExperimentClass e;
  FillExperiment(e);
  const std::string path = dir / "bench.exp";
  // The path never changes, so from the second iteration on the save meets the file left by the
  // one before.
  for (auto _ : state) benchmark::DoNotOptimize(e.Save(platform::ui(), path));
}
BENCHMARK(BM_ExperimentSave)->Unit(benchmark::kMillisecond);

void BM_ExperimentLoad(benchmark::State& state) {
  testsupport::TempDir dir;
  ExperimentClass src;
  FillExperiment(src);
  const std::string path = dir / "bench.exp";
  src.Save(platform::ui(), path);
  // One object takes all the loads, so from the second iteration on it already holds the values of
  // the load before. Its construction stays outside the timing.
  ExperimentClass e;
  for (auto _ : state) benchmark::DoNotOptimize(e.Load(platform::ui(), path));
}
BENCHMARK(BM_ExperimentLoad)->Unit(benchmark::kMillisecond);

// A project in its own folder with 1000 existing member files, spread
// over the six lists, half of them under an experiment.
struct BigProject {
  // Must stay declared before gvp, whose initialiser uses it: members are initialised in the order
  // of declaration.
  testsupport::TempDir dir;
  std::string gvp = dir / "big.gvp";
  BigProject() {
    const char* ids[] = {kIdSchedule, kIdExperiment, kIdData, kIdGraph, kIdReport, "123"};
    ProjectClass& p = Project();
    // Project() is shared by the whole program, so entries left by an earlier benchmark are
    // dropped before the new ones are added.
    p = ProjectClass();
    p.CreateDefault(dir.Path());
    std::string parent = dir.Write("E0.exp", "Galvora_Experiment");
    p.AddFile(parent, "", false, false, kIdExperiment);
    // Starts at 1 because E0.exp is already the first of the 1000 entries.
    for (int i = 1; i < 1000; ++i) {
      std::string f = dir.Write("m" + std::to_string(i) + ".dat", "x");
      // Six is even, so i and i % 6 are odd together: the experiment, graph and "123" entries go
      // under the parent, while the schedule, data and report entries get none. For example i = 9
      // gives ids[3], a graph under E0.exp.
      p.AddFile(f, i % 2 ? parent : "", false, false, ids[i % 6]);
    }
    // Saved once and read back, the entries take their project-relative form.
    p.SetLastSaveLocation(gvp);
    p.Save(gvp);
    p.Load(gvp);
  }
};

void BM_ProjectSave1000(benchmark::State& state) {
  BigProject big;
  for (auto _ : state) benchmark::DoNotOptimize(Project().Save(big.gvp));
}
BENCHMARK(BM_ProjectSave1000)->Unit(benchmark::kMillisecond);

void BM_ProjectLoad1000(benchmark::State& state) {
  BigProject big;
  for (auto _ : state) benchmark::DoNotOptimize(Project().Load(big.gvp));
}
BENCHMARK(BM_ProjectLoad1000)->Unit(benchmark::kMillisecond);

}  // namespace
