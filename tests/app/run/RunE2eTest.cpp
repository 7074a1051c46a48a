// Runs started through the run-slot creator against the simulated unit on
// 127.0.0.1 and the real engine: a run completes, the user stops one, an
// emergency stop ends one and the next start works.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "graph/GraphDisplay.h"
#include "formats/DatFile.h"
#include "run/RunCreator.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "../link_e2e/EngineE2e.h"

namespace {

class RunE2e : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    Options.ShowNewGraph = true;
    Options.ShowSecondGraph = false;
    Options.ShowThirdGraph = false;
    Options.PromptForGraphSetup = false;
    Options.AutoArrange = false;
    Options.CloseGraph = false;
    Project().CreateDefault();
    WriteSchedule();
  }
  void TearDown() override {
    Runs().RemoveAll();
    Project().CreateDefault();
    EngineE2e::TearDown();
  }

  // One rest step of ten minutes, which the unit runs on its scaled time.
  void WriteSchedule() {
    ScheduleClass s;
    s.FileId("Galvora_Schedule");
    StepClass& step = s.StepAt(0);
    step.Name("Rest");
    step.StepType = StepTypeRest;
    step.NormalMode = true;
    step.NormalRate = 2;
    step.Duration = 600;
    step.FirmwareStepNumber = 1;
    s.StepCount = 1;
    ASSERT_TRUE(s.Save(dir / "rest.tsc"));
  }
  // An experiment on channel 1 of the simulated unit, recording into `data`.
  std::string WriteExperiment(const std::string& name, const std::string& data) {
    ExperimentClass e;
    e.SetFileId("Galvora_Experiment");
    UnitClass& u = e.UnitAt(0);
    UnitClass& listed = TheSystem().UnitAt(0);
    u.SetName(listed.Name());
    u.SetUniqueId(listed.UniqueId());
    u.SetCardNumber(4);
    e.SetUnitCount(1);
    MainChannelClass& ch = u.MainChannelAt(0);
    ch.SetConfigured(true);
    ch.SetScheduleFilename(dir / "rest.tsc");
    e.SetDataFile(data);
    e.SetSafetyVoltageUpperEnabled(-1);
    e.SetSafetyVoltageUpperLimit(10);
    e.SetSafetyVoltageLowerEnabled(-1);
    e.SetSafetyVoltageLowerLimit(-10);
    const std::string path = dir / name;
    EXPECT_TRUE(e.Save(path));
    return path;
  }
  MainChannelClass& Channel() { return TheSystem().UnitAt(0).MainChannelAt(0); }
  bool RunUntilFree(int slot) {
    return loop.RunUntil([&] { return !Runs().SlotInUse(slot); }, 20000);
  }
  // What the summary at the end of a data file says of unit 0 and its
  // channel 1: whether the unit took part, and how many results it has.
  struct Summary {
    bool whole = false;
    int16_t unitPresent = 0;
    int32_t results = 0;
  };
  static Summary SummaryOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Summary s;
    if (b.size() < formats::kDatHeaderBytes + formats::kSummaryHeadBytes + formats::kSummaryTailBytes) return s;
    if (b.compare(b.size() - 4, 4, formats::kSummaryTag) != 0) return s;
    auto i32 = [&](size_t at) {
      uint32_t v = 0;
      for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(k)]);
      return static_cast<int32_t>(v);
    };
    const int64_t at = i32(b.size() - 8);
    if (at < formats::kDatHeaderBytes || at + formats::kSummaryHeadBytes > static_cast<int64_t>(b.size())) return s;
    s.whole = true;
    s.unitPresent = static_cast<int16_t>(i32(static_cast<size_t>(at)) & 0xFFFF);
    s.results = i32(static_cast<size_t>(at) + 2 * formats::kSummaryUnits + 4 * formats::kSummaryCells);
    return s;
  }
  static std::string Tail(const std::string& path, size_t n) {
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return bytes.size() < n ? bytes : bytes.substr(bytes.size() - n);
  }
};

