// The try-out's sample experiment, prepared for simulated units on
// 127.0.0.1 and started from its file as the program starts it (run slot,
// checks against the try-out's hardware list, engine map, transmission and
// trigger), runs to completion: its .dat file opens and carries the charge,
// the rest and the discharge in order on both channels. Run at the
// try-out's own time scale, the data file information and the results
// table show each step starting at the same time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "graph/GraphServices.h"
#include "hardware/System.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "run/RunSeams.h"
#include "schedule/Schedule.h"
#include "session/SessionRuns.h"
#include "shared/FileOptions.h"
#include "shared/GraphOptions.h"
#include "session/SessionBoosters.h"
#include "shared/RunningExperiments.h"
#include "support/StandInServices.h"
#include "tryout/TryOut.h"
#include "shared/Resources.h"
#include "shared/ViewOptions.h"
#include "viewers/DataInfo.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/ServiceSet.h"
#include "viewers/ResultsTable.h"
#include "../link_e2e/EngineE2e.h"
#include "session/SessionOptions.h"

namespace {

class TryOutRun : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    ASSERT_TRUE(second.Start());
    LoadBoosterList();
    GraphOptions().ShowNewGraph = false;
    GraphOptions().AutoArrange = false;
    GraphOptions().PromptForGraphSetup = false;
    oldData = DataFolderPath();
    oldCsvTime = FileOptions().CsvTime;
    // The try-out's cells; 400 unit seconds a second: the sample takes
    // under a second.
    gsim::SimCell cell;
    cell.capacity = tryout::kCellCapacity;
    sim.Schedules().SetCell(0, cell);
    sim.Schedules().SetTimeScale(400);
  }
  // Prepares the try-out for the two simulated units and loads its
  // hardware list as the program started in it does.
  tryout::TryOutPaths Prepare() {
    tryout::SimulatedPorts ports;
    ports.units = {sim.Port(), second.Port()};
    std::string error;
    EXPECT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, dir / "try-out", ports, &error)) << error;
    const tryout::TryOutPaths p = tryout::PathsOf(dir / "try-out");
    DataFolderPath() = p.dataFolder;
    EXPECT_TRUE(TheSystem().Load());
    // The program starts on the try-out's project: the samples' files are
    // named relative to its folder.
    EXPECT_TRUE(Project().Load(p.project));
    return p;
  }
  // Starts the try-out's experiment in slot 0 and waits for its end.
  void RunToEnd(const tryout::TryOutPaths& p, int timeoutMs) {
    const bool started = run::StartRunInSlot(run::ProgramRunContext(), 0, p.experiment);
    if (!started)
      for (const auto& f : sim.FrameLog()) ADD_FAILURE() << "sent to the unit: " << f.payload;
    ASSERT_TRUE(started);
    ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, timeoutMs)) << "the run did not end";
  }
  void TearDown() override {
    Runs().RemoveAll();
    DataFolderPath() = oldData;
    FileOptions().CsvTime = oldCsvTime;
    EngineE2e::TearDown();
  }
  gsim::SimulatedUnit second;
  // The sample's run goes without analysers, graph windows or the graph
  // update timer.
  testsupport::StandInServices<run::RunFraService, run::LiveGraphWindows, graph::GraphRedrawService> standIns;
  std::string oldData;
  int16_t oldCsvTime = 0;
};

