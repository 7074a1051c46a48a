// An experiment file started the way the program starts it (a run slot,
// its checks, the engine map, booking, transmission and trigger) against
// the real engine and the simulated unit on 127.0.0.1, run to completion:
// the .dat file carries every step change in order with its step and
// schedule repeats, and a step ending on charge ends when its charge is in.
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataFileRepair.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/Snapshot.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "experiment/Exp.h"
#include "graph/GraphServices.h"
#include "hardware/SessionSystem.h"
#include "platform/Clock.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "run/RunSeams.h"
#include "session/SessionRuns.h"
#include "shared/GraphOptions.h"
#include "session/SessionBoosters.h"
#include "shared/RunningExperiments.h"
#include "support/FakeClock.h"
#include "support/StandInServices.h"
#include "../../sim/StepBuilders.h"
#include "../link_e2e/EngineE2e.h"
#include "session/SessionOptions.h"
#include "shared/FileIds.h"

namespace {

struct Change {
  int step, stepRepeat, scheduleRepeat;
  bool operator==(const Change&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Change& c) {
  return os << "{" << c.step << "," << c.stepRepeat << "," << c.scheduleRepeat << "}";
}

class ScheduleRunFromStart : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    LoadBoosterList();
    TheSystem().SetCommsMode(0);
    GraphOptions().ShowNewGraph = false;
    GraphOptions().AutoArrange = false;
    GraphOptions().PromptForGraphSetup = false;
    // 3.0 V empty, 4.2 V at 360 As, 0.1 ohm; 300 unit seconds a second, so
    // a run outlasts the time its start takes to hear the trigger's answer.
    sim.Schedules().SetTimeScale(300);
  }
  // Both channels' cells empty again.
  void FreshCells() {
    gsim::SimCell cell;
    cell.capacity = 360;
    cell.seriesResistance = 0.1;
    for (int c : {1, 2}) sim.Schedules().SetCell(c, cell);
  }
  void TearDown() override {
    Runs().RemoveAll();
    EngineE2e::TearDown();
  }

  std::string SaveSchedule(ScheduleClass sched, const std::string& name) {
    for (int i = 0; i < sched.StepCount; ++i) sched.StepAt(i).Name("Step " + std::to_string(i + 1));
    sched.FileId(kIdSchedule);
    sched.version(kVerSchedule);
    const std::string path = dir / name;
    EXPECT_TRUE(sched.Save(platform::ui(), path));
    return path;
  }

  // Experiment unit slot 0 is the list's unit 0, the simulated unit.
  struct ChannelSetup {
    int channel;
    std::string schedule;
    int32_t repetitions;
  };
  std::string SaveExperiment(const std::vector<ChannelSetup>& channels, const std::string& data) {
    ExperimentClass e;
    UnitClass& u = e.UnitAt(0);
    u.SetName("Norvane 7350E");
    u.SetUniqueId("btu01");
    u.SetCardNumber(4);
    u.SetIpAddress(gsim::SimulatedUnit::LoopbackAddress());
    u.SetPortNumber(static_cast<int16_t>(sim.Port()));
    for (const auto& c : channels) {
      MainChannelClass& ch = u.MainChannelAt(c.channel);
      ch.SetConfigured(true);
      ch.SetScheduleFilename(c.schedule);
      ch.SetRepeat(c.repetitions > 0);
      ch.SetRepetitions(c.repetitions);
      ch.SetCapacity(0.1f);
    }
    e.SetUnitCount(1);
    e.SetSafetyVoltageUpperEnabled(-1);
    e.SetSafetyVoltageUpperLimit(5);
    e.SetSafetyVoltageLowerEnabled(-1);
    e.SetSafetyVoltageLowerLimit(2);
    e.SetDataFile(dir / (data + ".dat"));
    e.SetFileId(kIdExperiment);
    const std::string path = dir / (data + ".exp");
    EXPECT_TRUE(e.Save(platform::ui(), path));
    return path;
  }

  // Starts the experiment in slot 0 and waits for the run to end.
  void RunToCompletion(const std::string& experiment) {
    ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, experiment));
    ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 120000)) << "the run did not end";
  }

  // The step changes of one channel (1-based) in the .dat file, and the
  // seconds from its first result to its last.
  std::vector<Change> Changes(const std::string& data, int channel, double* seconds = nullptr) {
    DataReaderClass reader{datafiles::ProgramDataFileOptions()};
    reader.Filename = dir / (data + ".dat");
    EXPECT_TRUE(reader.OpenFile());
    std::vector<Change> out;
    ResultClass r;
    double first = -1, last = 0;
    for (int32_t n = 1; reader.GetResult(r, n, true); ++n) {
      if (r.Channel != channel) continue;
      // whole seconds in the date, the rest in the fraction
      const double t = std::round(r.DateTime * 86400.0) + r.FractionOfSecond;
      if (first < 0) first = t;
      last = t;
      const Change c{r.Step, r.StepRepeat, r.ScheduleRepeat};
      if (out.empty() || !(out.back() == c)) out.push_back(c);
    }
    reader.CloseFile();
    if (seconds) *seconds = last - first;
    return out;
  }
  // The program's clock ten times as fast: its pauses after a run's end
  // pass in a tenth of the time, while its ten-second wait for the
  // engine's reply still leaves the real engine a second.
  platform::ScaledClock scaledClock{10};
  testsupport::ScopedClock useScaledClock{&scaledClock};
  // A run without analysers, graph windows or the graph update timer.
  testsupport::StandInServices<run::RunFraService, run::LiveGraphWindows, graph::GraphRedrawService> standIns;
};

}  // namespace