TEST_F(RunE2e, ARunStartedInASlotRunsToItsEndAndLeavesAWholeDataFile) {
  // The unit runs the ten-minute rest it was sent in about two seconds.
  sim.Schedules().SetTimeScale(300);
  const std::string exp = WriteExperiment("cell.exp", dir / "cell.dat");
  std::vector<int16_t> statuses;
  auto note = [&] {
    if (statuses.empty() || statuses.back() != Channel().Status()) statuses.push_back(Channel().Status());
  };

  ASSERT_TRUE(run::StartRunInSlot(0, exp));
  note();
  auto* run = dynamic_cast<frmExpRunning*>(Runs().Run(0));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->Caption(), "cell.exp - Running");
  EXPECT_EQ(Runs().ExperimentsRunning(), 1);
  EXPECT_TRUE(SentToUnit("CH1;CC;"));

  // Readings reach the channel model and the run's live graph.
  bool readings = false;
  int32_t plotted = 0;
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        note();
        readings = readings || Channel().TakenFirstReadingYet();
        if (Runs().SlotInUse(0) && run->LiveGraphOf(0)) plotted = run->LiveGraphOf(0)->RealTimePointCount[0];
        return !Runs().SlotInUse(0);
      },
      20000));
  note();

  EXPECT_TRUE(readings);
  EXPECT_GT(plotted, 0);
  // Booked, then running from its first step, then idle again.
  EXPECT_TRUE(statuses.front() == 1 || statuses.front() == 2) << statuses.front();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), 2), statuses.end());
  EXPECT_EQ(statuses.back(), 0);
  EXPECT_EQ(Runs().ExperimentsRunning(), 0);
  const Summary summary = SummaryOf(dir / "cell.dat");
  EXPECT_TRUE(summary.whole);
  EXPECT_NE(summary.unitPresent, 0);
  EXPECT_GT(summary.results, 0);
}

TEST_F(RunE2e, AUserStopSendsTheStopCommandAndTheRunEndsWithTheEngine) {
  sim.Schedules().SetTimeScale(10);
  const std::string exp = WriteExperiment("cell.exp", dir / "cell.dat");
  ASSERT_TRUE(run::StartRunInSlot(0, exp));
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));

  Runs().StopExperiment(0);

  EXPECT_TRUE(SentToUnit("CH1;CS;"));
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(Channel().Status(), 0);
  EXPECT_EQ(Runs().ExperimentsRunning(), 0);
  const Summary summary = SummaryOf(dir / "cell.dat");
  EXPECT_TRUE(summary.whole);
  EXPECT_GT(summary.results, 0);
}

TEST_F(RunE2e, AfterAnEmergencyStopEndsTheRunTheNextStartWorks) {
  // The unit holds its emergency stop until the run has started.
  auto stream = std::make_shared<gsim::ReadingStream>(200.0);
  stream->Rate(7).Step(1).Readings(20).Hold().EmergencyStop();
  sim.SetReadingStream(1, stream);
  const std::string first = WriteExperiment("first.exp", dir / "first.dat");
  ASSERT_TRUE(run::StartRunInSlot(0, first));
  EXPECT_EQ(Runs().ExperimentsRunning(), 1);
  stream->ReleaseHold();
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(Runs().ExperimentsRunning(), 0);
  EXPECT_EQ(Channel().Status(), 0);

  sim.SetReadingStream(1, nullptr);  // the unit runs the schedule it is sent
  sim.Schedules().SetTimeScale(300);
  const std::string second = WriteExperiment("second.exp", dir / "second.dat");
  ASSERT_TRUE(run::StartRunInSlot(0, second));
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(Runs().ExperimentsRunning(), 0);
  EXPECT_EQ(Tail(dir / "second.dat", 4), "TWKZ");
}

}  // namespace
