// A run's analyser procedures before the measurement: the .fra header, the
// run initialisation that opens the run's file and readies its analysers,
// and the job-queue monitor that hands a queued job to the sequencer.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hardware/SessionSystem.h"
#include "platform/ServiceSet.h"
#include "platform/Timer.h"
#include "session/SessionRuns.h"
#include "shared/Format.h"
#include "shared/PromptOptions.h"
#include "shared/Resources.h"
#include "support/TempDir.h"
#include "FraRunRig.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"
#include "platform/Clock.h"

using namespace fratest;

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
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  ExperimentClass& e = run->ExperimentBeingRun();
  EXPECT_GE(e.FraFileHandle(), 1);
  EXPECT_TRUE(fra::ProgramFraRunContext().files.BinaryFileOpen(e.FraFileHandle()));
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
  fra::FraRunSequencer seq2(second, fra::ProgramFraRunContext());
  const size_t commands = unit.sent.size() + unit.sent.size();
  ASSERT_TRUE(seq2.InitialiseFRAs());
  EXPECT_EQ(TheSystem().FraAt(kFraSlot).Status(), 7);
  EXPECT_EQ(unit.sent.size() + unit.sent.size(), commands);

  seq.tmrFra.SetEnabled(false);
  seq2.tmrFra.SetEnabled(false);
  const int64_t before = clock.NowMs();
  fra::EndRunFraFile(e, fra::ProgramFraRunContext().files, platform::clock());
  const std::vector<uint8_t> bytes = FileBytes(file);
  ASSERT_EQ(bytes.size(), 700u);
  EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "HTFN");
  EXPECT_TRUE(trace.Has("Closing FRA data file"));
  EXPECT_EQ(clock.NowMs() - before, 1000);
  // A second end finds the file closed: no marker, no trace, no wait.
  fra::EndRunFraFile(e, fra::ProgramFraRunContext().files, platform::clock());
  EXPECT_EQ(FileBytes(file).size(), 700u);
  EXPECT_EQ(trace.Count("Closing FRA data file"), 1);
  EXPECT_EQ(clock.NowMs() - before, 1000);
}

TEST_F(FraRun, InitialisationWithoutAnalysersTouchesNoFile) {
  run->ExperimentBeingRun().FraAt(0).SetName("  ");
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  EXPECT_TRUE(seq.InitialiseFRAs());
  EXPECT_FALSE(fs::exists(folder / "Exp0.fra"));
  EXPECT_FALSE(seq.tmrFra.Enabled());
  EXPECT_EQ(run->ExperimentBeingRun().FraFileHandle(), 0);
}