// Channel 1: the loop of a constant-current charge (ending on voltage or
// time) and a rest runs twice, then the constant-voltage hold ends on
// current; with a repeat count of 1 ("US2") all of it again with schedule
// repeat 2. Channel 2: 0.5 A until 0.0125 Ah (45 As) are in, 90 s.
TEST_F(ScheduleRunFromStart, ALoopedScheduleRunsFromStartToCompletion) {
  const std::string loop = SaveSchedule(simtest::LoopSchedule(), "loop.tsc");
  StepClass onCharge = simtest::Normal(ModeCurrent, 0.5f, 1000);
  onCharge.SetExit(0, ExitQuantityCharge, ExitConditionAtOrAbove, 0.0125f);
  const std::string charge = SaveSchedule(simtest::Schedule({onCharge}), "charge.tsc");
  for (int32_t repetitions : {0, 1}) {
    SCOPED_TRACE(repetitions);
    FreshCells();
    const std::string data = "cell" + std::to_string(repetitions);
    RunToCompletion(SaveExperiment({{0, loop, repetitions}, {1, charge, 0}}, data));
    std::vector<Change> expected;
    for (int repeat = 1; repeat <= repetitions + 1; ++repeat)
      for (Change c : std::vector<Change>{{1, 1, repeat}, {2, 1, repeat}, {1, 2, repeat}, {2, 2, repeat},
                                          {3, 1, repeat}})
        expected.push_back(c);
    EXPECT_EQ(Changes(data, 1), expected);
    double seconds = 0;
    EXPECT_EQ(Changes(data, 2, &seconds), (std::vector<Change>{{1, 1, 1}}));
    EXPECT_NEAR(seconds, 90, 1);
    EXPECT_TRUE(sim.Schedules().Finished(1));
    EXPECT_TRUE(sim.Schedules().Finished(2));
  }
}

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

SummaryArrayType SummaryOfFile(const std::string& path) {
  binio::BinFile f(path, binio::BinFile::Mode::Read);
  return ReadDataFileSummary(f);
}

}  // namespace

// The file of a run as the unit sends its readings (each after its exponent
// headers, no delimiter, currents of 0 in its rest): the snapshot of the
// finished file is the file itself, byte for byte; one of the file as it
// stood before its end counts every reading the engine counted, and one
// of the file cut anywhere counts what the repair's scan counts; the
// repair of the finished file counts what the engine counted.
TEST_F(ScheduleRunFromStart, SnapshotsOfTheRunsFileCountEveryReadingWritten) {
  const std::string loop = SaveSchedule(simtest::LoopSchedule(), "loop.tsc");
  FreshCells();
  RunToCompletion(SaveExperiment({{0, loop, 0}}, "snap"));
  const std::string path = dir / "snap.dat";
  const std::string full = Bytes(path);
  const SummaryArrayType engine = SummaryOfFile(path);
  ASSERT_EQ(engine.Tag, "TWKZ");
  ASSERT_GT(engine.ResultCount[0][0], 100);

  // Compared whole, but not printed whole when they differ.
  const std::string snapshot = Bytes(TakeSnapshotCopy(platform::ui(), path));
  EXPECT_EQ(snapshot.size(), full.size());
  EXPECT_TRUE(snapshot == full) << "the snapshot of the finished file differs from it";
  EXPECT_TRUE(Bytes(path) == full);

  // The repair of the finished file reads its stream, not its summary.
  datafiles::RepairChoices noBackup;
  noBackup.Backup = false;
  ui.ExpectMsg("File repaired successfully");
  const std::string finished = WriteBytes(dir / "finished.dat", full);
  ASSERT_EQ(datafiles::RepairDC(ui, finished, noBackup, {}), datafiles::RepairResult::Repaired);
  EXPECT_EQ(SummaryOfFile(finished).ResultCount[0][0], engine.ResultCount[0][0]);

  binio::BinReader tail(full.data() + full.size() - 8, 8);
  const int32_t summaryAt = tail.ReadI32();
  // Before the end marker (8000 2006): every reading is in.
  const std::string before = WriteBytes(dir / "before.dat", full.substr(0, static_cast<size_t>(summaryAt) - 4));
  EXPECT_EQ(SummaryOfFile(TakeSnapshotCopy(platform::ui(), before)).ResultCount[0][0], engine.ResultCount[0][0]);
  for (int part : {3, 5, 7, 9}) {
    SCOPED_TRACE(part);
    const size_t cut = static_cast<size_t>(summaryAt) * part / 10 / 2 * 2;
    const std::string copy = WriteBytes(dir / "cut.dat", full.substr(0, cut));
    const std::string repaired = WriteBytes(dir / "repaired.dat", full.substr(0, cut));
    ui.ExpectMsg("File repaired successfully");
    ASSERT_EQ(datafiles::RepairDC(ui, repaired, noBackup, {}), datafiles::RepairResult::Repaired);
    EXPECT_EQ(SummaryOfFile(TakeSnapshotCopy(platform::ui(), copy)).ResultCount[0][0],
              SummaryOfFile(repaired).ResultCount[0][0]);
  }
}
