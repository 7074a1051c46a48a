// Runs in GPIB mode through the program's start, with the real engine, the
// simulated unit and a simulated stand-alone analyser on the simulated GPIB
// bus, the analyser's inputs wired to the unit's front end: an impedance
// step between two DC steps is swept by the run's own sequencer into the
// .fra file, and the unit goes on with its next step after the sweep. The
// engine's pauses that pace a real unit are quick here; the try-out
// sample's GPIB sweep keeps them at their length.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "caltables/CaliFunc.h"
#include "caltables/SessionCalibration.h"
#include "datafiles/FraReaderClass.h"
#include "platform/CurrentUi.h"
#include "datafiles/ResultClass.h"
#include "fra/FraRunProgram.h"
#include "fra/FraFileNumbers.h"
#include "fra/FraSequencer.h"
#include "datafiles/DataFileRepair.h"
#include "mainwindow/Shutdown.h"
#include "support/EngineShutdownHost.h"
#include "platform/Settings.h"
#include "shared/Options.h"
#include "graph/GraphDisplay.h"
#include "hardware/SessionSystem.h"
#include "platform/Clock.h"
#include "platform/Gpib.h"
#include "platform/Timer.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "run/Validation.h"
#include "run/frmExpRunning.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "shared/PromptOptions.h"
#include "sim/SimulatedGpibBus.h"
#include "sim/SimulatedGpibFra.h"
#include "AnalyserCalibration.h"
#include "GpibRunWorld.h"
#include "../run/RunE2eFixture.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"

namespace {

using gsim::SimulatedGpibFra;
using fratest::BusWorld;
using fratest::JumpClock;

constexpr int kBoard = 0;
constexpr int kUnitAddress = 5;
constexpr int kFraAddress = 7;
constexpr double kCellVolts = 3.0;  // the simulated cell's open-circuit voltage, which never moves
const double kSweep[] = {1000, 316.2278, 100, 31.62278, 10};

struct Record {
  int16_t point = 0, unit = 0, channel = 0, step = 0;
  double frequency = 0;
  std::complex<double> z;
  int32_t status = 0;
};

class FraRunE2e : public BusWorld, public runtest::RunE2e {
 protected:
  // Each wait of the program's (a tick of the sweep's sequencer among them)
  // gives the engine's threads 5 ms of real time: the simulated bus answers
  // well within it, and a wait for the analyser's measurement still allows
  // half a second of real time past its margin.
  FraRunE2e() : BusWorld(5) {}
  void SetUp() override {
    RunE2e::SetUp();
    fratest::PrepareGpibRun(*context);
    context->clock = std::make_shared<testsupport::QuickPauseClock>();
    for (auto& row : CalDataAuxVChannel()) row.fill(MakeDefaultCalDataAuxVChannel(platform::clock()));
    TheSystem().SetCommsMode(1);
    UnitClass& u = TheSystem().UnitAt(0);
    u.SetCardNumber(kBoard);
    u.SetGpibAddress(kUnitAddress);
    LinkAuxiliaryInput(u);
    // The fixture's simulated unit answers on the bus at the unit's address;
    // in GPIB mode its TCP port goes unused.
    bus->AddUnit(kBoard, kUnitAddress, std::shared_ptr<gsim::SimulatedUnit>(std::shared_ptr<void>(), &sim));
    gsim::SimCell cell;
    cell.emptyVoltage = cell.fullVoltage = kCellVolts;
    sim.Schedules().SetCell(0, cell);
    sim.Schedules().SetTimeScale(60);  // the rests of 30 s last half a second each
    ASSERT_TRUE(WriteSchedule(dir / "eis.tsc"));
  }
  void TearDown() override {
    RunE2e::TearDown();
    for (int n = 1; n < 64; ++n) fra::ProgramFraRunContext().files.CloseBinaryFile(static_cast<int16_t>(n));
    PromptOptions().CheckEquipCal = false;
  }

