// One NewReadings event of 12 units x 8 channels (eight readings a
// channel) carried into the channel model, the runs and a 96-row status
// grid refresh: the model's rows alone, and the grid window drawing them
// (offscreen). The fastest readings interval is 200 ms.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/ChannelModelEvents.h"
#include "link/EngineEvents.h"
#include "link/HostEventHandlers.h"
#include "contexts/ProgramLinkContext.h"
#include "link/StatusGridModel.h"
#include "link/frmOverAll.h"
#include "schedule/Schedule.h"
#include "session/SessionRuns.h"
#include "shared/Format.h"
#include "session/SessionDiagnostics.h"
#include "shared/RunningExperiments.h"
#include "session/SessionServices.h"
#include "platform/Clock.h"

namespace {

// Builds a two-row array with one column per reading: row 0 holds the packed address of the
// reading, row 1 its value.
gctl::Variant FullEvent() {
  const uint32_t n = 12 * 8 * 8;
  gctl::Variant v = gctl::Variant::MakeArray({{0, 2}, {0, n}});
  // i is the column and runs on across all three loops. Unit 3, channel 5, reading 2 lands in
  // column 3 * 64 + 5 * 8 + 2 = 234 with address 0x02030502 and value 3.6 + 0.234 = 3.834. Reading
  // 6 of each channel carries 298.15 instead.
  int32_t i = 0;
  for (int u = 0; u < 12; ++u)
    for (int c = 0; c < 8; ++c)
      for (int r = 0; r < 8; ++r, ++i) {
        *v.At({0, i}) = gctl::Variant::I4(2 << 24 | u << 16 | c << 8 | r);
        *v.At({1, i}) = gctl::Variant::R8(r == 6 ? 298.15 : 3.6 + 0.001 * i);
      }
  return v;
}

// Every channel of 12 named units running a step of a run in slot 0.
void RunningSystem() {
  ResetTheSystem();
  for (int u = 0; u < 12; ++u) {
    UnitClass& unit = TheSystem().UnitAt(u);
    unit.SetName("Norvane 7350E");
    unit.SetUniqueId("btu" + std::to_string(u + 1));
    for (int c = 0; c < 8; ++c) {
      MainChannelClass& ch = unit.MainChannelAt(c);
      ch.SetStatus(2);
      ch.SetExpFilename("/data/cell.exp");
      ch.Schedule().StepAt(0).StepType = 1;
      ch.Schedule().StepAt(0).Duration = 3600;
      ch.Schedule().StepAt(0).Name("Charge at C/2");
      // Taken from the same clock that ModelGrid passes to its refresh, so the two times can be
      // compared.
      ch.SetCurrentStepStartTime(OleNow(platform::clock()));
    }
  }
}

// A run that does no work of its own: a refresh only bumps a counter, which keeps experiment
// handling out of the measured time.
struct NullRun : RunningExperiment {
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return {}; }
  std::string DataFile() const override { return {}; }
  void RefreshExperiment() override { ++refreshes; }
  int refreshes = 0;
};

// Serves the grid without a window, so a refresh costs only the model's rows.
struct ModelGrid : app::StatusGridService {
  bool Loaded() const override { return true; }
  void RefreshGrid() override { model.RefreshGrid(OleNow(platform::clock())); }
  statusgrid::StatusGridModel model{ProgramLinkContext()};
};

// Shared by both benchmarks; Grid must offer DrawGrid and convert to a StatusGridService pointer.
// The run, the grid service and the first draw are in place before the event objects are built, so
// the loop times event handling alone.
template <class Grid>
void RunEvents(benchmark::State& state, Grid& grid) {
  RunningSystem();
  // The runs outlive a single call, so slot 0 is emptied before a new run is installed.
  Runs().RemoveAll();
  Runs().Install(0, std::make_unique<NullRun>());
  app::ScopedService<app::StatusGridService> use(&grid);
  grid.DrawGrid();
  EngineEventDispatcher events;
  // The model and the handlers are both given the dispatcher. Declaring it first means it is
  // destroyed after them.
  ChannelModelEvents model(events, ProgramLinkContext());
  HostEventHandlers handlers(events, model, ProgramLinkContext(), nullptr);
  const gctl::Variant event = FullEvent();
  // The time of one iteration is the time of one event.
  for (auto _ : state) events.NewReadings(event);
  Runs().RemoveAll();
}

void BM_NewReadingsAndGridModel(benchmark::State& state) {
  ModelGrid grid;
  RunEvents(state, grid);
}
BENCHMARK(BM_NewReadingsAndGridModel)->Unit(benchmark::kMillisecond);

void BM_NewReadingsAndGridWindow(benchmark::State& state) {
  // The units are filled in before the window is built, although RunEvents fills them again.
  RunningSystem();
  frmOverAll window(ProgramLinkContext());
  window.resize(1200, 800);
  window.show();
  // Handles the pending show and paint events now, so they don't fall into the timed loop.
  QApplication::processEvents();
  RunEvents(state, window);
}
BENCHMARK(BM_NewReadingsAndGridWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this variable when the application object is constructed, so it has to be set first.
  // With it the window benchmark runs without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  DebugWindowLoaded() = false;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
