// A run's analyser procedures: the run initialisation and the .fra header,
// the job-queue monitor, and the measurement sequencer driven tick by tick
// on the fake clock against the simulated analyser on the GPIB bus and the
// unit's front end.
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "caltables/CaliFunc.h"
#include "fra/FraCalibration.h"
#include "fra/FraFileNumbers.h"
#include "fra/FraFunc.h"
#include "fra/FraSequencer.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "shared/Format.h"
#include "shared/Options.h"
#include "shared/PowerBoosterTable.h"
#include "sim/SimulatedGpibFra.h"
#include "AnalyserCalibration.h"
#include "FraTestSupport.h"
#include "support/TempDir.h"

#include <unistd.h>

using namespace fratest;
using gsim::SimulatedGpibFra;
namespace fs = std::filesystem;

namespace {

constexpr int kFraSlot = 3;
constexpr int kSystemUnit = 2;  // the unit's place in the hardware list

// The unit on the command path: every command is logged; its front-end
// commands reach the simulated analyser with the channel they select.
struct UnitEngine : Engine {
  void CreateInstrument(int16_t id, int16_t board, int32_t address, int32_t a, int32_t b) override {
    if (id >= 100) Engine::CreateInstrument(id, board, address, a, b);
  }
  int32_t SendCommand(int16_t id, const std::string& cmd) override {
    if (id >= 100) return Engine::SendCommand(id, cmd);
    unitLog.push_back(cmd);
    if (refuse.count(cmd)) throw platform::AppError(-2147467259, "Engine refused " + cmd);
    size_t start = 0;
    while (start < cmd.size()) {
      size_t end = cmd.find(';', start);
      if (end == std::string::npos) end = cmd.size();
      const std::string part = cmd.substr(start, end - start);
      if (part.rfind("CH", 0) == 0)
        selected = std::stoi(part.substr(2));
      else if (fra && !part.empty())
        fra->FrontEnd(selected, part);
      start = end + 1;
    }
    responses.push_back("00");
    return static_cast<int32_t>(responses.size());
  }
  std::shared_ptr<SimulatedGpibFra> fra;
  Lines unitLog;
  int selected = 0;
};

struct FraRun : World {
  FraRun() {
    SetCommandEngine(&unit);
    for (auto& row : CalDataMainChannel()) row.fill(MakeDefaultCalDataMainChannel());
    for (auto& row : CalDataAuxVChannel()) row.fill(MakeDefaultCalDataAuxVChannel());
    folder = fs::temp_directory_path() / ("frarun_" + std::to_string(::getpid()) + "_" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    run = &NewRun(0, "Exp0");
  }
  ~FraRun() override {
    for (int n = 1; n < 64; ++n) fra::CloseBinaryFile(static_cast<int16_t>(n));
    Runs().RemoveAll();
    std::error_code ec;
    fs::remove_all(folder, ec);
    Options().CheckEquipCal = false;
  }

  // A run in the slot whose experiment holds the system unit (main channel
  // `channel` configured) and the analyser.
  frmExpRunning& NewRun(int slot, const std::string& name, int channel = 0) {
    auto& form = static_cast<frmExpRunning&>(Runs().Install(slot, std::make_unique<frmExpRunning>()));
    form.SetMySlotNumber(static_cast<int16_t>(slot));
    ExperimentClass& e = form.ExperimentBeingRun();
    e.SetUniqueName(name);
    e.SetFraFile((folder / (name + ".fra")).string());
    UnitClass& u = e.UnitAt(0);
    u.SetName("Unit A");
    u.SetUniqueId("UNIT-A");
    u.SetOptionCard(2);
    u.MainChannelAt(channel).SetConfigured(true);
    u.AuxVChannelAt(1).SetUsedWithMainChannel(static_cast<int16_t>(channel + 1));
    FraClass& a = e.FraAt(0);
    a.SetName("Analyser");
    a.SetUniqueId("FRA-1");
    a.SetAssignedToUnit(-1);
    return form;
  }

  // Main channel 0 of the system's unit, its records going to the run's
  // impedance file.
  MainChannelClass& RecordingChannel() {
    MainChannelClass& ch = TheSystem().UnitAt(kSystemUnit).MainChannelAt(0);
    ch.SetFraFileHandle(run->ExperimentBeingRun().FraFileHandle());
    return ch;
  }

  // The system's unit at kSystemUnit with an impedance step on main channel
  // 0, and the analyser of the model in kFraSlot on the bus.
  StepClass& Hardware(int model, float start = 1000, float end = 10, int perDecade = 2) {
    UnitClass& u = TheSystem().UnitAt(kSystemUnit);
    u.SetName("Unit A");
    u.SetUniqueId("UNIT-A");
    u.SetOptionCard(2);
    u.SetGpibAddress(5);
    for (int c = 0; c < 8; ++c) u.AuxVChannelAt(c + 8).SetUsedWithMainChannel(0);
    u.AuxVChannelAt(1).SetUsedWithMainChannel(1);
    MainChannelClass& ch = u.MainChannelAt(0);
    ch.SetCurrentStepNumber(0);
    ch.SetFraFileHandle(0);
    StepClass& step = ch.Schedule().StepAt(0);
    step.StepType = StepTypeImpedance;
    step.SubType = 0;
    step.mode = ModeVoltage;
    step.CurrentRange = 0;
    step.VoltageRange = 0;
    step.AcLevel = 0.01f;
    step.FreqStart = start;
    step.FreqEnd = end;
    step.NumFreqPoints = perDecade;
    step.LogSweep = true;
    step.IntegrationSeconds = true;
    step.IntegrationPeriod = 0.1f;
    step.ImpedanceChannelSelection = 1;

    SimulatedGpibFra::Config config;
    config.model = model;
    config.calibration = DefaultUnitCalibration();
    config.now = [this] { return clock.NowMs(); };
    sim = std::make_shared<SimulatedGpibFra>(config);
    bus->AddGpibFra(0, 7, sim);
    unit.fra = sim;
    unit.useBus = true;
    FraClass& fra = Analyser(kFraSlot, static_cast<int16_t>(model));
    fra.SetUniqueId("FRA-1");
    return step;
  }

  // Hardware() on a fresh analyser and no .fra open: for each case of a
  // table that sweeps again.
  StepClass& FreshHardware(int model, float start = 1000, float end = 10, int perDecade = 2) {
    bus->RemoveDevice(0, 7);
    for (int n = 1; n < 64; ++n) fra::CloseBinaryFile(static_cast<int16_t>(n));
    StepClass& step = Hardware(model, start, end, perDecade);
    TheSystem().FraAt(kFraSlot).SetInitialised(false);
    TheSystem().FraAt(kFraSlot).SetGpibId(0);
    return step;
  }

  std::vector<uint8_t> FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The monitor hands the queued job over; the sequencer then runs tick by
  // tick on the fake clock until it lets its timer go.
  int Sweep(fra::FraRunSequencer& seq, int limit = 20000) {
    seq.tmrFra_Timer();
    int ticks = 0;
    while (seq.tmrFraMeas.Enabled() && ticks < limit) {
      seq.tmrFraMeas_Timer();
      clock.Advance(100);
      ++ticks;
    }
    return ticks;
  }

  int Boxes(const std::string& start) const {
    int n = 0;
    for (const auto& p : ui.shown) n += p.text.rfind(start, 0) == 0;
    return n;
  }

  UnitEngine unit;
  fs::path folder;
  frmExpRunning* run = nullptr;
  std::shared_ptr<SimulatedGpibFra> sim;
};

struct Record {
  int16_t point, unit, channel;
  double frequency;
  std::complex<double> v, i;
  int32_t status;
};
std::vector<Record> Records(const std::vector<uint8_t>& bytes) {
  std::vector<Record> out;
  for (size_t at = 696; at + 80 <= bytes.size(); at += 80) {
    const uint8_t* p = bytes.data() + at;
    Record r{};
    std::memcpy(&r.point, p + 8, 2);
    std::memcpy(&r.unit, p + 10, 2);
    std::memcpy(&r.channel, p + 12, 2);
    std::memcpy(&r.frequency, p + 32, 8);
    double d[4];
    std::memcpy(d, p + 40, 32);
    r.v = {d[0], d[1]};
    r.i = {d[2], d[3]};
    std::memcpy(&r.status, p + 76, 4);
    out.push_back(r);
  }
  return out;
}

}  // namespace

// ---- The .fra header ------------------------------------------------------------

TEST_F(FraRun, HeaderGoldenBytes) {
  ExperimentClass& e = run->ExperimentBeingRun();
  e.SetUniqueName("Exp3");
  // Experiment unit 0 sits at hardware place 2; its option card carries both
  // kinds of auxiliary input.
  TheSystem().UnitAt(kSystemUnit).SetUniqueId("UNIT-A");
  e.UnitAt(0).AuxVChannelAt(1).SetUsedWithMainChannel(3);
  e.UnitAt(0).AuxVChannelAt(15).SetUsedWithMainChannel(8);
  e.UnitAt(0).AuxTChannelAt(4).SetThermocouple(2);
  // A unit whose card has thermocouples only: its voltage links stay 0.
  UnitClass& b = e.UnitAt(1);
  b.SetName("Unit B");
  b.SetUniqueId("UNIT-B");
  b.SetOptionCard(1);
  b.AuxVChannelAt(0).SetUsedWithMainChannel(2);
  b.AuxTChannelAt(0).SetThermocouple(6);
  TheSystem().UnitAt(7).SetUniqueId("UNIT-B");

  const double date = 46000.5;
  const std::vector<uint8_t> got = fra::FraHeaderBytes(e, TheSystem(), date);

  std::vector<uint8_t> want(696, 0);
  auto text = [&](size_t at, const std::string& s, size_t width) {
    for (size_t k = 0; k < width; ++k) want[at + k] = k < s.size() ? static_cast<uint8_t>(s[k]) : ' ';
  };
  auto i16 = [&](size_t at, int16_t v) { std::memcpy(&want[at], &v, 2); };
  text(0, "Galvora_Fra", 32);
  text(32, "5", 16);
  std::memcpy(&want[48], &date, 8);
  text(56, "Exp3", 32);
  text(88, "", 32);
  i16(120 + 2 * (4 * 12 + 2), 2);   // thermocouple input 4 of the unit at place 2
  i16(120 + 2 * (0 * 12 + 7), 6);   // thermocouple input 0 of the unit at place 7
  i16(312 + 2 * (1 * 12 + 2), 3);   // voltage input 1 with main channel 3
  i16(312 + 2 * (15 * 12 + 2), 8);  // voltage input 15 with main channel 8
  EXPECT_EQ(got, want);
}

// ---- Run initialisation ------------------------------------------------------------

TEST_F(FraRun, InitialisationOpensAFreshFileAndReadiesTheAnalyser) {
  Hardware(2);
  const fs::path file = folder / "Exp0.fra";
  { std::ofstream(file) << std::string(5000, 'x'); }  // the last run's file
  fra::FraRunSequencer seq(*run);
  ASSERT_TRUE(seq.InitialiseFRAs());
  ExperimentClass& e = run->ExperimentBeingRun();
  EXPECT_GE(e.FraFileHandle(), 1);
  EXPECT_TRUE(fra::BinaryFileOpen(e.FraFileHandle()));
  EXPECT_EQ(fs::file_size(file), 696u);
  const MainChannelClass& ch = e.UnitAt(0).MainChannelAt(0);
  EXPECT_EQ(TrimString(ch.FraFilename()), file.string());
  EXPECT_EQ(ch.FraFileHandle(), e.FraFileHandle());
  EXPECT_EQ(ch.FraSystemNumber(), kFraSlot);
  EXPECT_TRUE(TheSystem().FraAt(kFraSlot).Initialised());
  EXPECT_EQ(TheSystem().FraAt(kFraSlot).Status(), 1);
  EXPECT_TRUE(seq.tmrFra.Enabled());
  EXPECT_FALSE(Runs().FraMeasurementBusy);

  // A second run on the same analyser leaves it as the first made it.
  TheSystem().FraAt(kFraSlot).SetStatus(7);
  frmExpRunning& second = NewRun(1, "Exp1", 1);
  fra::FraRunSequencer seq2(second);
  const size_t commands = unit.sent.size() + unit.sent.size();
  ASSERT_TRUE(seq2.InitialiseFRAs());
  EXPECT_EQ(TheSystem().FraAt(kFraSlot).Status(), 7);
  EXPECT_EQ(unit.sent.size() + unit.sent.size(), commands);

  seq.tmrFra.SetEnabled(false);
  seq2.tmrFra.SetEnabled(false);
  const int64_t before = clock.NowMs();
  fra::EndRunFraFile(e);
  const std::vector<uint8_t> bytes = FileBytes(file);
  ASSERT_EQ(bytes.size(), 700u);
  EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "HTFN");
  EXPECT_TRUE(trace.Has("Closing FRA data file"));
  EXPECT_EQ(clock.NowMs() - before, 1000);
  // A second end finds the file closed: no marker, no trace, no wait.
  fra::EndRunFraFile(e);
  EXPECT_EQ(FileBytes(file).size(), 700u);
  EXPECT_EQ(trace.Count("Closing FRA data file"), 1);
  EXPECT_EQ(clock.NowMs() - before, 1000);
}