  // Auxiliary voltage input 1 is measured with main channel 1.
  static void LinkAuxiliaryInput(UnitClass& u) {
    u.SetOptionCard(2);
    u.AuxVChannelAt(1).SetUsedWithMainChannel(1);
  }

  // The analyser of `model` on the bus, wired to the unit's front end, and
  // in the hardware list at slot 0.
  std::shared_ptr<SimulatedGpibFra> AddAnalyser(int model) {
    SimulatedGpibFra::Config config;
    config.model = model;
    config.calibration = fratest::DefaultUnitCalibration();
    config.now = [this] { return clock.NowMs(); };
    auto fra = std::make_shared<SimulatedGpibFra>(config);
    bus->AddGpibFra(kBoard, kFraAddress, fra);
    // The unit reports its temperature card and two voltage cards.
    gsim::AttachFrontEnd(sim, fra, [](int, const std::string& command) -> std::optional<std::string> {
      if (command == "HW") return std::string("00:HW17");
      return std::nullopt;
    });
    FraClass& listed = TheSystem().FraAt(0);
    listed.SetName("FRA");
    listed.SetUniqueId("FRA-1");
    listed.SetModel(static_cast<int16_t>(model));
    listed.SetCardNumber(kBoard);
    listed.SetGpibAddress(kFraAddress);
    listed.SetAssignedToUnit(0);
    listed.SetAssignedToMainChannel(0);
    return fra;
  }

  // A rest, the impedance sweep from 1000 to 10 Hz with 2 points a decade
  // on the auto current range and the linked auxiliary input, and a rest.
  static bool WriteSchedule(const std::filesystem::path& path) {
    ScheduleClass s;
    s.FileId("Galvora_Schedule");
    for (int i : {0, 2}) {
      StepClass& rest = s.StepAt(i);
      rest.Name(i == 0 ? "Before" : "After");
      rest.StepType = StepTypeRest;
      rest.NormalMode = true;
      rest.NormalRate = 2;
      rest.Duration = 30;
      rest.FirmwareStepNumber = static_cast<int16_t>(i + 1);
    }
    StepClass& eis = s.StepAt(1);
    ApplyNewImpedanceStepDefaults(eis, false, false);
    eis.Name("Sweep");
    eis.VoltageRelationship = 0;
    eis.StartLevel = static_cast<float>(kCellVolts);
    eis.AcLevel = 0.01f;
    eis.FreqStart = 1000;
    eis.FreqEnd = 10;
    eis.NumFreqPoints = 2;
    eis.LogSweep = true;
    eis.CurrentRange = 0;
    eis.IntegrationSeconds = true;
    eis.IntegrationPeriod = 0.1f;
    eis.ImpedanceChannelSelection = 1;
    eis.FirmwareStepNumber = 2;
    s.StepCount = 3;
    return s.Save(platform::ui(), path);
  }

  // An experiment on main channel `channel` (0-7) of the unit with the
  // analyser, recording into `name`.dat and `name`.fra.
  std::string WriteRunExperiment(const std::string& name, int channel = 0) {
    ExperimentClass e;
    runtest::SetUpChannelOneExperiment(e, dir / "eis.tsc", dir / (name + ".dat"));
    UnitClass& u = e.UnitAt(0);
    u.SetCardNumber(kBoard);
    u.SetGpibAddress(kUnitAddress);
    LinkAuxiliaryInput(u);
    if (channel != 0) {
      MainChannelClass& first = u.MainChannelAt(0);
      MainChannelClass& mine = u.MainChannelAt(channel);
      mine.SetConfigured(true);
      mine.SetScheduleFilename(first.ScheduleFilename());
      first.SetConfigured(false);
    }
    e.SetFraFile(dir / (name + ".fra"));
    const FraClass& listed = TheSystem().FraAt(0);
    FraClass& fra = e.FraAt(0);
    fra.SetName(listed.Name());
    fra.SetUniqueId(listed.UniqueId());
    fra.SetModel(listed.Model());
    fra.SetCardNumber(kBoard);
    fra.SetGpibAddress(kFraAddress);
    fra.SetAssignedToUnit(0);
    fra.SetAssignedToMainChannel(static_cast<int16_t>(channel));
    const std::string path = dir / (name + ".exp");
    EXPECT_TRUE(e.Save(platform::ui(), path));
    return path;
  }

