// The try-out's second sample in its GPIB bench, started from its file as
// the program starts each point of its temperature sweep, with the real
// engine, the simulated unit and the stand-alone analyser on the simulated
// bus at the addresses the try-out's hardware list gives: the rest, the
// impedance sweep measured by the run's own sequencer, the charge and the
// last rest run to the end, and the data file and the impedance data file
// read back whole.
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "caltables/CaliFunc.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/FraReaderClass.h"
#include "platform/CurrentUi.h"
#include "fra/FraRunProgram.h"
#include "fra/FraFileNumbers.h"
#include "fra/FraSequencer.h"
#include "hardware/System.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "platform/Timer.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "run/Validation.h"
#include "run/frmExpRunning.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "sim/SimulatedGpibFra.h"
#include "tryout/TryOut.h"
#include "../fra/AnalyserCalibration.h"
#include "../fra/GpibRunWorld.h"
#include "../run/RunE2eFixture.h"
#include "session/SessionOptions.h"

namespace {

class TryOutSweepSample : public fratest::BusWorld, public runtest::RunE2e {
 protected:
  void SetUp() override {
    RunE2e::SetUp();
    fratest::PrepareGpibRun(*context);
    oldData = DataFolderPath();
    GraphOptions().ShowThirdGraph = true;  // the live impedance graph

    tryout::TryOutBench bench;
    bench.gpib = true;
    bench.chamber = "/dev/pts/77";  // not reached: the point is started on its own
    std::string error;
    ASSERT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()},
                                      dir / "try-out", tryout::SimulatedPorts{}, bench, &error)) << error;
    paths = tryout::PathsOf(dir / "try-out");
    DataFolderPath() = paths.dataFolder;
    ASSERT_TRUE(TheSystem().Load());
    // The program starts on the try-out's project: the samples' files are
    // named relative to its folder.
    ASSERT_TRUE(Project().Load(paths.project));
    const UnitClass& unit = TheSystem().UnitAt(0);
    const FraClass& analyser = TheSystem().FraAt(0);

    // The fixture's unit at the first unit's address, on the try-out's
    // cells, four hundred unit seconds a second; the analyser at its
    // address, wired to that unit's front end.
    bus->AddUnit(unit.CardNumber(), unit.GpibAddress(),
                 std::shared_ptr<gsim::SimulatedUnit>(std::shared_ptr<void>(), &sim));
    sim.Schedules().SetCell(0, gsim::SimCell::Shaped(tryout::kCellCapacity));
    sim.Schedules().SetTimeScale(400);
    gsim::SimulatedGpibFra::Config config;
    config.model = analyser.Model();
    config.calibration = fratest::DefaultUnitCalibration();
    config.now = [this] { return analyserClock.NowMs(); };
    auto fra = std::make_shared<gsim::SimulatedGpibFra>(config);
    bus->AddGpibFra(analyser.CardNumber(), analyser.GpibAddress(), fra);
    gsim::AttachFrontEnd(sim, fra);
  }
  void TearDown() override {
    RunE2e::TearDown();
    for (int n = 1; n < 64; ++n) fra::ProgramFraRunContext().files.CloseBinaryFile(static_cast<int16_t>(n));
    DataFolderPath() = oldData;
  }
  // Serves the engine's events and the program's timers until `done`.
  bool Serve(const std::function<bool()>& done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done()) {
      if (std::chrono::steady_clock::now() > bound) return false;
      platform::WaitDelay(100);
    }
    return true;
  }

  // The analyser measures on a clock of its own, fifty times as fast as
  // real time: its half-second integrations pass in milliseconds.
  platform::ScaledClock analyserClock{50};
  tryout::TryOutPaths paths;
  std::string oldData;
  fra::FraRunServices services{fra::ProgramFraRunContext()};
  app::ScopedService<run::RunFraService> useServices{&services};
};

TEST_F(TryOutSweepSample, RunsToItsEndWithItsDataFilesWhole) {
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, paths.sweepExperiment));
  ASSERT_TRUE(Serve([&] { return !Runs().SlotInUse(0); })) << "the run did not end";
  EXPECT_TRUE(sim.Schedules().Finished(1));

  // The data file is whole and holds the rest, the charge and the last
  // rest of channel 1, in order.
  EXPECT_TRUE(runtest::SummaryOf(paths.sweepDataFile).whole);
  DataReaderClass reader{datafiles::ProgramDataFileOptions()};
  reader.Filename = paths.sweepDataFile;
  ASSERT_TRUE(reader.OpenFile());
  std::vector<int> steps;
  ResultClass r;
  int results = 0;
  for (int32_t n = 1; reader.GetResult(r, n, true); ++n) {
    ++results;
    EXPECT_EQ(r.Channel, 1);
    if (steps.empty() || steps.back() != r.Step) steps.push_back(r.Step);
  }
  reader.CloseFile();
  EXPECT_GT(results, 20);
  std::vector<int> dc;
  for (int s : steps)
    if (s != 2) dc.push_back(s);
  EXPECT_EQ(dc, (std::vector<int>{1, 3, 4}));

  // The impedance data file holds the sweep's ten points, 1 kHz to 1 Hz,
  // and its end marker.
  EXPECT_EQ(runtest::Tail(paths.sweepFraFile, 4), "HTFN");
  FraReaderClass fraReader(platform::ui());
  fraReader.Filename = paths.sweepFraFile;
  ASSERT_TRUE(fraReader.OpenFile());
  std::vector<double> frequencies;
  for (int32_t n = 1;; ++n) {
    fraReader.Start = n;
    ResultClass point;
    if (!fraReader.GetResult(point)) break;
    EXPECT_EQ(point.Step, 2);
    frequencies.push_back(point.Frequency);
  }
  fraReader.CloseFile();
  ASSERT_EQ(frequencies.size(), 10u);
  EXPECT_NEAR(frequencies.front(), 1000, 1e-3);
  EXPECT_NEAR(frequencies.back(), 1, 1e-6);
}

}  // namespace

namespace {

// After the second sample, the first starts and runs to its end on the
// same analyser and unit, as a user who tries one after the other sees.
// What is tried here is the order: the engine's pauses that pace a real
// unit are quick (the test above keeps them at their length).
TEST_F(TryOutSweepSample, TheFirstSampleRunsAfterTheSecond) {
  context->clock = std::make_shared<testsupport::QuickPauseClock>();
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, paths.sweepExperiment));
  ASSERT_TRUE(Serve([&] { return !Runs().SlotInUse(0); })) << "the second sample did not end";
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, paths.experiment));
  ASSERT_TRUE(Serve([&] { return !Runs().SlotInUse(0); })) << "the first sample did not end";
  EXPECT_TRUE(runtest::SummaryOf(paths.dataFile).whole);
  EXPECT_TRUE(sim.Schedules().Finished(1));
  EXPECT_TRUE(sim.Schedules().Finished(2));
}

}  // namespace