TEST_F(FraRun, InitialisationWithoutAnalysersTouchesNoFile) {
  run->ExperimentBeingRun().FraAt(0).SetName("  ");
  fra::FraRunSequencer seq(*run);
  EXPECT_TRUE(seq.InitialiseFRAs());
  EXPECT_FALSE(fs::exists(folder / "Exp0.fra"));
  EXPECT_FALSE(seq.tmrFra.Enabled());
  EXPECT_EQ(run->ExperimentBeingRun().FraFileHandle(), 0);
}

TEST_F(FraRun, AnotherRunsFileIsNeverDeletedAndAFailedOpenKeepsNoHandle) {
  Hardware(2);
  fra::FraRunSequencer first(*run);
  ASSERT_TRUE(first.InitialiseFRAs());
  // A second run named onto the same file: the start fails, the first
  // run's file stays open and whole.
  frmExpRunning& second = NewRun(1, "Exp1", 1);
  second.ExperimentBeingRun().SetFraFile(run->ExperimentBeingRun().FraFile());
  fra::FraRunSequencer seq2(second);
  ui.ExpectMsg("is being written by another running experiment");
  EXPECT_FALSE(seq2.InitialiseFRAs());
  EXPECT_EQ(Boxes("The FRA data file "), 1);
  EXPECT_TRUE(fra::BinaryFileOpen(run->ExperimentBeingRun().FraFileHandle()));
  EXPECT_EQ(fs::file_size(folder / "Exp0.fra"), 696u);
  EXPECT_EQ(second.ExperimentBeingRun().FraFileHandle(), 0);

  // A path that cannot be opened (a folder) leaves no file number behind.
  frmExpRunning& third = NewRun(2, "Exp2", 2);
  fs::create_directories(folder / "adir");
  third.ExperimentBeingRun().SetFraFile((folder / "adir").string() + "/");
  fra::FraRunSequencer seq3(third);
  ui.ExpectMsg("The FRA data file could not be created");
  EXPECT_FALSE(seq3.InitialiseFRAs());
  EXPECT_EQ(third.ExperimentBeingRun().FraFileHandle(), 0);
  EXPECT_FALSE(Runs().FraMeasurementBusy);
}