  // Serves the engine's events and the program's timers (the runs' analyser
  // monitors and sequencers among them) until `done`; `each` runs between
  // two waits. False when it has not come within the bound.
  bool Serve(const std::function<bool()>& done, const std::function<void()>& each = nullptr) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done()) {
      if (std::chrono::steady_clock::now() > bound) return false;
      platform::WaitDelay(100);
      if (each) each();
    }
    return true;
  }

  // What the unit was written, one message each.
  std::vector<std::string> UnitMessages() const { return bus->Messages(kBoard, kUnitAddress); }
  static int Containing(const std::vector<std::string>& log, const std::string& text) {
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const std::string& m) { return m.find(text) != std::string::npos; }));
  }
  static size_t FirstWith(const std::vector<std::string>& log, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].find(text) != std::string::npos) return i;
    return log.size();
  }

  // The .fra's records as the program's reader gives them.
  std::vector<Record> ReadFra(const std::string& path, std::string* experimentName = nullptr) {
    FraReaderClass reader(platform::ui());
    reader.Filename = path;
    std::vector<Record> out;
    if (!reader.OpenFile()) return out;
    if (experimentName) *experimentName = TrimString(reader.ExperimentName());
    for (int32_t n = 1;; ++n) {
      reader.Start = n;
      ResultClass r;
      if (!reader.GetResult(r)) break;
      out.push_back({r.PointNumber, r.Unit, r.Channel, r.Step, r.Frequency,
                     std::complex<double>(r.VoltageReal, r.VoltageImaginary) /
                         std::complex<double>(r.CurrentReal, r.CurrentImaginary),
                     r.Status});
    }
    reader.CloseFile();
    return out;
  }

  // Five main-channel points at the sweep's frequencies with the cell's
  // impedance, each followed by its linked auxiliary input's when `aux`
  // (which sees half the cell voltage, so half the impedance). `channel`
  // and the auxiliary input as the reader numbers them (from 1).
  void ExpectWholeSweep(const std::vector<Record>& records, int16_t channel, bool aux = true) {
    const size_t perPoint = aux ? 2 : 1;
    ASSERT_EQ(records.size(), 5 * perPoint);
    const gsim::CellModel cell;
    for (size_t k = 0; k < records.size(); ++k) {
      SCOPED_TRACE(k);
      const Record& r = records[k];
      const bool auxRecord = k % perPoint == 1;
      const double f = kSweep[k / perPoint];
      EXPECT_NEAR(r.frequency, f, f * 1e-6);
      EXPECT_EQ(r.point, static_cast<int16_t>(k / perPoint + 1));
      EXPECT_EQ(r.unit, 1);
      EXPECT_EQ(r.step, 2);  // the unit's number of the impedance step
      EXPECT_EQ(r.channel, auxRecord ? 18 : channel);  // auxiliary input 1 is stored as 17
      EXPECT_EQ(r.status, 16);
      const std::complex<double> want = cell.Impedance(f) * (auxRecord ? 0.5 : 1.0);
      EXPECT_LT(std::abs(r.z - want) / std::abs(want), 1e-3) << r.z << " vs " << want;
    }
  }

  // The results the summary of a whole data file counts for main channel
  // `channel` (0-7) of unit 0.
  static int32_t ResultsOf(const std::string& path, int channel) {
    const std::string b = runtest::FileBytes(path);
    if (!runtest::SummaryOf(path).whole) return 0;
    int32_t at = 0, results = 0;
    std::memcpy(&at, b.data() + b.size() - 8, 4);
    std::memcpy(&results, b.data() + at + 2 * formats::kSummaryUnits + 4 * formats::kSummaryCells + 4 * channel, 4);
    return results;
  }

  // The run ended on its own: its data file is whole, its .fra closed with
  // the end marker, the unit ran the step after the sweep and the analyser
  // has no job left and is free for the next run.
  void ExpectRunEnded(const std::string& name, int channel) {
    EXPECT_EQ(runtest::Tail(dir / (name + ".fra"), 4), "HTFN");
    const std::string dat = dir / (name + ".dat");
    EXPECT_TRUE(runtest::SummaryOf(dat).whole);
    EXPECT_GT(ResultsOf(dat, channel - 1), 0);
    EXPECT_TRUE(sim.Schedules().Finished(channel));
    EXPECT_EQ(TheSystem().FraAt(0).NumberOfJobs(), 0);
    EXPECT_FALSE(TheSystem().FraAt(0).Initialised());
  }

  frmExpRunning* RunIn(int slot) { return dynamic_cast<frmExpRunning*>(Runs().Run(slot)); }

  fra::FraRunServices services{fra::ProgramFraRunContext()};
  app::ScopedService<run::RunFraService> useServices{&services};
};


