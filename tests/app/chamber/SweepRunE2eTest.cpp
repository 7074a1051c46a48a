// A temperature sweep started from the start dialog, and again from the
// project tree once it has finished: the sweep binds
// libkestrova.so (copied into place as libtempctrl.so) against a simulated
// Kestrova controller on a pseudo-terminal, and each point's experiment
// runs through run control on the real engine against the simulated unit
// on 127.0.0.1. The sweep's timers and the driver's one-second stability
// period run on the test's clock; the runs take real time, so the test
// moves on when each step has happened. A sweep of a dotted experiment name
// beside an experiment of its stem files every point under the experiment
// that ran.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"
#include "chamber/TemperatureSweep.h"
#include "chamber/Tmpdrive.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "graph/GraphDisplay.h"
#include "hardware/SessionSystem.h"
#include "projectwindow/ProjectCommands.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "run/RunService.h"
#include "run/StartDialog.h"
#include "run/frmExpRunning.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/Options.h"
#include "shared/WindowRegistry.h"
#include "KestrovaSetPoints.h"
#include "SweepContext.h"
#include "sim/ChamberSim.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/OtherProject.h"
#include "support/ScopedEnv.h"
#include "../link_e2e/EngineE2e.h"
#include "../run/RunE2eFixture.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"

namespace {

struct StartButton : run::StartCommandControls {
  void SetStartCommandEnabled(bool) override {}
};

class SweepRunE2e : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    saved_ = Options();
    runtest::UseOneLiveGraph();
    Options().PreserveTempSweepGraphs = false;
    Options().TemperatureUnit = 0;
    env.Set("XDG_CONFIG_HOME", dir / "config");
    dir.Write("config/Galvora/galvora.ini", "[Ports]\nCOM1=" + chamberSim.SlavePath() + "\n");
    dir.Write("data/Kestrova.set", "%TStabPeriod = 1\n");
    std::filesystem::create_directories(dir / "appdata");
    Project().SetLastSaveLocation(dir / "lab.gvp");
    app::Windows().RegisterForm("frmTempMan", {.show = {},
                                               .open =
                                                   [this](const std::string& path) {
                                                     sweep = chamber::TemperatureSweep::Create(control, *runs, testsupport::SessionSweepContext());
                                                     sweep->SetExperimentFilename(path);
                                                     sweep->SetCaption("Temperature Sweep Progress - " +
                                                                       TrimToFile(path));
                                                     sweep->Form_Load();
                                                     return true;
                                                   },
                                               .loaded = {},
                                               .close = {}});
  }
  void TearDown() override {
    app::Windows().UnregisterForm("frmTempMan");
    if (sweep) sweep->Form_Unload();
    sim.SetCommandHandler(nullptr);
    Runs().RemoveAll();
    Options() = saved_;
    EngineE2e::TearDown();
  }

  // A sweep of 25 'C and 37.5 'C, back to 20 'C; ramped at `rampRate`
  // (K/s) when above 0.
  std::string WriteSweep(const std::string& name = "sweep.exp", float rampRate = 0) {
    EXPECT_TRUE(runtest::WriteRestSchedule(dir / "rest.tsc"));
    ExperimentClass e;
    runtest::SetUpChannelOneExperiment(e, dir / "rest.tsc", dir / "cell.dat");
    e.SetVersion("11");

    TemperatureControllerClass& t = e.TemperatureControllerAt(0);
    t.SetName("Kestrova chamber");
    t.SetUniqueId("UID-K");
    t.SetModel(0);
    t.SetCardNumber(-1);
    t.SetAddress(1);
    e.SetTemperatureControllerCount(1);
    TheSystem().TemperatureControllerAt(0).Copy(t);
    e.SetUsingTemperatureControl(1);
    e.SetNumTemperaturePoints(2);
    e.SetTemperaturePointIndex(0);
    e.SetTemperaturePoint(298.15F);
    e.SetTemperaturePointIndex(1);
    e.SetTemperaturePoint(310.65F);
    e.SetUseReturnTemperature(1);
    e.SetReturnTemperature(293.15F);
    e.SetUseRampRate(rampRate > 0 ? 1 : 0);
    e.SetRampRate(rampRate);
    const std::string path = dir / name;
    EXPECT_TRUE(e.Save(platform::ui(), path));
    return path;
  }
  // A point's stream: readings, a hold the test releases, its end.
  std::shared_ptr<gsim::ReadingStream> PointStream() {
    auto stream = std::make_shared<gsim::ReadingStream>(200.0);
    stream->Rate(7).Step(1).Readings(20).Hold().Readings(20).Complete();
    return stream;
  }
  // Writes the sweep, files it in the project and starts it from the start
  // dialog's button, as the user does; returns the experiment file.
  std::string StartTheSweep(StartButton& button, const std::string& name = "sweep.exp", float rampRate = 0) {
    std::string exp = WriteSweep(name, rampRate);
    Project().AddFile(exp, "", false, false);
    const int16_t row = static_cast<int16_t>(Project().ExperimentCount() - 1);
    EXPECT_EQ(run::StartSelectedExperiment(run::ProgramRunContext(), row, button, {},
                                           [](int slot, const std::string& file) {
                                             return run::StartRunInSlot(run::ProgramRunContext(), slot, file);
                                           }),
              run::StartOutcome::TemperatureSweep);
    return exp;
  }
  // Moves the sweep's checks on, serving the engine in between, until done.
  bool SweepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 80; ++i) {
      if (done()) return true;
      clock.Advance(5000);
      if (loop.RunUntil(done, 150)) return true;
    }
    return done();
  }
  bool InProjectData(const std::string& name) {
    for (const std::string& entry : DataEntries())
      if (TrimToFile(entry) == name) return true;
    return false;
  }
  std::vector<std::string> DataEntries() {
    std::vector<std::string> entries;
    for (int16_t i = 0; i < Project().DataCount(); ++i) {
      Project().SetDataIndex(i);
      entries.push_back(TrimString(Project().Data()));
    }
    return entries;
  }
  // Runs one point of the sweep started: its run records from `pointFile`
  // until the test ends it.
  void RunPoint(const std::string& pointFile) {
    auto stream = PointStream();
    sim.SetReadingStream(1, stream);
    ASSERT_TRUE(SweepUntil([&] { return Runs().SlotInUse(0); }));
    ASSERT_NE(Point(), nullptr);
    EXPECT_EQ(Point()->ExperimentFile(), pointFile);
    ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
    stream->ReleaseHold();
    ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 20000));
  }
  // A sweep of "Sweep v1.2.exp" beside the project's earlier "Sweep v1.exp"
  // (its readings filed under it, its log kept): each point runs from
  // `pointFile` and is filed under "Sweep v1.2.exp", the log is
  // "Sweep v1.2_1.tdf", and the earlier experiment's files and entries
  // stay as they were.
  void SweepBesideItsStem(const std::string& pointFile, const std::string& log = "Sweep v1.2_1.tdf") {
    std::string earlier = WriteSweep("Sweep v1.exp");
    Project().AddFile(earlier, "", false, false);
    std::string earlierData = dir.Write("old_25C.dat", "the earlier sweep's readings");
    Project().AddFile(earlierData, earlier, false, false, "Galvora_Data");
    const std::string earlierLog = dir.Write("Sweep v1_1.tdf", "the earlier sweep's log");
    const std::vector<std::string> entriesBefore = DataEntries();
    ASSERT_EQ(entriesBefore, std::vector<std::string>{"[\\Sweep v1.exp]\\old_25C.dat"});
    const std::string earlierExp = testsupport::TempDir::Read(earlier);

    StartButton button;
    StartTheSweep(button, "Sweep v1.2.exp");
    ASSERT_TRUE(sweep);
    for (const char* point : {"cell_25C.dat", "cell_37C5.dat"}) {
      SCOPED_TRACE(point);
      RunPoint(pointFile);
      EXPECT_EQ(runtest::Tail(dir / point, 4), "TWKZ");
    }
    ASSERT_TRUE(SweepUntil([&] { return sweep->Returning(); }));
    EXPECT_EQ(sweep->TdfFilename(), dir / log);
    EXPECT_EQ(DataEntries(), (std::vector<std::string>{"[\\Sweep v1.exp]\\old_25C.dat",
                                                       "[\\Sweep v1.2.exp]\\cell_25C.dat",
                                                       "[\\Sweep v1.2.exp]\\cell_37C5.dat"}));
    EXPECT_EQ(testsupport::TempDir::Read(earlier), earlierExp);
    EXPECT_EQ(testsupport::TempDir::Read(earlierData), "the earlier sweep's readings");
    EXPECT_EQ(testsupport::TempDir::Read(earlierLog), "the earlier sweep's log");
    EXPECT_FALSE(std::filesystem::exists(dir / "Sweep v1.tmp"));
    EXPECT_FALSE(std::filesystem::exists(pointFile));
    sweep->btnClose_Click();
  }
  MainChannelClass& Channel() { return TheSystem().UnitAt(0).MainChannelAt(0); }
  frmExpRunning* Point() { return dynamic_cast<frmExpRunning*>(Runs().Run(0)); }

  gsim::KestrovaSim chamberSim;
  testsupport::ScopedEnv env;
  testsupport::FakeClock clock;
  testsupport::FakeTimers timers{clock};
  chamber::TemperatureControl control{chamber::MakeLibraryLoader(&clock), []() -> platform::Ui& { return platform::ui(); }, dir / "appdata", GALVORA_PROGRAM_DIR,
                                      dir / "data"};
  std::unique_ptr<chamber::SweepRuns> runs =
      chamber::MakeProgramSweepRuns(Runs(), [](int slot, const std::string& file, const std::string& filedUnder) {
        return app::Service<app::RunService>().StartExperimentInSlot(slot, file, {.filedUnder = filedUnder});
      });
  // The sweep starts each point's run through the run service.
  app::ScopedService<app::RunService> useRuns{&run::RunServices()};
  runtest::RunStandIns standIns;
  std::shared_ptr<chamber::TemperatureSweep> sweep;
  OptionsType saved_;
};