TEST_F(FraRun, AFileIsNeverCreatedThroughALinkPlantedAtItsName) {
  Hardware(2);
  testsupport::TempDir elsewhere;
  const std::string target = elsewhere / "planted.fra";
  const fs::path file = folder / "Exp0.fra";
  ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);  // points nowhere yet
  fra::FraRunSequencer seq(*run);
  ui.ExpectMsg("is a link");
  EXPECT_FALSE(seq.InitialiseFRAs());
  ui.VerifyAllShown();
  EXPECT_NE(ui.shown.back().text.find(file.string()), std::string::npos) << ui.shown.back().text;
  EXPECT_FALSE(fs::exists(target)) << "nothing written outside the folder";
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(run->ExperimentBeingRun().FraFileHandle(), 0);
  EXPECT_FALSE(seq.tmrFra.Enabled());
}

TEST_F(FraRun, CalibrationAge) {
  struct Case {
    int model;
    std::string year;  // what the analyser answers "YR?"
    bool warns;
    std::string traced;
  };
  // The wall clock says 2019.
  clock.SetWall(OleDateToTimePoint(OleDateFromParts({2019, 6, 1})));
  const Case cases[] = {
      {2, "17", true, "FRA year of cal = 2017"},
      {2, "18", false, "FRA year of cal = 2018"},
      {4, "51", true, "FRA year of cal = 1951"},
      {2, "50", false, "FRA year of cal = 2050"},
      {3, "17", true, "FRA year of cal = 2017"},
      {0, "10", false, ""},  // the 5940 has no calibration date
  };
  Options().CheckEquipCal = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    SCOPED_TRACE(c.year);
    bus->RemoveDevice(0, 7);
    Hardware(c.model);
    TheSystem().FraAt(kFraSlot).SetInitialised(false);
    TheSystem().FraAt(kFraSlot).SetGpibId(0);
    // the analyser's answer to "YR?"
    SimulatedGpibFra::Config config;
    config.model = c.model;
    config.year = c.year;
    config.now = [this] { return clock.NowMs(); };
    bus->RemoveDevice(0, 7);
    sim = std::make_shared<SimulatedGpibFra>(config);
    bus->AddGpibFra(0, 7, sim);
    unit.fra = sim;
    ui.shown.clear();
    trace.lines.clear();
    if (c.warns) ui.ExpectMsg("has expired");
    for (int n = 1; n < 64; ++n) fra::CloseBinaryFile(static_cast<int16_t>(n));
    fra::FraRunSequencer seq(*run);
    ASSERT_TRUE(seq.InitialiseFRAs());
    EXPECT_EQ(Boxes("The calibration for the FRA on card 0, address 7 has expired."), c.warns ? 1 : 0);
    if (!c.traced.empty()) {
      EXPECT_TRUE(trace.Has(c.traced));
    }
  }
}