// ---- One run on each dialect ------------------------------------------------------

struct Model {
  int code;
  const char* name;
};
void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

class FraRunOnModel : public FraRunE2e, public testing::WithParamInterface<Model> {};

TEST_P(FraRunOnModel, ASweepBetweenTwoDcStepsIsRecordedAndTheRunGoesOn) {
  AddAnalyser(GetParam().code);
  GraphOptions().ShowThirdGraph = true;  // the live impedance graph
  const std::string exp = WriteRunExperiment("cell");

  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
  frmExpRunning* run = RunIn(0);
  ASSERT_NE(run, nullptr);
  // The header the run's start wrote is still there once the engine runs.
  std::string written;
  EXPECT_TRUE(ReadFra(dir / "cell.fra", &written).empty());
  EXPECT_EQ(written, "Exp0");
  EXPECT_EQ(runtest::FileBytes(dir / "cell.fra").size(), 696u);

  // Each point reaches the live impedance graph as it is measured.
  int32_t plotted = 0;
  ASSERT_TRUE(Serve([&] {
    if (!Runs().SlotInUse(0)) return true;
    if (graph::GraphDisplay* g = run->LiveGraphOf(2)) plotted = std::max(plotted, g->RealTimePointCount[0]);
    return false;
  }));
  EXPECT_EQ(plotted, 5);

  const std::vector<std::string> unit = UnitMessages();
  // The front end set up on the 5 A range, moved once to the range the
  // first reading of the current asks for, disconnected, and the channel
  // moved on with "ST;".
  EXPECT_EQ(Containing(unit, "CH1;RI1;"), 1);
  EXPECT_EQ(Containing(unit, "CH1;RI2;"), 1);
  EXPECT_EQ(Containing(unit, "CH1;FP0;"), 1);
  EXPECT_EQ(Containing(unit, "CH18;RV1;"), 1);
  EXPECT_EQ(Containing(unit, "CH1;FP1;"), 1);
  ASSERT_EQ(Containing(unit, "CH1;ST;"), 1);
  EXPECT_LT(FirstWith(unit, "CH1;FP0;"), FirstWith(unit, "CH1;ST;"));

  ExpectWholeSweep(ReadFra(dir / "cell.fra"), 1);
  ExpectRunEnded("cell", 1);
}

INSTANTIATE_TEST_SUITE_P(Analysers, FraRunOnModel,
                         testing::Values(Model{2, "5945"}, Model{0, "5940"}, Model{1, "5943"}),
                         [](const testing::TestParamInfo<Model>& info) { return std::string("Model") + info.param.name; });

// ---- An analyser that stops answering ---------------------------------------------