TEST_F(SweepRunE2e, EachPointRecordsItsOwnDataFileAndTheChamberGoesToTheReturnTemperature) {
  StartButton button;
  std::string exp = StartTheSweep(button);
  ASSERT_TRUE(sweep);
  EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress - sweep.exp");

  struct SweepPoint {
    const char* file;
    bool graphClosesAtTheEnd;
    std::string title;
  };
  for (const auto& [point, closes, title] : {SweepPoint{"cell_25C.dat", true, ""},
                                              SweepPoint{"cell_37C5.dat", false, "Temperature = 37.5'C"}}) {
    SCOPED_TRACE(point);
    auto stream = PointStream();
    sim.SetReadingStream(1, stream);
    ASSERT_TRUE(SweepUntil([&] { return Runs().SlotInUse(0); }));
    ASSERT_NE(Point(), nullptr);
    EXPECT_EQ(TrimToFile(Point()->DataFile()), point);
    // Only the last point's graph stays, titled with its temperature.
    graph::GraphDisplay* g = Point()->LiveGraphOf(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->CloseAfterRT, closes);
    EXPECT_EQ(TrimString(g->GraphConfig().GraphTitle()), title);
    EXPECT_EQ(g->Controls().caption, "Real-time Graph : sweep.exp");
    ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
    // While the point runs, its run gets the chamber's temperature.
    clock.Advance(5000);
    EXPECT_NEAR(Point()->TempNow, sweep->TargetTemperatures()[static_cast<size_t>(sweep->CurrentPoint())], 0.01);
    stream->ReleaseHold();
    ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 20000));
    EXPECT_EQ(runtest::Tail(dir / point, 4), "TWKZ");
    EXPECT_TRUE(InProjectData(point));
  }
  ASSERT_TRUE(SweepUntil([&] { return sweep->Returning(); }));
  // The return temperature goes straight to the chamber: the sweep has
  // ended, says so and holds nothing more.
  EXPECT_TRUE(sweep->Finished());
  EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress : sweep.exp (Finished)");
  EXPECT_FALSE(TheSystem().TemperatureControllerAt(0).InUse());
  EXPECT_FALSE(std::filesystem::exists(dir / "sweep.tmp"));

  EXPECT_EQ(chambertest::KestrovaSetPoints(chamberSim), (std::vector<float>{25.0F, 25.0F, 37.5F, 20.0F}));
  std::ifstream log(sweep->TdfFilename());
  std::string header;
  std::getline(log, header);
  EXPECT_EQ(header, "Time, Target K, TC1\r");
  int lines = 0;
  for (std::string l; std::getline(log, l);) ++lines;
  EXPECT_GE(lines, 4);

  // Run again, from the project tree: the same sweep starts (the chamber is
  // free) and its first point runs.
  const std::shared_ptr<chamber::TemperatureSweep> first = sweep;
  for (const char* point : {"cell_25C.dat", "cell_37C5.dat"}) std::filesystem::remove(dir / point);
  EXPECT_EQ(projectwindow::RunExperimentFile(exp, {Runs(), run::RunServices(), button, app::Windows(), Project(), platform::ui()}), -1);
  ASSERT_NE(sweep, first);
  auto stream = PointStream();
  sim.SetReadingStream(1, stream);
  ASSERT_TRUE(SweepUntil([&] { return Runs().SlotInUse(0); }));
  EXPECT_TRUE(TheSystem().TemperatureControllerAt(0).InUse());
  EXPECT_EQ(TrimToFile(Point()->DataFile()), "cell_25C.dat");
  stream->ReleaseHold();
  ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 20000));
  sweep->btnClose_Click();
  EXPECT_FALSE(TheSystem().TemperatureControllerAt(0).InUse());
  EXPECT_TRUE(control.TcTerminate(true));
}