TEST_F(FraRun, AnEmptyCalibrationYearIsTracedNotAFailure) {
  Hardware(2);
  sim->SetEmptyQueryReplies(true);
  Options().CheckEquipCal = true;
  fra::FraRunSequencer seq(*run);
  EXPECT_TRUE(seq.InitialiseFRAs());
  EXPECT_EQ(CountStarting(trace, "FRA year of cal unknown"), 1);
  EXPECT_TRUE(ui.shown.empty());
}

// ---- Job-queue monitor --------------------------------------------------------------

TEST_F(FraRun, MonitorHandsOverOnlyItsOwnIdleJobs) {
  Hardware(2);
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  // A second run holds main channel 1 of the same unit and shares the analyser.
  frmExpRunning& other = NewRun(1, "Exp1", 1);
  TheSystem().UnitAt(kSystemUnit).MainChannelAt(1).Schedule().StepAt(0).StepType = StepTypeImpedance;
  fra::FraRunSequencer mine(*run);
  fra::FraRunSequencer theirs(other);

  struct Case {
    const char* what;
    int16_t status;
    int channel;   // of the top job
    bool busy;
    bool mineTakes, theirsTakes;
  };
  const Case cases[] = {
      {"idle, my channel", 1, 0, false, true, false},
      {"not initialised, my channel", 0, 0, false, true, false},
      {"idle, their channel", 1, 1, false, false, true},
      {"in a sweep", 5, 0, false, false, false},
      {"another tick is busy", 1, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (fra.NumberOfJobs() > 0) fra.RemoveTopmostJob();
    fra.AddJobToQueue(kSystemUnit, static_cast<int16_t>(c.channel));
    fra.SetStatus(c.status);
    Runs().FraMeasurementBusy = c.busy;
    for (auto* s : {&mine, &theirs}) {
      s->tmrFraMeas.SetEnabled(false);
      s->StopTimers();
      s->tmrFra.SetInterval(1000);
      s->tmrFra.SetEnabled(true);
    }
    fra.SetStatus(c.status);
    TheSystem().SetUnitIndex(5);
    mine.tmrFra_Timer();
    theirs.tmrFra_Timer();
    Runs().FraMeasurementBusy = false;
    EXPECT_EQ(mine.tmrFraMeas.Enabled(), c.mineTakes);
    EXPECT_EQ(theirs.tmrFraMeas.Enabled(), c.theirsTakes);
    EXPECT_TRUE(mine.tmrFra.Enabled());
    EXPECT_EQ(TheSystem().UnitIndex(), 5);  // the cursors put back
    EXPECT_EQ(fra.NumberOfJobs(), 1);
    if (c.mineTakes) {
      EXPECT_EQ(mine.CurrentFraIndex, kFraSlot);
      EXPECT_EQ(mine.CurrentUnitIndex, kSystemUnit);
      EXPECT_EQ(mine.CurrentExpUnitIndex, 0);
      EXPECT_EQ(mine.CurrentChannelIndex, 0);
      EXPECT_EQ(mine.CurrentExpFraIndex, 0);
    }
  }
}

TEST_F(FraRun, MonitorHandsNoSecondJobWhileItsSequencerHoldsOne) {
  Hardware(2);
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.SetStatus(1);
  fra.AddJobToQueue(kSystemUnit, 0);
  fra::FraRunSequencer seq(*run);
  seq.tmrFra_Timer();
  ASSERT_TRUE(seq.HoldingJob());
  // A second analyser of the run with a job of its own waits.
  FraClass& second = Analyser(5, 2, 0, 9);
  second.SetUniqueId("FRA-2");
  FraClass& copy = run->ExperimentBeingRun().FraAt(1);
  copy.SetName("Second");
  copy.SetUniqueId("FRA-2");
  run->ExperimentBeingRun().UnitAt(0).MainChannelAt(3).SetConfigured(true);
  TheSystem().UnitAt(kSystemUnit).MainChannelAt(3).Schedule().StepAt(0).StepType = StepTypeImpedance;
  second.SetStatus(1);
  second.AddJobToQueue(kSystemUnit, 3);
  seq.tmrFra_Timer();
  EXPECT_EQ(seq.CurrentFraIndex, kFraSlot);
  EXPECT_EQ(seq.CurrentChannelIndex, 0);
}

TEST_F(FraRun, MonitorDropsAnOrphanTopJob) {
  Hardware(2);
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.SetStatus(1);
  struct Case {
    const char* what;
    int channel;
    int16_t stepType;
  };
  const Case cases[] = {
      {"a channel no run holds", 6, StepTypeImpedance},
      {"a channel past its impedance step", 0, StepTypeNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace.lines.clear();
    TheSystem().UnitAt(kSystemUnit).MainChannelAt(c.channel).Schedule().StepAt(0).StepType = c.stepType;
    fra.AddJobToQueue(kSystemUnit, static_cast<int16_t>(c.channel));
    fra::FraRunSequencer seq(*run);
    seq.tmrFra_Timer();
    EXPECT_EQ(fra.NumberOfJobs(), 0);
    EXPECT_FALSE(seq.tmrFraMeas.Enabled());
    EXPECT_EQ(CountStarting(trace, "Dropping FRA 3 job for unit 2 channel " + std::to_string(c.channel + 1)), 1);
  }
}

TEST_F(FraRun, AStoppingRunsMonitorAndSequencerStartNothing) {
  Hardware(2);
  fra::FraRunServices services;
  app::ScopedService<run::RunFraService> use(&services);
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  ASSERT_TRUE(services.InitialiseFRAs(*run));
  fra::FraRunSequencer& seq = *services.Sequencer(*run);
  fra.AddJobToQueue(kSystemUnit, 0);
  seq.tmrFra_Timer();
  seq.tmrFraMeas_Timer();  // the set-up
  ASSERT_EQ(fra.Status(), 2);
  ASSERT_TRUE(services.AnalyserHeld(kFraSlot));
  // The run stops mid-sweep: its analyser is ready again at once, and the
  // next ticks send nothing.
  run->StopExperiment();
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_FALSE(seq.HoldingJob());
  EXPECT_FALSE(seq.tmrFra.Enabled());
  const size_t sent = unit.unitLog.size() + unit.sent.size();
  fra.SetStatus(4);
  seq.tmrFraMeas_Timer();
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_FALSE(seq.tmrFraMeas.Enabled());
  fra.AddJobToQueue(kSystemUnit, 0);
  seq.tmrFra_Timer();
  EXPECT_FALSE(seq.tmrFraMeas.Enabled());
  EXPECT_EQ(unit.unitLog.size() + unit.sent.size(), sent);
}

// ---- Measurement sequencer ------------------------------------------------------------

namespace {
// Lines of `log` that contain `text`.
int Containing(const Lines& log, const std::string& text) {
  int n = 0;
  for (const auto& l : log) n += l.find(text) != std::string::npos;
  return n;
}
}  // namespace

TEST_F(FraRun, ASweepRecordsTheCellOnEachModel) {
  for (int model : {2, 0, 1, 3, 4}) {
    SCOPED_TRACE(model);
    FreshHardware(model);
    unit.unitLog.clear();
    run->RangeCommandSent = {};
    fra::FraRunSequencer seq(*run);
    ASSERT_TRUE(seq.InitialiseFRAs());
    MainChannelClass& ch = RecordingChannel();
    TheSystem().FraAt(kFraSlot).AddJobToQueue(kSystemUnit, 0);
    Sweep(seq);
    ASSERT_FALSE(seq.tmrFraMeas.Enabled());
    EXPECT_EQ(TheSystem().FraAt(kFraSlot).Status(), 1);
    EXPECT_EQ(TheSystem().FraAt(kFraSlot).NumberOfJobs(), 0);
    EXPECT_TRUE(ch.DoneFra());
    EXPECT_FALSE(seq.HoldingJob());
    fra::EndRunFraFile(run->ExperimentBeingRun());

    const std::vector<Record> records = Records(FileBytes(folder / "Exp0.fra"));
    const double freqs[] = {1000, 316.2278, 100, 31.62278, 10};
    ASSERT_EQ(records.size(), 10u);
    const gsim::CellModel cell;
    for (size_t k = 0; k < 10; ++k) {
      const Record& r = records[k];
      SCOPED_TRACE(k);
      EXPECT_NEAR(r.frequency, freqs[k / 2], freqs[k / 2] * 1e-6);
      EXPECT_EQ(r.point, static_cast<int16_t>(k / 2 + 1));
      EXPECT_EQ(r.unit, kSystemUnit);
      EXPECT_EQ(r.channel, k % 2 ? 17 : 0);  // auxiliary input 1 after the main channel
      EXPECT_EQ(r.status, 16);
      const std::complex<double> z = r.v / r.i;
      const std::complex<double> want = cell.Impedance(r.frequency) * (k % 2 ? 0.5 : 1.0);
      EXPECT_NEAR(std::abs(z - want) / std::abs(want), 0.0, 1e-3) << z << " vs " << want;
    }
    // The set-up, a range change from the 5 A start and the end of the step,
    // each on the channel it means.
    EXPECT_EQ(Containing(unit.unitLog, "CH1;RI1;"), 1);
    EXPECT_GE(Containing(unit.unitLog, "CH1;RI"), 2);
    EXPECT_EQ(Containing(unit.unitLog, "CH1;FP0;"), 1);
    EXPECT_EQ(Containing(unit.unitLog, "CH18;RV1;"), 1);  // once per run and input
    EXPECT_EQ(unit.unitLog.back(), "CH1;ST;");
    EXPECT_EQ(Containing(unit.unitLog, "CH1;FP1;"), 1);
  }
}

TEST_F(FraRun, SweepSetUpRangesBiasAndGain) {
  struct Case {
    const char* what;
    int model;
    int16_t mode, currentRange, voltageRange, channelRange;
    float startLevel, acLevel;
    int16_t vbias, cbias;
    Lines want;       // unit commands of the set-up after the channel's "CH1;"
    int16_t rangeInUse;
    std::string traced;
  };
  const Case cases[] = {
      {"current control, 50 mA", 2, 1, 0, 1, 2, 0.01f, 0.02f, 0, 0,
       {"CH1;RI3;", "CH1;", "CH1;FB0;", "CH1;FG1;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"}, 3,
       "Setting current to range 50mA"},
      {"a total on a bound goes to the larger range", 2, 1, 0, 1, 1, 0.4f, 0.0f, 0, 0,
       {"CH1;RI1;", "CH1;", "CH1;FB0;", "CH1;FG1;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"}, 1,
       "Already on correct current range"},
      {"smallest range allowed", 2, 1, 8, 1, 1, 0.0001f, 0.0f, 0, 0,
       {"CH1;RI3;", "CH1;", "CH1;FB0;", "CH1;FG1;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"}, 3,
       "Best current range to use is 500uA"},
      {"fixed ranges, bias rejection 1 and 1", 2, 0, 4, 2, 1, 0, 0.05f, 1, 1,
       {"CH1;", "CH1;FV0;", "CH1;FI0;", "CH1;FB1;", "CH1;FG0;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"}, 4,
       "Current is set to fixed range : 5mA"},
      {"voltage bias level, small amplitude on a 5940", 0, 0, 4, 2, 1, 0, 0.05f, 2, 3,
       {"CH1;", "CH1;FV1;", "CH1;FR0.5;", "CH1;FB1;", "CH1;FG1;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"},
       4, "FRA gain is x100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bus->RemoveDevice(0, 7);
    StepClass& step = Hardware(c.model);
    step.mode = c.mode;
    step.SubType = 0;
    step.CurrentRange = c.currentRange;
    step.VoltageRange = c.voltageRange;
    step.StartLevel = c.startLevel;
    step.AcLevel = c.acLevel;
    step.VoltageBiasRejectMode = c.vbias;
    step.VoltageBiasRejectLevel = 0.5f;
    step.CurrentBiasRejectMode = c.cbias;
    step.NumFreqPoints = 1;
    TheSystem().UnitAt(kSystemUnit).MainChannelAt(0).SetCurrentRange(c.channelRange);
    FraClass& fra = TheSystem().FraAt(kFraSlot);
    fra.SetStatus(1);
    fra.SetGpibId(0);
    fra.AddJobToQueue(kSystemUnit, 0);
    fra::FraRunSequencer seq(*run);
    seq.tmrFra_Timer();
    unit.unitLog.clear();
    trace.lines.clear();
    seq.tmrFraMeas_Timer();
    EXPECT_EQ(fra.Status(), 2);
    Lines got(unit.unitLog.begin() + 1, unit.unitLog.end());
    EXPECT_EQ(unit.unitLog.front(), "CH1;");
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(seq.FraRangeInUse, c.rangeInUse);
    EXPECT_EQ(fra::FraFrequencyList(kFraSlot), std::vector<float>{1000.0f});
    EXPECT_GE(CountStarting(trace, c.traced), 1);
    while (fra.NumberOfJobs() > 0) fra.RemoveTopmostJob();
  }
}

TEST_F(FraRun, AnAnalyserThatNeverCompletesIsAbandoned) {
  Hardware(2);
  fra::FraRunSequencer seq(*run);
  ASSERT_TRUE(seq.InitialiseFRAs());
  sim->SetCompletes(false);
  ui.ExpectMsg("was abandoned: the analyser did not complete its measurement");
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  fra.AddJobToQueue(kSystemUnit, 4);  // another channel's job waits behind it
  const int ticks = Sweep(seq);
  EXPECT_LT(ticks, 20000);
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_FALSE(seq.HoldingJob());
  ASSERT_EQ(fra.NumberOfJobs(), 1);
  fra.SetJobQueueIndex(0);
  EXPECT_EQ(fra.JobChannel(), 4);
  EXPECT_EQ(Boxes("The impedance sweep of unit 2, channel 1 was abandoned"), 1);
  EXPECT_EQ(trace.Count("Sending command again"), fra::FraRunSequencer::kGiveUpCount);
  EXPECT_EQ(unit.unitLog.back(), "CH1;ST;");
  EXPECT_EQ(unit.unitLog[unit.unitLog.size() - 2], "CH1;FP1;");
  EXPECT_EQ(unit.Texts().back(), "VA0");
}

TEST_F(FraRun, AStateThatKeepsFailingAbandonsTheSweep) {
  Hardware(2);
  fra::FraRunSequencer seq(*run);
  ASSERT_TRUE(seq.InitialiseFRAs());
  unit.refuse.insert("CH1;FP0;");
  ui.ExpectMsg("was abandoned: a step of the measurement kept failing");
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  Sweep(seq);
  EXPECT_EQ(trace.Count("FP0 failed"), fra::FraRunSequencer::kGiveUpCount);
  EXPECT_EQ(Boxes("The impedance sweep of unit 2, channel 1 was abandoned"), 1);
  EXPECT_EQ(fra.NumberOfJobs(), 0);
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_EQ(unit.unitLog.back(), "CH1;ST;");
}

TEST_F(FraRun, ARefusedRangeChangeReusesItsReadingAndAFailedWriteIsReportedOnce) {
  StepClass& step = Hardware(2, 1000, 316.2278f, 2);  // two points
  step.ImpedanceChannelSelection = 0;
  fra::FraRunSequencer seq(*run);
  ASSERT_TRUE(seq.InitialiseFRAs());
  MainChannelClass& ch = TheSystem().UnitAt(kSystemUnit).MainChannelAt(0);
  // The records go to a number with no file behind it.
  ch.SetFraFileHandle(40);
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  seq.tmrFra_Timer();
  while (fra.Status() != 8) {
    seq.tmrFraMeas_Timer();
    clock.Advance(100);
  }
  // The cell's current at 10 mA x 10 wants a smaller range than 5 A.
  unit.refuse.insert("CH1;RI2;");
  unit.refuse.insert("CH1;RI3;");
  unit.refuse.insert("CH1;RI4;");
  const size_t measured = sim->Measurements();
  const size_t reads = unit.sent.size();
  seq.tmrFraMeas_Timer();
  EXPECT_EQ(fra.Status(), 8);
  unit.refuse.clear();
  ui.ExpectMsg("could not be written");
  seq.tmrFraMeas_Timer();
  EXPECT_EQ(fra.Status(), 3);  // the range changed: the point is measured again
  EXPECT_EQ(sim->Measurements(), measured);
  EXPECT_EQ(unit.sent.size(), reads);  // no second reading was asked for
  Sweep(seq);
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_EQ(Boxes("The impedance data of this experiment could not be written"), 1);
  EXPECT_EQ(CountStarting(trace, "FRA record of unit 2 channel 0 could not be written"), 2);
}

TEST_F(FraRun, IntegrationTimeOfAPoint) {
  struct Case {
    bool seconds;
    float period, frequency, want;
    bool traced;
  };
  const Case cases[] = {
      {true, 0.5f, 1.0f, 1.0f, true},     // a period longer than the time
      {true, 0.5f, 10.0f, 0.5f, false},
      {true, 0.5f, 2.0f, 0.5f, false},    // a period equal to the time
      {false, 10.0f, 50.0f, 0.2f, false}, // cycles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    bus->RemoveDevice(0, 7);
    StepClass& step = Hardware(2, c.frequency, c.frequency, 1);
    step.IntegrationSeconds = c.seconds;
    step.IntegrationPeriod = c.period;
    step.IntegrationMode = 3;
    FraClass& fra = TheSystem().FraAt(kFraSlot);
    fra.SetStatus(1);
    fra.SetGpibId(0);
    while (fra.NumberOfJobs() > 0) fra.RemoveTopmostJob();
    fra.AddJobToQueue(kSystemUnit, 0);
    fra::FraRunSequencer seq(*run);
    seq.tmrFra_Timer();
    seq.tmrFraMeas_Timer();
    trace.lines.clear();
    seq.tmrFraMeas_Timer();
    EXPECT_EQ(fra.Status(), 3);
    EXPECT_NEAR(seq.FraIntegrationTime, c.want, 1e-6);
    EXPECT_NEAR(sim->CurrentSettings().integrationSeconds, c.want, 1e-6);
    EXPECT_EQ(sim->CurrentSettings().autoIntegration, 3);
    EXPECT_EQ(CountStarting(trace, "Period is longer than integration time"), c.traced ? 1 : 0);
    EXPECT_EQ(seq.FraRangeAttempt, 1);
  }
}

TEST_F(FraRun, AResultThatCannotBeUsedIsMeasuredAgainNeverRecorded) {
  StepClass& step = Hardware(2, 100, 100, 1);
  step.ImpedanceChannelSelection = 0;
  fra::FraRunSequencer seq(*run);
  ASSERT_TRUE(seq.InitialiseFRAs());
  RecordingChannel();
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  seq.tmrFra_Timer();
  while (fra.Status() != 5) {
    seq.tmrFraMeas_Timer();
    clock.Advance(100);
  }
  // V1 comes back beyond the float range: V1 is measured again.
  sim->SetNextResultText("+1.000000E+03,+5.000000E+39,+0.000000E+00,0");
  // The waiting result was queued before; the text replaces the next one.
  seq.tmrFraMeas_Timer();
  const size_t before = sim->Measurements();
  Sweep(seq);
  EXPECT_GT(sim->Measurements(), before);
  EXPECT_EQ(fra.Status(), 1);
  fra::EndRunFraFile(run->ExperimentBeingRun());
  const std::vector<Record> records = Records(FileBytes(folder / "Exp0.fra"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_LT(std::abs(records[0].v), 10.0);
}

TEST_F(FraRun, APausedChannelHoldsTheSweepWithoutACommand) {
  Hardware(2);
  fra::FraRunSequencer seq(*run);
  ASSERT_TRUE(seq.InitialiseFRAs());
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  seq.tmrFra_Timer();
  MainChannelClass& ch = TheSystem().UnitAt(kSystemUnit).MainChannelAt(0);
  for (int hold = 0; hold < 3; ++hold) {
    SCOPED_TRACE(hold);
    ch.SetPaused(hold == 0);
    ch.SetOverRange(hold == 1);
    ch.SetSafetyLimit(hold == 2 ? 4 : 0);
    const size_t sent = unit.unitLog.size() + unit.sent.size();
    trace.lines.clear();
    seq.tmrFraMeas_Timer();
    EXPECT_EQ(fra.Status(), 1);
    EXPECT_TRUE(seq.tmrFraMeas.Enabled());
    EXPECT_EQ(unit.unitLog.size() + unit.sent.size(), sent);
    EXPECT_TRUE(trace.lines.empty());
  }
}

TEST_F(FraRun, AFailureInsideAStepTakesTheErrorExit) {
  StepClass& step = Hardware(2, 100, 100, 1);
  step.ImpedanceChannelSelection = 0;
  step.SubType = 1;  // current-controlled: the amplitude comes from the channel's gain
  step.mode = ModeCurrent;
  // An unfilled calibration table: its zero gain is refused, never sent.
  CalDataMainChannel()[kSystemUnit][0] = CalDataMainChannelType{};
  fra::FraRunSequencer seq(*run);
  ASSERT_TRUE(seq.InitialiseFRAs());
  RecordingChannel();
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  for (int k = 1; k < fra::FraRunSequencer::kGiveUpCount; ++k)
    ui.ExpectMsg("An error occurred whilst performing an FRA measurement");
  ui.ExpectMsg("was abandoned: a step of the measurement kept failing");
  Sweep(seq);
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_EQ(fra.NumberOfJobs(), 0);
  EXPECT_EQ(unit.unitLog.back(), "CH1;ST;");
  for (const auto& text : unit.Texts())
    if (text.rfind("VA", 0) == 0) {
      EXPECT_EQ(text, "VA0");
    }
  fra::EndRunFraFile(run->ExperimentBeingRun());
  EXPECT_TRUE(Records(FileBytes(folder / "Exp0.fra")).empty());
}

TEST_F(FraRun, LinkedAuxiliaryInputsInOrderAndTheirRangeSetOncePerRun) {
  Hardware(2, 1000, 316.2278f, 2);  // two points
  UnitClass& u = TheSystem().UnitAt(kSystemUnit);
  u.AuxVChannelAt(1).SetUsedWithMainChannel(0);
  u.AuxVChannelAt(2).SetUsedWithMainChannel(1);
  u.AuxVChannelAt(5).SetUsedWithMainChannel(2);  // another main channel's: skipped
  u.AuxVChannelAt(15).SetUsedWithMainChannel(1);
  run->RangeCommandSent = {};
  fra::FraRunSequencer seq(*run);
  ASSERT_TRUE(seq.InitialiseFRAs());
  u.MainChannelAt(0).SetFraFileHandle(run->ExperimentBeingRun().FraFileHandle());
  TheSystem().FraAt(kFraSlot).AddJobToQueue(kSystemUnit, 0);
  Sweep(seq);
  fra::EndRunFraFile(run->ExperimentBeingRun());
  std::vector<int> channels;
  for (const Record& r : Records(FileBytes(folder / "Exp0.fra"))) channels.push_back(r.channel);
  EXPECT_EQ(channels, (std::vector<int>{0, 18, 31, 0, 18, 31}));
  EXPECT_EQ(Containing(unit.unitLog, "CH19;RV1;"), 1);
  EXPECT_EQ(Containing(unit.unitLog, "CH32;RV1;"), 1);
  EXPECT_EQ(Containing(unit.unitLog, "CH22;"), 0);
  EXPECT_EQ(trace.Count("RV1 skipped"), 2);
  // Back on the main channel once per point, after its last input.
  EXPECT_EQ(trace.Count("Switching 7350 FRA multiplexer to channel 1"), 3);
}

TEST_F(FraRun, AnAnalyserThatCannotBeInitialisedIsGivenUpAfterThreeTries) {
  Hardware(2);
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.SetStatus(0);
  fra.SetGpibId(0);
  fra.AddJobToQueue(kSystemUnit, 0);
  unit.refuse.insert(" *ESE48");  // the analyser refuses its set-up
  fra::FraRunSequencer seq(*run);
  ui.ExpectMsg("was abandoned: the analyser could not be initialised");
  Sweep(seq);
  EXPECT_EQ(CountStarting(trace, "Initialising FRA : "), fra::FraRunSequencer::kGiveUpCount);
  EXPECT_EQ(Boxes("The impedance sweep of unit 2, channel 1 was abandoned: the analyser could not be initialised"), 1);
  EXPECT_EQ(fra.NumberOfJobs(), 0);
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_FALSE(seq.tmrFraMeas.Enabled());
}

TEST_F(FraRun, ABoosterOnTheChannelScalesItsVoltageAndCurrentButNotItsAuxiliaryInput) {
  LoadBoosterList();
  struct Case {
    const char* what;
    int16_t model;
    int16_t channel;  // the booster drives main channel channel + 1
    double vFactor, iFactor;
    std::string traced;  // the current factor's trace line
  };
  // The point is measured on the 500 mA range (2) after the first reading.
  const Case cases[] = {
      {"a 2860, its factor for the range measured on", 0, 0, 10, 9722.5,
       "Applying current scaling factor to FRA V for unit 2, channel 0 : 9722.5"},
      {"a 6 V booster", 5, 0, 1, 10000, "Applying current scaling factor to FRA V for unit 2, channel 0 : 10000"},
      {"a booster on another channel", 0, 3, 1, 1, ""},
  };
  const gsim::CellModel cell;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshHardware(2, 1000, 1000, 1);
    PowerBoosterClass& booster = run->ExperimentBeingRun().PowerBoosterAt(4);
    booster.SetName("Booster");
    booster.SetModel(c.model);
    booster.SetAssignedToUnit(kSystemUnit);
    booster.SetAssignedToMainChannel(c.channel);
    trace.lines.clear();
    fra::FraRunSequencer seq(*run);
    ASSERT_TRUE(seq.InitialiseFRAs());
    MainChannelClass& ch = RecordingChannel();
    TheSystem().FraAt(kFraSlot).AddJobToQueue(kSystemUnit, 0);
    Sweep(seq);
    fra::EndRunFraFile(run->ExperimentBeingRun());

    const std::vector<Record> records = Records(FileBytes(folder / "Exp0.fra"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(ch.CurrentRange(), 2);
    // The amplitude is 10 mV on the cell; the booster's factors multiply it
    // and the current alike.
    EXPECT_NEAR(std::abs(records[0].v), 0.01 * c.vFactor, 1e-5 * c.vFactor);
    const std::complex<double> z = records[0].v / records[0].i;
    const std::complex<double> want = cell.Impedance(1000) * (c.vFactor / c.iFactor);
    EXPECT_LT(std::abs(z - want) / std::abs(want), 1e-3) << z << " vs " << want;
    const std::complex<double> aux = records[1].v / records[1].i;
    EXPECT_LT(std::abs(aux - cell.Impedance(1000) * 0.5) / std::abs(cell.Impedance(1000) * 0.5), 1e-3);
    if (c.traced.empty()) {
      EXPECT_EQ(CountStarting(trace, "Applying"), 0);
    } else {
      EXPECT_EQ(trace.Count(c.traced), 1);
    }
    booster.SetName("");
  }
}

TEST(FraRangeNames, ACodeWithoutALabelShowsItsBoxAndGivesNoName) {
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scoped{&ui};
  EXPECT_EQ(fra::GetCurrentRangeName(2), "500mA");
  EXPECT_EQ(fra::GetVoltageRangeName(3), "100mV");
  EXPECT_TRUE(ui.shown.empty());
  ui.ExpectMsg("GetCurrentRangeName : Bad range code");
  EXPECT_EQ(fra::GetCurrentRangeName(7), "");
  ui.ExpectMsg("GetCurrentRangeName : Bad range code");
  EXPECT_EQ(fra::GetCurrentRangeName(-1), "");
  ui.ExpectMsg("GetVoltageRangeName : Bad range code");
  EXPECT_EQ(fra::GetVoltageRangeName(4), "");
  ui.VerifyAllShown();
}