TEST_F(FraRunE2e, AnAnalyserSilentMidSweepIsGivenUpAndTheRunGoesOnToItsEnd) {
  auto analyser = AddAnalyser(2);
  const std::string exp = WriteRunExperiment("cell");
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
  ui.ExpectMsg("was abandoned: the analyser did not complete its measurement");

  // After the first point the analyser never completes a measurement; the
  // sequencer's waits run out on the clock, which jumps over them.
  bool silent = false;
  ASSERT_TRUE(Serve([&] { return !Runs().SlotInUse(0); },
                    [&] {
                      if (!silent && analyser->Measurements() >= 3) {
                        analyser->SetCompletes(false);
                        silent = true;
                      }
                      const int16_t state = TheSystem().FraAt(0).Status();
                      if (silent && (state == 4 || state == 7 || state == 10 || state == 13)) clock.Jump(1000);
                    }));
  ui.VerifyAllShown();
  int boxes = 0;
  for (const auto& p : ui.shown) boxes += p.text.find("was abandoned") != std::string::npos;
  EXPECT_EQ(boxes, 1);

  // The sweep ended as a finished one does: amplitude 0, front end
  // disconnected, the channel moved on once.
  const std::vector<std::string> unit = UnitMessages();
  EXPECT_EQ(Containing(unit, "CH1;FP1;"), 1);
  EXPECT_EQ(Containing(unit, "CH1;ST;"), 1);
  const std::vector<std::string> sent = analyser->Commands();
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "VA0"), sent.end());

  // The points measured before are kept; none is made up after.
  const std::vector<Record> records = ReadFra(dir / "cell.fra");
  EXPECT_GE(records.size(), 1u);
  EXPECT_LT(records.size(), 10u);
  for (const Record& r : records) {
    ASSERT_GE(r.point, 1);
    ASSERT_LE(r.point, 5);
    EXPECT_NEAR(r.frequency, kSweep[r.point - 1], 1e-3);
    EXPECT_EQ(r.status, 16);
  }
  ExpectRunEnded("cell", 1);
}

// ---- A start without a calibration date, a stop in the sweep ---------------------------

TEST_F(FraRunE2e, AnAnalyserWithoutACalibrationDateStartsAndAStopInTheSweepFreesIt) {
  auto analyser = AddAnalyser(2);
  analyser->SetEmptyQueryReplies(true);
  PromptOptions().CheckEquipCal = true;
  linktest::Trace trace;
  const std::string exp = WriteRunExperiment("cell");
  // No box: a year the analyser does not give is traced, not judged.
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
  EXPECT_EQ(std::count_if(trace.lines.begin(), trace.lines.end(),
                          [](const std::string& l) { return l.rfind("FRA year of cal unknown", 0) == 0; }),
            1);

  // The user stops the run while the analyser measures the first point.
  ASSERT_TRUE(Serve([&] { return analyser->Measurements() >= 1; }));
  Runs().StopExperiment(0);
  ASSERT_TRUE(Serve([&] { return !Runs().SlotInUse(0); }));

  const std::vector<std::string> unit = UnitMessages();
  // The channel stopped in its sweep, never moved on.
  ASSERT_EQ(Containing(unit, "CH1;FP0;"), 1);
  EXPECT_LT(FirstWith(unit, "CH1;CS;", FirstWith(unit, "CH1;FP0;")), unit.size());
  EXPECT_EQ(Containing(unit, "CH1;ST;"), 0);
  // The analyser is ready for the next run with nothing queued, and both
  // files are closed whole.
  EXPECT_EQ(TheSystem().FraAt(0).Status(), 1);
  EXPECT_EQ(TheSystem().FraAt(0).NumberOfJobs(), 0);
  EXPECT_FALSE(TheSystem().FraAt(0).Initialised());
  EXPECT_EQ(runtest::Tail(dir / "cell.fra", 4), "HTFN");
  EXPECT_LE(ReadFra(dir / "cell.fra").size(), 2u);
  EXPECT_TRUE(runtest::SummaryOf(dir / "cell.dat").whole);
}

// ---- Two runs on one analyser -------------------------------------------------------