TEST_F(FraRun, AnotherRunsFileIsNeverDeletedAndAFailedOpenKeepsNoHandle) {
  Hardware(2);
  fra::FraRunSequencer first(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(first.InitialiseFRAs());
  // A second run named onto the same file: the start fails, the first
  // run's file stays open and whole.
  frmExpRunning& second = NewRun(1, "Exp1", 1);
  second.ExperimentBeingRun().SetFraFile(run->ExperimentBeingRun().FraFile());
  fra::FraRunSequencer seq2(second, fra::ProgramFraRunContext());
  ui.ExpectMsg("is being written by another running experiment");
  EXPECT_FALSE(seq2.InitialiseFRAs());
  EXPECT_EQ(Boxes("The FRA data file "), 1);
  EXPECT_TRUE(fra::ProgramFraRunContext().files.BinaryFileOpen(run->ExperimentBeingRun().FraFileHandle()));
  EXPECT_EQ(fs::file_size(folder / "Exp0.fra"), 696u);
  EXPECT_EQ(second.ExperimentBeingRun().FraFileHandle(), 0);

  // A path that cannot be opened (a folder) leaves no file number behind.
  frmExpRunning& third = NewRun(2, "Exp2", 2);
  fs::create_directories(folder / "adir");
  third.ExperimentBeingRun().SetFraFile((folder / "adir").string() + "/");
  fra::FraRunSequencer seq3(third, fra::ProgramFraRunContext());
  ui.ExpectMsg("The FRA data file could not be created");
  EXPECT_FALSE(seq3.InitialiseFRAs());
  EXPECT_EQ(third.ExperimentBeingRun().FraFileHandle(), 0);
  EXPECT_FALSE(Runs().FraMeasurementBusy);
}

// The same file named by another spelling of its folder (a link to it,
// "./", "//") is the same file: the second start fails, the first run's
// file stays open and whole.
TEST_F(FraRun, AnotherRunsFileByAnotherSpellingIsNeverDeleted) {
  Hardware(2);
  fra::FraRunSequencer first(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(first.InitialiseFRAs());
  fs::create_directory_symlink(folder, folder / "linked");
  const std::string name = "Exp0.fra";
  int slot = 1;
  for (const std::string& spelled : {(folder / "linked").string() + "/" + name, folder.string() + "/./" + name,
                                     folder.string() + "//" + name}) {
    SCOPED_TRACE(spelled);
    frmExpRunning& second = NewRun(slot, "Exp" + std::to_string(slot), slot);
    ++slot;
    second.ExperimentBeingRun().SetFraFile(spelled);
    fra::FraRunSequencer seq(second, fra::ProgramFraRunContext());
    ui.ExpectMsg("is being written by another running experiment");
    EXPECT_FALSE(seq.InitialiseFRAs());
    EXPECT_TRUE(fra::ProgramFraRunContext().files.BinaryFileOpen(run->ExperimentBeingRun().FraFileHandle()));
    EXPECT_EQ(fs::file_size(folder / "Exp0.fra"), 696u);
    EXPECT_EQ(second.ExperimentBeingRun().FraFileHandle(), 0);
  }
}

TEST_F(FraRun, AFileIsNeverCreatedThroughALinkPlantedAtItsName) {
  Hardware(2);
  testsupport::TempDir elsewhere;
  const std::string target = elsewhere / "planted.fra";
  const fs::path file = folder / "Exp0.fra";
  ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);  // points nowhere yet
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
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
  PromptOptions().CheckEquipCal = true;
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
    for (int n = 1; n < 64; ++n) fra::ProgramFraRunContext().files.CloseBinaryFile(static_cast<int16_t>(n));
    fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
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
  PromptOptions().CheckEquipCal = true;
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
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
  fra::FraRunSequencer mine(*run, fra::ProgramFraRunContext());
  fra::FraRunSequencer theirs(other, fra::ProgramFraRunContext());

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
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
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
    fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
    seq.tmrFra_Timer();
    EXPECT_EQ(fra.NumberOfJobs(), 0);
    EXPECT_FALSE(seq.tmrFraMeas.Enabled());
    EXPECT_EQ(CountStarting(trace, "Dropping FRA 3 job for unit 2 channel " + std::to_string(c.channel + 1)), 1);
  }
}

TEST_F(FraRun, AStoppingRunsMonitorAndSequencerStartNothing) {
  Hardware(2);
  fra::FraRunServices services{fra::ProgramFraRunContext()};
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

namespace {
// The timers running on it, by id.
struct CountingTimers : platform::TimerService {
  int StartTimer(int64_t, bool, std::function<void()>) override {
    live.insert(next);
    return next++;
  }
  void StopTimer(int id) override { live.erase(id); }
  void WaitDelay(int64_t) override {}
  std::set<int> live;
  int next = 1;
};
}  // namespace

TEST_F(FraRun, ASequencerAndItsTimersGoWithItsRunAndNeverOutliveIt) {
  Hardware(2);
  fra::FraRunServices services{fra::ProgramFraRunContext()};
  app::ScopedService<run::RunFraService> use(&services);
  CountingTimers timers;
  platform::TimerService& before = platform::timers();
  platform::CurrentServices().timers = &timers;
  // The run is still going (not finished) when it leaves its slot, as at the
  // program's end: its monitor timer stops with it, nothing stays behind.
  ASSERT_TRUE(services.InitialiseFRAs(*run));
  ASSERT_NE(services.Sequencer(*run), nullptr);
  EXPECT_EQ(timers.live.size(), 1u);
  Runs().Remove(0);
  run = nullptr;
  EXPECT_TRUE(timers.live.empty());
  EXPECT_FALSE(services.AnalyserHeld(kFraSlot));
  platform::CurrentServices().timers = &before;
}