TEST_F(TryOutRun, TheSampleExperimentRunsToCompletionOnTheSimulatedUnits) {
  const tryout::TryOutPaths p = Prepare();
  RunToEnd(p, 120000);
  EXPECT_TRUE(sim.Schedules().Finished(1));
  EXPECT_TRUE(sim.Schedules().Finished(2));

  DataReaderClass reader{datafiles::ProgramDataFileOptions()};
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

TEST_F(TryOutRun, TheSampleTakesAFewMinutesOfUnitTimeAndEachStepEndsAsItsNameSays) {
  const tryout::TryOutPaths p = Prepare();
  RunToEnd(p, 120000);
  std::vector<double> starts;
  double end = 0;
  for (const auto& e : sim.Schedules().Events(1)) {
    if (e.kind == gsim::ExecutionEvent::Kind::Step) starts.push_back(e.time);
    if (e.kind == gsim::ExecutionEvent::Kind::Complete) end = e.time;
  }
  // A charge of 105 s to 4.1 V, a minute's rest, a discharge of 100 s to
  // 3.0 V: each well inside its time limit.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_NEAR(starts[1], 105, 1);
  EXPECT_NEAR(starts[2] - starts[1], 60, 0.05);
  EXPECT_NEAR(end - starts[2], 100, 1);
  EXPECT_GE(end, 180);
  EXPECT_LE(end, 360);
}

// The program's clock (its services') for the scope: `scale` times as fast
// as real time, from the scope's start.
struct ProgramOnScaledClock {
  explicit ProgramOnScaledClock(double scale) : clock(std::make_shared<platform::ScaledClock>(scale)) {
    platform::CurrentServices().clock = clock.get();
  }
  ~ProgramOnScaledClock() { platform::CurrentServices().clock = previous; }
  ProgramOnScaledClock(const ProgramOnScaledClock&) = delete;
  ProgramOnScaledClock& operator=(const ProgramOnScaledClock&) = delete;
  std::shared_ptr<platform::ScaledClock> clock;
  platform::Clock* previous = &platform::clock();
};

// Step start seconds of a data file information list, by channel (1-2)
// and step: "\tStep 2 started at 00:00:04" after "Unit 01 Channel 02 ...".
std::map<int, std::map<int, int>> InfoStepStarts(const std::vector<std::string>& lines) {
  std::map<int, std::map<int, int>> starts;
  int unit = 0, channel = 0;
  for (const std::string& line : lines) {
    int step = 0, h = 0, m = 0, sec = 0;
    if (std::sscanf(line.c_str(), "Unit %d Channel %d", &unit, &channel) == 2) continue;
    if (std::sscanf(line.c_str(), "\tStep %d started at %d:%d:%d", &step, &h, &m, &sec) == 4)
      starts[channel][step] = h * 3600 + m * 60 + sec;
  }
  return starts;
}

TEST_F(TryOutRun, TheDataFileInformationAndTheTableShowTheSameStepTimes) {
  // The units and the engine on one clock, four times as fast as real time
  // (the time stamps of both agree, as in the try-out's real time); the
  // sample's steps cut to 4 s each (every step ends on time), so its run
  // takes seconds.
  constexpr double kScale = 4;
  sim.Schedules().SetTimeScale(kScale);
  const ProgramOnScaledClock scaled(kScale);
  context->clock = scaled.clock;
  const tryout::TryOutPaths p = Prepare();
  ScheduleClass sched;
  ASSERT_TRUE(sched.Load(platform::ui(), p.schedule));
  for (int i = 0; i < sched.StepCount; ++i) {
    sched.StepAt(i).Duration = 4;
    for (auto& e : sched.StepAt(i).ExitSteps) e.Enabled = false;
  }
  ASSERT_TRUE(sched.Save(platform::ui(), p.schedule));
  RunToEnd(p, 60000);

  const viewers::DataFileInfo info = viewers::GetInfo(p.dataFile);
  const auto infoStarts = InfoStepStarts(info.lines);
  ASSERT_EQ(infoStarts.size(), 2u);
  FileOptions().CsvTime = 1;  // the table's time in seconds from the experiment's start
  for (int channel : {1, 2}) {
    SCOPED_TRACE(channel);
    viewers::ResultFilter filter;
    filter.Channel = static_cast<int16_t>(channel);
    viewers::ResultsTable table{platform::ui(), {FileOptions().CsvTime, ViewOptions().TemperatureUnit, DecimalChar()},
                              datafiles::ProgramDataFileOptions()};
    table.AutoLoadFile(p.dataFile, filter);
    ASSERT_FALSE(table.Rows().empty());
    // The time of each step's first row, from the channel's first row.
    std::map<int, double> tableStarts;
    double first = 0;
    for (size_t k = 0; k < table.Rows().size(); ++k) {
      const double t = std::stod(table.CellText(static_cast<int>(k), 1));
      if (k == 0) first = t;
      tableStarts.try_emplace(table.Rows()[k].Result.Step, t - first);
    }
    table.Close();
    const std::map<int, double> steps4s = {{1, 0}, {2, 4}, {3, 8}};
    for (const auto& [step, t] : steps4s) EXPECT_NEAR(tableStarts.at(step), t, 1e-3) << step;
    // The information's step times are whole seconds of the program's own
    // clock, taken as each step's header arrives.
    const auto& shown = infoStarts.at(channel);
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& [step, t] : tableStarts) EXPECT_NEAR(shown.at(step), t, 1.0) << step;
  }
}

}  // namespace