TEST_F(FraRunE2e, TwoRunsShareOneAnalyserOneSweepAfterTheOther) {
  auto analyser = AddAnalyser(2);
  const std::string first = WriteRunExperiment("first", 0);
  const std::string second = WriteRunExperiment("second", 1);
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, first));
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 1, second));

  ASSERT_TRUE(Serve([&] { return !Runs().SlotInUse(0) && !Runs().SlotInUse(1); }));
  // The second start found the analyser ready and did not set it up again.
  const std::vector<std::string> commands = analyser->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "*ESE48"), 1);

  // The sweeps did not overlap: the one that got the analyser first ended
  // with "ST;" before the other connected its front end.
  const std::vector<std::string> unit = UnitMessages();
  ASSERT_EQ(Containing(unit, "CH1;ST;"), 1);
  ASSERT_EQ(Containing(unit, "CH2;ST;"), 1);
  const bool oneFirst = FirstWith(unit, "CH1;FP0;") < FirstWith(unit, "CH2;FP0;");
  const std::string a = oneFirst ? "CH1;" : "CH2;";
  const std::string b = oneFirst ? "CH2;" : "CH1;";
  EXPECT_LT(FirstWith(unit, a + "ST;"), FirstWith(unit, b + "FP0;"));

  // Each run's .fra holds its own channel's whole sweep (the auxiliary
  // input goes with channel 1 only).
  std::string name;
  ExpectWholeSweep(ReadFra(dir / "first.fra", &name), 1, true);
  EXPECT_EQ(name, "Exp0");
  ExpectWholeSweep(ReadFra(dir / "second.fra", &name), 2, false);
  EXPECT_EQ(name, "Exp1");
  ExpectRunEnded("first", 1);
  ExpectRunEnded("second", 2);
}

// ---- The program's end mid-sweep ------------------------------------------------------

// The program ends while the run sweeps (File > Exit answered Yes, or a
// termination signal with nobody to answer): the .fra the program writes
// ends with its end marker after the points measured, every one intact.
class FraRunEnd : public FraRunE2e, public testing::WithParamInterface<mainwindow::ShutdownAsk> {};

TEST_P(FraRunEnd, TheProgramsEndMidSweepLeavesTheFraWithItsEndMarker) {
  const mainwindow::ShutdownAsk ask = GetParam();
  AddAnalyser(2);
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, WriteRunExperiment("cell")));
  const std::string fra = dir / "cell.fra";
  ASSERT_TRUE(Serve([&] { return ReadFra(fra).size() >= 2; }));
  const std::vector<Record> measured = ReadFra(fra);

  testsupport::EngineShutdownHost ending(host);
  OptionsType options = Options();
  options.WarnUnsavedProject = false;
  platform::MemorySettings settings;
  if (ask == mainwindow::ShutdownAsk::User)
    ui.ExpectMsg(mainwindow::RunningExperimentsExitQuestion(1), platform::MsgResult::Yes);
  EXPECT_EQ(mainwindow::QueryUnload(ending, Runs(), options, ProgramCommandHost(), platform::ui(), settings, ask),
            mainwindow::ShutdownResult::Ended);
  ui.VerifyAllShown();
  EXPECT_TRUE(ending.ended);

  EXPECT_EQ(runtest::Tail(fra, 4), "HTFN");
  EXPECT_EQ((runtest::FileBytes(fra).size() - 696 - 4) % 80, 0u) << "whole points before the end marker";
  const std::vector<Record> kept = ReadFra(fra);
  ASSERT_GE(kept.size(), measured.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    SCOPED_TRACE(k);
    if (k < measured.size()) {
      EXPECT_EQ(kept[k].frequency, measured[k].frequency);
    }
    EXPECT_EQ(kept[k].status, 16);
    EXPECT_NEAR(kept[k].frequency, kSweep[kept[k].point - 1], 1e-3);
  }
  EXPECT_TRUE(runtest::SummaryOf(dir / "cell.dat").whole);
  Runs().ProgramEnding = false;
}

INSTANTIATE_TEST_SUITE_P(Ends, FraRunEnd,
                         testing::Values(mainwindow::ShutdownAsk::User, mainwindow::ShutdownAsk::Nobody),
                         [](const testing::TestParamInfo<mainwindow::ShutdownAsk>& info) {
                           return std::string(info.param == mainwindow::ShutdownAsk::User ? "FileExit" : "Signal");
                         });

}  // namespace