TEST_F(SweepRunE2e, ASweepOfADottedNameFilesEveryPointUnderTheExperimentThatRan) {
  SweepBesideItsStem(dir / "Sweep v1.2.tmp");
}

// A file of the user's holds the point file's first name: the point file
// takes the next, and the points are still filed under the experiment
// that ran, the user's file left as it was.
TEST_F(SweepRunE2e, APointFileUnderAnotherNameStillFilesUnderTheExperimentThatRan) {
  dir.Write("Sweep v1.2.tmp", "the user's notes");
  SweepBesideItsStem(dir / "Sweep v1.2.2.tmp");
  EXPECT_EQ(testsupport::TempDir::Read(dir / "Sweep v1.2.tmp"), "the user's notes");
}

// Links planted at the names the sweep makes from its experiment's name
// (the point file's, the temperature log's), one leading to a file of the
// user's, one leading nowhere: the sweep makes its files at the next names
// of their series, the user's file keeps its bytes and nothing is made
// where the dangling link points.
TEST_F(SweepRunE2e, LinksAtThePointFileAndLogNamesAreNeverWrittenThrough) {
  namespace fs = std::filesystem;
  const std::string mine = dir.Write("mine/notes.txt", "the user's notes");
  const std::string nowhere = dir / "mine/not yet.txt";
  fs::create_symlink(mine, dir / "Sweep v1.2.tmp");
  fs::create_symlink(nowhere, dir / "Sweep v1.2_1.tdf");
  SweepBesideItsStem(dir / "Sweep v1.2.2.tmp", "Sweep v1.2_2.tdf");
  EXPECT_EQ(testsupport::TempDir::Read(mine), "the user's notes");
  EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
  EXPECT_TRUE(fs::is_symlink(dir / "Sweep v1.2.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / "Sweep v1.2_1.tdf"));
}

// The point experiment file is refused while the 25 C point records (made
// read-only here, as a disk that fills would refuse it): the 37.5 C point
// starts no run from the stale file, which still names the 25 C point's
// data files; the sweep halts naming the point, and the 25 C readings stay
// as recorded and filed.
TEST_F(SweepRunE2e, APointWhoseFileCannotBeSavedLeavesTheEarlierPointsReadingsWhole) {
  namespace fs = std::filesystem;
  StartButton button;
  StartTheSweep(button);
  ASSERT_TRUE(sweep);
  auto stream = PointStream();
  sim.SetReadingStream(1, stream);
  ASSERT_TRUE(SweepUntil([&] { return Runs().SlotInUse(0); }));
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
  fs::permissions(dir / "sweep.tmp", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  stream->ReleaseHold();
  ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 20000));
  ASSERT_EQ(runtest::Tail(dir / "cell_25C.dat", 4), "TWKZ");
  const std::string recorded = testsupport::TempDir::Read(dir / "cell_25C.dat");

  ui.ExpectMsg("An error has occurred whilst trying to save the experiment");
  ASSERT_TRUE(SweepUntil([&] { return sweep->Caption().find("Halted") != std::string::npos; }));
  ui.VerifyAllShown();
  EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress : sweep.exp (Halted: the 37.5'C point did not run)");
  EXPECT_FALSE(Runs().SlotInUse(0));
  EXPECT_EQ(testsupport::TempDir::Read(dir / "cell_25C.dat"), recorded);
  EXPECT_TRUE(InProjectData("cell_25C.dat"));
  EXPECT_FALSE(fs::exists(dir / "cell_37C5.dat"));
  sweep->btnClose_Click();
  EXPECT_FALSE(TheSystem().TemperatureControllerAt(0).InUse());
  EXPECT_FALSE(fs::exists(dir / "sweep.tmp"));
}

// Stop All (F8, the toolbar's Emergency Stop) halts a sweep at whatever it
// was doing: no further point, no further run, no further set point; the
// stopped point's readings stay whole and filed, the point experiment file
// goes once its run has ended, and the chamber holds its set point, booked
// until the user closes the sweep's window.
enum class Moment { StartTimer, FirstPointStabilises, FirstPointRuns, RampToNextPoint, NextPointStabilises };

struct StopAllCase {
  const char* name;
  Moment moment;
  float rampRate;  // K/s; 0: no ramp
};
void PrintTo(const StopAllCase& c, std::ostream* os) { *os << c.name; }

class SweepStopAllE2e : public SweepRunE2e, public ::testing::WithParamInterface<StopAllCase> {
 protected:
  // Drives the sweep to the moment; the 25 'C point records `stream`.
  void Reach(Moment moment, gsim::ReadingStream& stream) {
    if (moment == Moment::StartTimer) {
      ASSERT_TRUE(sweep->tmrStart.Active());
      return;
    }
    if (moment == Moment::FirstPointStabilises) {
      clock.Advance(1000);
      ASSERT_TRUE(sweep->tmrUpdate.Active());
      ASSERT_FALSE(Runs().SlotInUse(0));
      return;
    }
    ASSERT_TRUE(SweepUntil([&] { return Runs().SlotInUse(0); }));
    ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
    if (moment == Moment::FirstPointRuns) return;
    stream.ReleaseHold();
    ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 20000));
    if (moment == Moment::RampToNextPoint)
      ASSERT_TRUE(SweepUntil([&] { return sweep->RampState() == 1 && sweep->RampPointIndex() >= 2; }));
    else
      ASSERT_TRUE(SweepUntil([&] { return sweep->CurrentPoint() == 1 && sweep->tmrUpdate.Active(); }));
  }
  bool AnyTimerArmed() const {
    return sweep->tmrStart.Active() || sweep->tmrUpdate.Active() || sweep->tmrRamp.Active() ||
           sweep->tmrExpEndCheck.Active();
  }
};

