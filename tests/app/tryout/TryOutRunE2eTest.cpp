// The try-out's sample experiment, prepared for simulated units on
// 127.0.0.1 and started from its file as the program starts it (run slot,
// checks against the try-out's hardware list, engine map, transmission and
// trigger), runs to completion: its .dat file opens and carries the charge,
// the rest and the discharge in order on both channels.
#include <gtest/gtest.h>

#include <vector>

#include "datafiles/DataReaderClass.h"
#include "run/RunCreator.h"
#include "shared/GnrlFunc.h"
#include "shared/PowerBoosterTable.h"
#include "shared/RunningExperiments.h"
#include "tryout/TryOut.h"
#include "../link_e2e/EngineE2e.h"

namespace {

class TryOutRun : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    ASSERT_TRUE(second.Start());
    LoadBoosterList();
    Options.ShowNewGraph = false;
    Options.AutoArrange = false;
    Options.PromptForGraphSetup = false;
    oldData = DataFolderPath;
    // 400 unit seconds a second: the sample takes about 20 s.
    sim.Schedules().SetTimeScale(400);
  }
  void TearDown() override {
    Runs().RemoveAll();
    DataFolderPath = oldData;
    EngineE2e::TearDown();
  }
  gsim::SimulatedUnit second;
  std::string oldData;
};

TEST_F(TryOutRun, TheSampleExperimentRunsToCompletionOnTheSimulatedUnits) {
  tryout::SimulatedPorts ports;
  ports.units = {sim.Port(), second.Port()};
  std::string error;
  ASSERT_TRUE(tryout::PrepareTryOut(dir / "try-out", ports, &error)) << error;
  const tryout::TryOutPaths p = tryout::PathsOf(dir / "try-out");
  DataFolderPath = p.dataFolder;
  ASSERT_TRUE(TheSystem().Load());

  const bool started = run::StartRunInSlot(0, p.experiment);
  if (!started)
    for (const auto& f : sim.FrameLog()) ADD_FAILURE() << "sent to the unit: " << f.payload;
  ASSERT_TRUE(started);
  ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 120000)) << "the run did not end";
  EXPECT_TRUE(sim.Schedules().Finished(1));
  EXPECT_TRUE(sim.Schedules().Finished(2));

  DataReaderClass reader;
  reader.Filename = p.dataFile;
  ASSERT_TRUE(reader.OpenFile());
  std::vector<int> steps[2];
  ResultClass r;
  for (int32_t n = 1; reader.GetResult(r, n, true); ++n) {
    ASSERT_TRUE(r.Channel == 1 || r.Channel == 2) << r.Channel;
    std::vector<int>& s = steps[r.Channel - 1];
    if (s.empty() || s.back() != r.Step) s.push_back(r.Step);
  }
  reader.CloseFile();
  for (const auto& s : steps) EXPECT_EQ(s, (std::vector<int>{1, 2, 3}));
}

}  // namespace
