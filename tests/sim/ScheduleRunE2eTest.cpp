// A schedule built by the program's builders goes through the command path
// and the real engine to the simulated unit on 127.0.0.1, which runs it on
// its model cell; the engine's .dat file carries every step change in
// order, at the times the schedule gives them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "StepBuilders.h"
#include "../app/link_e2e/EngineE2e.h"

using namespace linktest;

namespace {

class ScheduleRunE2e : public EngineE2e {};

}  // namespace

TEST_F(ScheduleRunE2e, ATransmittedScheduleRunsToCompletionAndTheDatFileCarriesItsSteps) {
  // 3.0 V empty, 4.2 V at 360 As, 0.1 ohm; 400 unit seconds a second.
  gsim::SimCell cell;
  cell.capacity = 360;
  cell.seriesResistance = 0.1;
  sim.Schedules().SetCell(1, cell);
  sim.Schedules().SetTimeScale(400);

  // The cycle schedule twice ("US2").
  transmit::ChannelSettings channel;
  std::vector<std::string> sends = transmit::GetChannelPreamble(channel);
  sends.push_back(simtest::Built(simtest::CycleSchedule(), true, 1));
  ASSERT_NE(sends.back().find("US2;"), std::string::npos);
  std::string reply, error;
  for (const std::string& s : sends) ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), s, reply, 0, &error)) << s << ": " << error;

  PrepareChannelForRun(nullptr);  // no scripted stream: the unit runs what it was sent
  Log log;
  StartRun(0, log);
  StartEngineExperiment();
  ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH1;CC;", reply, 0, &error)) << error;
  ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 60000));
  EXPECT_TRUE(sim.Schedules().Finished(1));
  ASSERT_EQ(ctrl.DeleteExperiment(0), gctl::S_OK) << ctrl.GetErrorDescription();

  DataReaderClass reader{datafiles::ProgramDataFileOptions()};
  reader.Filename = dir / "cell.dat";
  ASSERT_TRUE(reader.OpenFile());
  struct Change {
    int step, stepRepeat, scheduleRepeat;
    double time;  // s after the first result
  };
  std::vector<Change> changes;
  ResultClass r;
  double start = 0, last = 0;
  for (int32_t n = 1; reader.GetResult(r, n, true); ++n) {
    if (n == 1) start = r.DateTime;
    // Whole seconds in the date, the rest in the fraction.
    const double t = std::round((r.DateTime - start) * 86400.0) + r.FractionOfSecond;
    last = t;
    if (changes.empty() || std::tie(changes.back().step, changes.back().stepRepeat, changes.back().scheduleRepeat) !=
                               std::tie(r.Step, r.StepRepeat, r.ScheduleRepeat))
      changes.push_back({r.Step, r.StepRepeat, r.ScheduleRepeat, t});
  }
  reader.CloseFile();

  // Each run: the loop's steps at 0, 60, 90 and 120 s, 3.6 V held from 150 s
  // until 0.1 A (30 ln 30 s), the charge step for 90 s, the discharge to
  // the empty cell (222 s).
  const double hold = 30 * std::log(30.0), run = 150 + hold + 90 + 222;
  std::vector<Change> expected;
  for (int repeat = 1; repeat <= 2; ++repeat) {
    const double t0 = (repeat - 1) * run;
    for (Change c : std::vector<Change>{{1, 1, repeat, 0},
                                        {2, 1, repeat, 60},
                                        {1, 2, repeat, 90},
                                        {2, 2, repeat, 120},
                                        {3, 1, repeat, 150},
                                        {4, 1, repeat, 150 + hold},
                                        {5, 1, repeat, 150 + hold + 90}}) {
      c.time += t0;
      expected.push_back(c);
    }
  }
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(changes[k].step, expected[k].step) << k;
    EXPECT_EQ(changes[k].stepRepeat, expected[k].stepRepeat) << k;
    EXPECT_EQ(changes[k].scheduleRepeat, expected[k].scheduleRepeat) << k;
    EXPECT_NEAR(changes[k].time, expected[k].time, 0.2) << k;
  }
  EXPECT_NEAR(last, 2 * run, 0.2);
}

TEST_F(ScheduleRunE2e, TheDatFileTimesEveryReadingAsTheUnitTookItAndShowsEachStepsRate) {
  gsim::SimCell cell;
  cell.capacity = 360;
  cell.seriesResistance = 0.1;
  sim.Schedules().SetCell(1, cell);
  sim.Schedules().SetTimeScale(50);

  // 1 a second for 5.5 s (its last reading off the rate grid), on a change
  // of 0.1 V (every 30 s at 1 A) for 90 s, 60 a second for 2 s and a rest
  // read every 10 s for 25 s.
  StepClass perSecond = simtest::Normal(1, 1.0f, 5.5f);
  StepClass onChange = simtest::Normal(1, 1.0f, 90);
  onChange.NormalMode = false;
  onChange.Change = 0.1f;
  onChange.ChangeUnit = 0;
  onChange.MaxMocRate = 4;
  onChange.BackgroundRate = 0;
  StepClass fast = simtest::Normal(1, 0.5f, 2);
  fast.NormalRate = 5;
  StepClass rest = simtest::Rest(25);
  rest.NormalRate = 1;
  transmit::ChannelSettings channel;
  std::vector<std::string> sends = transmit::GetChannelPreamble(channel);
  sends.push_back(simtest::Built(simtest::Schedule({perSecond, onChange, fast, rest})));
  std::string reply, error;
  for (const std::string& s : sends) ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), s, reply, 0, &error)) << s << ": " << error;

  PrepareChannelForRun(nullptr);
  Log log;
  StartRun(0, log);
  StartEngineExperiment();
  ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH1;CC;", reply, 0, &error)) << error;
  ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 60000));
  ASSERT_TRUE(sim.Schedules().Finished(1));
  ASSERT_EQ(ctrl.DeleteExperiment(0), gctl::S_OK) << ctrl.GetErrorDescription();

  std::vector<gsim::ExecutionEvent> taken;
  for (const auto& e : sim.Schedules().Events(1))
    if (e.kind == gsim::ExecutionEvent::Kind::Reading) taken.push_back(e);
  const float rateOfStep[] = {0, 1, 0, 60, 0.1f};  // step 2 measures on change: "MOC"
  DataReaderClass reader{datafiles::ProgramDataFileOptions()};
  reader.Filename = dir / "cell.dat";
  ASSERT_TRUE(reader.OpenFile());
  ResultClass r;
  double start = 0;
  size_t k = 0;
  for (int32_t n = 1; reader.GetResult(r, n, true); ++n, ++k) {
    ASSERT_LT(k, taken.size());
    ASSERT_EQ(r.Step, taken[k].step) << n;
    if (n == 1) start = r.DateTime;
    // The unit took the first reading at its start, 0 s.
    const double t = std::round((r.DateTime - start) * 86400.0) + r.FractionOfSecond;
    EXPECT_NEAR(t, taken[k].time, 1e-3) << n;
    EXPECT_FLOAT_EQ(r.Rate, rateOfStep[r.Step]) << n;
    EXPECT_NEAR(r.Voltage, taken[k].reportedVoltage, 2e-4) << n;
  }
  reader.CloseFile();
  EXPECT_EQ(k, taken.size());
  EXPECT_EQ(taken.size(), 7u + 4u + 121u + 4u);
}