TEST_P(SweepStopAllE2e, NoFurtherRunStartsAndTheChamberHoldsItsSetPoint) {
  namespace fs = std::filesystem;
  const StopAllCase& c = GetParam();
  StartButton button;
  StartTheSweep(button, "sweep.exp", c.rampRate);
  ASSERT_TRUE(sweep);
  auto stream = PointStream();
  sim.SetReadingStream(1, stream);
  ASSERT_NO_FATAL_FAILURE(Reach(c.moment, *stream));
  const bool recorded = c.moment >= Moment::FirstPointRuns;
  const std::vector<float> setPoints = chambertest::KestrovaSetPoints(chamberSim);
  // The unit ends the point's step when it is told to stop.
  sim.SetCommandHandler([stream](int, const std::string& command) -> std::optional<std::string> {
    if (command.rfind("CS", 0) == 0) stream->ReleaseHold();
    return std::nullopt;
  });

  StopAllExperiments();

  // The point's run, when one was recording, ends; then two minutes of the
  // sweep's timers pass.
  ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 20000));
  for (int i = 0; i < 24; ++i) {
    clock.Advance(5000);
    loop.RunPending();
  }
  EXPECT_EQ(Runs().Occupied(), 0);
  EXPECT_EQ(sweep->CurrentPoint(), c.moment >= Moment::RampToNextPoint ? 1 : 0);
  EXPECT_FALSE(fs::exists(dir / "cell_37C5.dat"));
  EXPECT_EQ(fs::exists(dir / "cell_25C.dat"), recorded);
  if (recorded) {
    EXPECT_EQ(runtest::Tail(dir / "cell_25C.dat", 4), "TWKZ");
    EXPECT_TRUE(InProjectData("cell_25C.dat"));
  }
  EXPECT_EQ(chambertest::KestrovaSetPoints(chamberSim), setPoints);
  EXPECT_FALSE(AnyTimerArmed());
  EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress : sweep.exp (Halted by Stop All)");
  EXPECT_FALSE(fs::exists(dir / "sweep.tmp"));
  sweep->btnClose_Click();
  EXPECT_FALSE(TheSystem().TemperatureControllerAt(0).InUse());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SweepStopAllE2e,
    ::testing::Values(StopAllCase{"BeforeTheSetUp", Moment::StartTimer, 0},
                      StopAllCase{"WhileTheFirstPointStabilises", Moment::FirstPointStabilises, 0},
                      StopAllCase{"WhileThePointsRunRecords", Moment::FirstPointRuns, 0},
                      StopAllCase{"DuringTheRampToTheNextPoint", Moment::RampToNextPoint, 0.05F},
                      StopAllCase{"WhileTheNextPointStabilises", Moment::NextPointStabilises, 0}),
    [](const ::testing::TestParamInfo<StopAllCase>& info) { return std::string(info.param.name); });

// Stop All while a point's run is being started (its schedules being
// transmitted): the sweep halts, and the start ends there: the unit is
// never told to start the channel, no run holds the slot, nothing of the
// point is filed, and the point experiment file goes.
TEST_F(SweepRunE2e, StopAllWhileAPointsRunStartsStartsNoChannel) {
  namespace fs = std::filesystem;
  StartButton button;
  StartTheSweep(button);
  ASSERT_TRUE(sweep);
  bool stopped = false;
  size_t framesAtStop = 0;
  testsupport::WaitHookTimers waits([&] {
    if (stopped || ui.statusTexts.empty() || ui.statusTexts.back() != " Transmitting schedules...") return;
    stopped = true;
    framesAtStop = sim.FrameLog().size();
    StopAllExperiments();
  });
  ASSERT_TRUE(SweepUntil([&] { return stopped; }));
  const std::vector<float> setPoints = chambertest::KestrovaSetPoints(chamberSim);
  for (int i = 0; i < 24; ++i) {
    clock.Advance(5000);
    loop.RunPending();
  }
  const auto frames = sim.FrameLog();
  for (size_t i = framesAtStop; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].payload.find("CC;"), std::string::npos) << frames[i].payload;
  EXPECT_EQ(Runs().Holder(0), nullptr);
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_FALSE(InProjectData("cell_25C.dat"));
  EXPECT_EQ(sweep->CurrentPoint(), 0);
  EXPECT_EQ(chambertest::KestrovaSetPoints(chamberSim), setPoints);
  EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress : sweep.exp (Halted by Stop All)");
  EXPECT_FALSE(fs::exists(dir / "sweep.tmp"));
  sweep->btnClose_Click();
  EXPECT_FALSE(TheSystem().TemperatureControllerAt(0).InUse());
}

}  // namespace
