// The temperature sweep on a fake chamber driver, fake runs and fake
// timers: set-up and its refusals, read-back and the log, set points and
// ramps, and the sequencer from point to point.
#include "platform/CurrentUi.h"
#include "chamber/TemperatureSweep.h"

#include <gtest/gtest.h>

#include "hardware/SessionSystem.h"
#include "shared/ViewOptions.h"
#include "SweepFixture.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

namespace chambertest {
namespace {

const Ctl kA{0, "Chamber A", "UID-A", 0, -1, 1};
const Ctl kB{2, "Chamber B", "UID-B", 0, -102, 3};

std::string Padded(const std::string& name) { return name + std::string(64 - name.size(), ' '); }

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t next = line.find(", ", at);
    out.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + 2;
  }
}

class Sweep : public SweepFixture {};

TEST_F(Sweep, RunsEachPointAndGoesToTheReturnTemperature) {
  SweepSpec spec;
  spec.controllers = {kA, kB};
  spec.temps = {298.15F, 310.65F};
  spec.useReturn = true;
  spec.returnK = 293.15F;
  Make(spec);
  chambers.At(-2, 3).follow = false;  // B stays at 293.15 K
  Start();

  // Set up: rows by slot, booked, 298.15 K first, the first point, the log
  // with its header only.
  EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress : sweep.exp");
  EXPECT_EQ(sweep->GridRow(0), 1);
  EXPECT_EQ(sweep->GridRow(1), 0);
  EXPECT_EQ(sweep->GridRow(2), 2);
  const chamber::SweepGrid& g = sweep->Grid();
  ASSERT_EQ(g.Rows(), 3);
  ASSERT_EQ(g.Cols(), 6);
  EXPECT_EQ(g.Text(0, 3), "Status");
  EXPECT_EQ(g.Text(1, 0), "1) " + Padded("Chamber A") + " : chamber");
  EXPECT_EQ(g.Text(1, 1), "RS232 COM1");
  EXPECT_EQ(g.Text(2, 0), "2) " + Padded("Chamber B") + " : chamber");
  EXPECT_EQ(g.Text(2, 1), "RS485 COM2");
  EXPECT_EQ(g.Text(2, 2), "3");
  EXPECT_EQ(g.Text(2, 3), "Stabilizing");
  EXPECT_TRUE(Booked("UID-A"));
  EXPECT_TRUE(Booked("UID-B"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Time, Target K, TC1, TC3\r"}));
  EXPECT_TRUE(sweep->tmrUpdate.Active());
  EXPECT_FALSE(sweep->tmrRamp.Active());

  // Stable at the first check: the point's run starts with its own files.
  const int readsBefore = chambers.Count("TemperatureIs");
  clock.Advance(5000);
  EXPECT_EQ(chambers.Count("TemperatureIs") - readsBefore, 4) << "each controller is asked twice";
  ASSERT_EQ(runs.started, (std::vector<std::string>{dir / "sweep.tmp"}));
  EXPECT_EQ(runs.dataFiles.back(), dir / "data/cell_25C.dat");
  EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress : sweep.exp (Running experiment)");
  EXPECT_EQ(sweep->RunSlot(), 0);
  EXPECT_FALSE(runs.Run(0)->graphsKept);
  EXPECT_EQ(runs.Run(0)->graphCaption, "Real-time Graph : sweep.exp");
  EXPECT_TRUE(sweep->tmrExpEndCheck.Active());
  EXPECT_FALSE(sweep->tmrUpdate.Active());

  // While it runs, the run gets the first named controller's readings.
  clock.Advance(5000);
  EXPECT_EQ(runs.Run(0)->readingsPassed, 1);
  EXPECT_FLOAT_EQ(runs.Run(0)->last.tempNow, 298.15F);
  EXPECT_FLOAT_EQ(runs.Run(0)->last.tempTarget, 298.15F);
  EXPECT_EQ(g.Text(2, 4), "20.00 'C");
  EXPECT_EQ(g.Text(1, 5), "25 'C");

  // Its end leads to the next point, the last: its graphs stay, titled.
  runs.End(0);
  clock.Advance(5000);
  EXPECT_EQ(sweep->CurrentPoint(), 1);
  EXPECT_TRUE(sweep->tmrUpdate.Active());
  clock.Advance(5000);
  EXPECT_EQ(runs.dataFiles.back(), dir / "data/cell_37C5.dat");
  EXPECT_TRUE(runs.Run(0)->graphsKept);
  EXPECT_EQ(runs.Run(0)->graphTitle, "Temperature = 37.5'C");

  // The last run's end sends the return temperature; nothing more is armed.
  // The sweep has ended and says so; its chambers are free for the next
  // sweep and the point experiment file is gone.
  ASSERT_TRUE(std::filesystem::exists(dir / "sweep.tmp"));
  runs.End(0);
  clock.Advance(5000);
  EXPECT_TRUE(sweep->Returning());
  EXPECT_FALSE(AnyTimerArmed());
  EXPECT_TRUE(sweep->Finished());
  EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress : sweep.exp (Finished)");
  EXPECT_EQ(g.Text(1, 3), "Finished");
  EXPECT_EQ(g.Text(2, 3), "Finished");
  EXPECT_FALSE(Booked("UID-A"));
  EXPECT_FALSE(Booked("UID-B"));
  EXPECT_FALSE(std::filesystem::exists(dir / "sweep.tmp"));
  EXPECT_EQ(SetPointsOf("-1/1"), (std::vector<std::string>{"298.15", "298.15", "310.65", "293.15"}));
  EXPECT_EQ(SetPointsOf("-2/3"), SetPointsOf("-1/1"));

  // The log: one line per reading pass, kelvin, slot order.
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 6u);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(Fields(lines[i]).size(), 4u) << lines[i];
  EXPECT_EQ(Fields(lines[1])[1], "298.15");
  EXPECT_EQ(Fields(lines[1])[2], "298.15");
  EXPECT_EQ(Fields(lines[1])[3], "293.15\r");
  EXPECT_EQ(Fields(lines[5])[1], "310.65");

  clock.Advance(60000);
  EXPECT_EQ(runs.started.size(), 2u);
  sweep->btnClose_Click();
  EXPECT_FALSE(Booked("UID-A"));
  EXPECT_FALSE(Booked("UID-B"));
}

TEST_F(Sweep, FahrenheitInTheGridKelvinInTheLog) {
  ViewOptions().TemperatureUnit = 1;
  SweepSpec spec;
  spec.controllers = {kA};
  spec.temps = {298.15F};
  Make(spec);
  Start();
  clock.Advance(5000);
  EXPECT_EQ(sweep->Grid().Text(1, 4), "77.00 'F");
  EXPECT_EQ(Fields(LogLines().at(1))[1], "298.15");
  EXPECT_EQ(Fields(LogLines().at(1))[2], "298.15\r");
}

// A link put at the sweep log's name after the log was made, to a file
// there or not yet, is never written through: the reading pass says which
// file it could not write and the sweep goes on.
TEST_F(Sweep, ALinkAtTheLogsNameIsNeverWrittenThrough) {
  SweepSpec spec;
  spec.controllers = {kA};
  spec.temps = {298.15F};
  Make(spec);
  Start();
  clock.Advance(5000);
  ASSERT_EQ(LogLines().size(), 2u);
  const std::string log = sweep->TdfFilename();
  const std::string victim = dir.Write("private/victim.tdf", "precious");
  const std::string absent = dir / "private/absent.tdf";
  for (const std::string& to : {victim, absent}) {
    SCOPED_TRACE(to);
    std::filesystem::remove(log);
    std::filesystem::create_symlink(to, log);
    ui.ExpectMsg("Error writing temperature data to file\r\ncannot write to file " + log + ": the name is a link");
    clock.Advance(5000);
    ui.VerifyAllShown();
    EXPECT_TRUE(std::filesystem::is_symlink(log));
  }
  EXPECT_EQ(testsupport::TempDir::Read(victim), "precious");
  EXPECT_FALSE(std::filesystem::exists(absent));
  EXPECT_FALSE(sweep->SweepStopped());
  sweep->btnClose_Click();
}

// What would stop a point's run is found when the sweep starts, before any
// chamber is driven or booked: every schedule a channel names and every
// point's data file. One message tells all of it; the window closes.
TEST_F(Sweep, ChecksSchedulesAndDataFilesBeforeDrivingAChamber) {
  struct Case {
    const char* what;
    std::string schedule;
    std::string dataFile;
    std::vector<float> temps;
    std::string told;
  };
  const std::string bad = dir.Write("bad.tsc", "not a schedule");
  const std::vector<Case> cases = {
      {"missing schedule", dir / "gone.tsc", "data/cell.dat", {298.15F, 310.65F},
       "The schedule file '" + dir / "gone.tsc" + "' is missing"},
      {"not a schedule", bad, "data/cell.dat", {298.15F}, "'" + bad + "' is not a valid schedule file"},
      {"no data folder", "", "nowhere/cell.dat", {298.15F, 310.65F},
       "The folder of the data file '" + dir / "nowhere/cell_25C.dat" + "' is missing"},
      {"one data file for two points", "", "data/cell.dat", {298.15F, 298.15F},
       "Two temperature points record into the same data file '" + dir / "data/cell_25C.dat" + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs = FakeRuns{};
    ResetTheSystem();
    chambers.setPoints.clear();
    SweepSpec spec;
    spec.controllers = {kA};
    spec.temps = c.temps;
    spec.dataFile = c.dataFile;
    Make(spec);
    if (!c.schedule.empty()) {
      ExperimentClass e;
      ASSERT_TRUE(e.Load(platform::ui(), expFile));
      e.UnitAt(0).SetName("Rack A");
      e.UnitAt(0).MainChannelAt(1).SetConfigured(true);
      e.UnitAt(0).MainChannelAt(1).SetScheduleFilename(c.schedule);
      ASSERT_TRUE(e.Save(platform::ui(), expFile));
    }
    const size_t before = ui.shown.size();
    ui.ExpectMsg(c.told);
    Start();
    ui.VerifyAllShown();
    ASSERT_EQ(ui.shown.size(), before + 1);
    EXPECT_EQ(ui.shown.back().text.rfind("The temperature sweep has not been started.", 0), 0u);
    EXPECT_TRUE(chambers.setPoints.empty());
    EXPECT_FALSE(Booked("UID-A"));
    EXPECT_TRUE(sweep->SweepStopped());
    EXPECT_FALSE(AnyTimerArmed());
    EXPECT_TRUE(runs.started.empty());
  }
}

// The point experiment file is made under a name nothing held: a file of
// the user's named like it (or a link there) is neither written over nor
// removed, and one the user puts at the sweep's name meanwhile stays too.
// Whatever name it took, each point's run is filed under the sweep's
// experiment.
TEST_F(Sweep, ThePointFileNeverTouchesAFileTheSweepDidNotMake) {
  struct Case {
    const char* what;
    std::function<void()> before;     // ahead of the sweep
    std::function<void()> meanwhile;  // after the first point's run started
    std::vector<std::string> pointFiles;
    std::vector<std::pair<std::string, std::string>> keptAfter;  // name, contents
  };
  const std::string outside = dir.Write("elsewhere/notes.txt", "the user's notes");
  const std::vector<Case> cases = {
      {"a file of the user's at the name",
       [&] { dir.Write("sweep.tmp", "the user's file"); }, [] {},
       {dir / "sweep.2.tmp", dir / "sweep.2.tmp"}, {{"sweep.tmp", "the user's file"}}},
      {"a link at the name", [&] { std::filesystem::create_symlink(outside, dir / "sweep.tmp"); }, [] {},
       {dir / "sweep.2.tmp", dir / "sweep.2.tmp"}, {{"sweep.tmp", "the user's notes"}}},
      {"a file the user puts at the sweep's name meanwhile", [] {},
       [&] { dir.Write("sweep.tmp", "put there meanwhile"); },
       {dir / "sweep.tmp", dir / "sweep.2.tmp"}, {{"sweep.tmp", "put there meanwhile"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs = FakeRuns{};
    ResetTheSystem();
    for (const char* name : {"sweep.tmp", "sweep.2.tmp"}) std::filesystem::remove(dir / name);
    SweepSpec spec;
    spec.controllers = {kA};
    spec.temps = {298.15F, 310.65F};
    Make(spec);
    c.before();
    Start();
    clock.Advance(5000);
    ASSERT_EQ(runs.started.size(), 1u);
    c.meanwhile();
    runs.End(0);
    clock.Advance(5000);
    clock.Advance(5000);
    ASSERT_EQ(runs.started.size(), 2u);
    runs.End(0);
    clock.Advance(5000);
    EXPECT_TRUE(sweep->Finished());
    EXPECT_EQ(runs.started, c.pointFiles);
    EXPECT_EQ(runs.filedUnder, std::vector<std::string>(2, expFile));
    for (const auto& [name, contents] : c.keptAfter) EXPECT_EQ(testsupport::TempDir::Read(dir / name), contents);
    EXPECT_EQ(testsupport::TempDir::Read(outside), "the user's notes");
    EXPECT_FALSE(std::filesystem::exists(dir / "sweep.2.tmp"));
    sweep->btnClose_Click();
  }
}

// Without a free run slot, with a refused start and after a start the user
// cancelled, the sweep halts: the chambers stay at the point and booked
// until the window closes.
TEST_F(Sweep, HaltsWhenThePointsRunDoesNotStart) {
  struct Case {
    const char* what;
    std::function<void(FakeRuns&)> arrange;
    std::string message;
    size_t starts;
  };
  const std::vector<Case> cases = {
      {"no free slot",
       [](FakeRuns& r) {
         for (int s = 0; s < 16; ++s) r.Occupy(s);
       },
       "You cannot run more than 16 experiments at the same time.", 0},
      // The run has told the user why it did not start: the sweep adds no
      // second message.
      {"refused", [](FakeRuns& r) { r.refuse = true; }, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs = FakeRuns{};
    ResetTheSystem();
    SweepSpec spec;
    spec.controllers = {kA};
    spec.temps = {298.15F, 310.65F};
    Make(spec);
    c.arrange(runs);
    Start();
    if (!c.message.empty()) ui.ExpectMsg(c.message);
    clock.Advance(5000);
    ui.VerifyAllShown();
    EXPECT_EQ(runs.started.size(), c.starts);
    EXPECT_FALSE(AnyTimerArmed());
    // The caption says the sweep has halted, not that a run goes on.
    EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress : sweep.exp (Halted: the experiment did not start)");
    const size_t sent = chambers.setPoints.size();
    clock.Advance(60000);
    EXPECT_EQ(chambers.setPoints.size(), sent);
    EXPECT_TRUE(Booked("UID-A"));
    sweep->btnClose_Click();
    EXPECT_FALSE(Booked("UID-A"));
  }
}

// The point's run is its own run object as it started: another run in the
// same slot at the next check, even one at the same address, is not it.
TEST_F(Sweep, AnotherRunInTheSlotEndsThePoint) {
  const std::vector<std::pair<const char*, std::function<void(FakeRuns&)>>> cases = {
      {"a new run object", [](FakeRuns& r) { r.End(0), r.Occupy(0); }},
      {"a new run at the same address", [](FakeRuns& r) { r.Run(0)->file = "/elsewhere/other.exp"; }},
  };
  for (const auto& [what, replace] : cases) {
    SCOPED_TRACE(what);
    runs = FakeRuns{};
    ResetTheSystem();
    chambers.setPoints.clear();
    SweepSpec spec;
    spec.controllers = {kA};
    spec.temps = {298.15F, 310.65F};
    Make(spec);
    Start();
    clock.Advance(5000);
    ASSERT_EQ(runs.started.size(), 1u);
    replace(runs);
    clock.Advance(5000);
    EXPECT_EQ(runs.Run(0)->readingsPassed, 0) << "the other run gets no chamber readings";
    EXPECT_EQ(sweep->CurrentPoint(), 1);
    EXPECT_EQ(SetPointsOf("-1/1").back(), "310.65");
    sweep->btnClose_Click();
  }
}

// A stop while the chambers are read ends the pass before the next slot,
// writes no log line, and the tick goes no further: no run starts and no
// next point is set.
TEST_F(Sweep, AStopDuringAReadingPassEndsTheTick) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "end-of-run check" : "stability check");
    runs = FakeRuns{};
    ResetTheSystem();
    chambers.onRead = nullptr;
    SweepSpec spec;
    spec.controllers = {kA, kB};
    spec.temps = {298.15F, 310.65F};
    Make(spec);
    Start();
    if (running) {
      clock.Advance(5000);
      ASSERT_EQ(runs.started.size(), 1u);
      runs.End(0);
    }
    const size_t logLines = LogLines().size();
    const size_t setPoints = chambers.setPoints.size();
    chambers.calls.clear();
    chambers.onRead = [&] { sweep->btnClose_Click(); };
    clock.Advance(5000);
    EXPECT_EQ(chambers.calls, (std::vector<std::string>{"TemperatureIs -1/1"}));
    EXPECT_EQ(sweep->Caption(), "Temperature Sweep Progress : sweep.exp (Reading temperatures)");
    EXPECT_EQ(LogLines().size(), logLines);
    EXPECT_EQ(runs.started.size(), running ? 1u : 0u);
    EXPECT_EQ(chambers.setPoints.size(), setPoints);
    EXPECT_EQ(sweep->CurrentPoint(), 0);
    EXPECT_FALSE(AnyTimerArmed());
    EXPECT_FALSE(Booked("UID-A"));
  }
}

TEST_F(Sweep, ClosingWhileTheRunStartsKeepsTheSweepUntilTheStartReturns) {
  SweepSpec spec;
  spec.controllers = {kA};
  spec.temps = {298.15F, 310.65F};
  Make(spec);
  RecordingView view;
  view.sweep = sweep.get();
  view.holder = std::move(sweep);
  std::weak_ptr<chamber::TemperatureSweep> alive = view.holder;
  view.sweep->SetView(&view);
  view.sweep->Form_Load();
  clock.Advance(1000);
  runs.duringStart = [&] { view.sweep->btnClose_Click(); };
  clock.Advance(5000);
  EXPECT_EQ(view.closes, 1);
  EXPECT_TRUE(alive.expired()) << "gone once the start has returned";
  EXPECT_FALSE(Booked("UID-A"));
  ASSERT_NE(runs.Run(0), nullptr) << "the point's run goes on by itself";
  const size_t calls = chambers.calls.size();
  clock.Advance(60000);
  EXPECT_EQ(chambers.calls.size(), calls);
  EXPECT_EQ(runs.Run(0)->readingsPassed, 0);
}

TEST_F(Sweep, AtTheFirstPointTheRampAndTheStabilityCheckAreBothArmed) {
  SweepSpec spec;
  spec.controllers = {kA};
  spec.temps = {310.15F};
  spec.ramp = true;
  spec.rate = 0.5F;
  Make(spec);
  Start();
  // 298.15 K, read back (a log line), then a ramp of 12 K: two points.
  EXPECT_EQ(sweep->RampState(), 1);
  EXPECT_EQ(sweep->RampPointCount(), 2);
  EXPECT_TRUE(sweep->tmrUpdate.Active());
  EXPECT_TRUE(sweep->tmrRamp.Active());
  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_EQ(SetPointsOf("-1/1"), (std::vector<std::string>{"298.15"}));

  const int reads = chambers.Count("TemperatureIs");
  clock.Advance(5000);  // the stability check only reads during a ramp
  EXPECT_EQ(chambers.Count("TemperatureIs") - reads, 1);
  EXPECT_FALSE(sweep->tmrUpdate.Active());
  clock.Advance(5000);
  EXPECT_EQ(sweep->Grid().Text(1, 3), "Heating Up : Step 1/2");
  clock.Advance(10000);
  EXPECT_EQ(sweep->Grid().Text(1, 3), "Heating Up : Step 2/2");
  EXPECT_TRUE(runs.started.empty());
  clock.Advance(10000);
  EXPECT_EQ(SetPointsOf("-1/1"), (std::vector<std::string>{"298.15", "303.15", "308.15", "310.15"}));
  EXPECT_EQ(sweep->RampState(), 0);
  EXPECT_TRUE(sweep->tmrUpdate.Active());
  clock.Advance(5000);
  EXPECT_EQ(runs.started.size(), 1u);
  sweep->btnClose_Click();
}

TEST_F(Sweep, ARampedReturnClosesTheWindowAtItsEnd) {
  SweepSpec spec;
  spec.controllers = {kA};
  spec.temps = {298.15F};
  spec.ramp = true;
  spec.rate = 0.5F;
  spec.useReturn = true;
  spec.returnK = 273.15F;
  Make(spec);
  RecordingView view;
  view.sweep = sweep.get();
  sweep->SetView(&view);
  Start();
  clock.Advance(5000);
  ASSERT_EQ(runs.started.size(), 1u);
  runs.End(0);
  clock.Advance(5000);
  EXPECT_TRUE(sweep->Returning());
  EXPECT_EQ(sweep->RampState(), 2);
  EXPECT_EQ(sweep->RampPointCount(), 5);
  clock.Advance(50000);
  EXPECT_EQ(sweep->Grid().Text(1, 3), "Cooling Down : Step 5/5");
  EXPECT_EQ(view.closes, 0);
  clock.Advance(10000);
  EXPECT_EQ(view.closes, 1);
  EXPECT_EQ(SetPointsOf("-1/1"),
            (std::vector<std::string>{"298.15", "298.15", "293.15", "288.15", "283.15", "278.15", "273.15", "273.15"}));
  EXPECT_FALSE(Booked("UID-A"));
  EXPECT_FALSE(AnyTimerArmed());
}

// A chamber that cannot be read says nothing about where the chambers are:
// the ramp starts from the good readings, and without any goes straight.
TEST_F(Sweep, TheRampStartsFromTheGoodReadingsOnly) {
  struct Case {
    bool aFails;
    bool ramp;
    float start;
  };
  for (const Case& c : std::vector<Case>{{false, true, 300.0F}, {true, false, 0.0F}}) {
    SCOPED_TRACE(c.aFails);
    ResetTheSystem();
    chambers = FakeChambers{};
    chamber::TemperatureControl tc(std::make_unique<FakeLoader>(chambers), []() -> platform::Ui& { return platform::ui(); }, dir / "appdata", dir / "program",
                                   dir / "data");
    SweepSpec spec;
    spec.controllers = {kA, kB};
    spec.temps = {320.0F};
    spec.ramp = true;
    spec.rate = 0.5F;
    Make(spec);
    sweep = chamber::TemperatureSweep::Create(tc, runs, testsupport::SessionSweepContext());
    sweep->SetExperimentFilename(expFile);
    chambers.At(-1, 1) = FakeChamber{300.0F, false};
    chambers.At(-1, 1).failReads = c.aFails;
    chambers.At(-2, 3).failReads = true;
    if (c.aFails) ui.ExpectMsg("Instrument Error\r\nHeater Temperature Read failed");
    ui.ExpectMsg("Instrument Error\r\nHeater Temperature Read failed");
    Start();
    ui.VerifyAllShown();
    EXPECT_EQ(sweep->Ramp().ramp, c.ramp);
    if (c.ramp) {
      EXPECT_FLOAT_EQ(sweep->Ramp().start, c.start);
      EXPECT_EQ(sweep->RampPointCount(), 4);
      EXPECT_EQ(SetPointsOf("-1/1").back(), "298.15");
    } else {
      EXPECT_EQ(SetPointsOf("-1/1").back(), "320");
      EXPECT_EQ(sweep->RampState(), 0);
    }
    EXPECT_FLOAT_EQ(sweep->TemperatureNow(2), -1.0F) << "a failed read keeps the last value";
    sweep->btnClose_Click();
  }
}

// A set point that was neither sent nor ramped to halts the sweep: no
// stability check, no run at the old set point under the new point's name.
TEST_F(Sweep, ASetPointNotSentHaltsTheSweep) {
  SweepSpec spec;
  spec.controllers = {kA};
  spec.temps = {320.0F};
  spec.ramp = true;
  spec.rate = 1e-10F;  // more ramp points than a 32-bit count holds
  Make(spec);
  ui.ExpectMsg("An error occurred whilst setting the temperature\r\nError 6 Overflow");
  Start();
  ui.VerifyAllShown();
  EXPECT_EQ(ui.shown.back().icon, platform::MsgIcon::Critical);
  EXPECT_FALSE(AnyTimerArmed());
  EXPECT_EQ(SetPointsOf("-1/1"), (std::vector<std::string>{"298.15"}));
  clock.Advance(60000);
  EXPECT_TRUE(runs.started.empty());
  EXPECT_TRUE(Booked("UID-A")) << "held until the window closes";
  sweep->btnClose_Click();
  EXPECT_FALSE(Booked("UID-A"));
}

TEST_F(Sweep, HumidityIsSetBeforeTemperatureAndReachesTheRun) {
  chambers.identity = "Polvenn Controllers";
  SweepSpec spec;
  Ctl p = kA;
  p.model = 1;
  spec.controllers = {p};
  spec.temps = {298.15F, 308.15F};
  spec.hums = {50.0F, 80.0F};
  spec.humidity = true;
  Make(spec);
  Start();
  const chamber::SweepGrid& g = sweep->Grid();
  ASSERT_EQ(g.Cols(), 8);
  EXPECT_EQ(g.Text(0, 6), "Hum. Now");
  EXPECT_EQ(g.Text(0, 7), "Target Hum.");
  auto order = [&](const std::string& what) {
    return std::find(chambers.calls.begin(), chambers.calls.end(), what) - chambers.calls.begin();
  };
  EXPECT_LT(order("SetPointTemperature -1/1 298.15"), order("SetPointHumidity -1/1 50"));
  EXPECT_EQ(chambers.Count("SetPointTemperature"), 2);

  clock.Advance(5000);  // stable: the run starts
  clock.Advance(5000);
  EXPECT_FLOAT_EQ(runs.Run(0)->last.humNow, 50.0F);
  EXPECT_FLOAT_EQ(runs.Run(0)->last.humTarget, 50.0F);
  EXPECT_EQ(g.Text(1, 6), "50.00 %");
  EXPECT_EQ(g.Text(1, 7), "50 %");
  runs.End(0);
  chambers.calls.clear();
  clock.Advance(5000);
  EXPECT_LT(order("SetPointHumidity -1/1 80"), order("SetPointTemperature -1/1 308.15"));
  sweep->btnClose_Click();
}

TEST_F(Sweep, OneHumidityNotStableHoldsThePoint) {
  chambers.identity = "Polvenn Controllers";
  SweepSpec spec;
  Ctl p = kA, q = kB;
  p.model = q.model = 1;
  spec.controllers = {p, q};
  spec.temps = {298.15F};
  spec.humidity = true;
  Make(spec);
  Start();
  chambers.At(-2, 3).humidityStable = false;
  clock.Advance(5000);
  EXPECT_TRUE(runs.started.empty());
  EXPECT_EQ(sweep->Grid().Text(2, 3), "Stabilizing");
  EXPECT_EQ(sweep->Grid().Text(1, 3), "Stable");
  chambers.At(-2, 3).humidityStable = true;
  clock.Advance(5000);
  EXPECT_EQ(runs.started.size(), 1u);
  sweep->btnClose_Click();
}

// ---- The program ending under a sweep -------------------------------------------

// Where the sweep stands when the user ends the program.
struct Ending {
  const char* what;
  bool started;  // the start tick has set the sweep up
  bool ramp;
  bool stable;
  int advanceMs;  // after the set-up
  bool runEnds;   // the point's run ends as the program ends
};

class ProgramEnds : public SweepFixture, public ::testing::WithParamInterface<Ending> {};

// The shut-down marks the program ending, turns the chambers' heaters off
// and ends the chamber driver, then lets pending events run before the
// process ends. From the moment the program ends the sweep asks the
// chambers nothing: no read, no set point, no binding of the driver again,
// no run of the next point and no box about a driver that has ended.
TEST_P(ProgramEnds, TheSweepAsksTheEndedDriverNothing) {
  const Ending& e = GetParam();
  SweepSpec spec;
  spec.controllers = {kA, kB};
  spec.temps = {310.65F, 298.15F};
  spec.ramp = e.ramp;
  spec.rate = 0.5F;
  Make(spec);
  chambers.At(-1, 1).stable = e.stable;
  if (e.started) {
    Start();
  } else {
    sweep->Form_Load();
  }
  clock.Advance(e.advanceMs);
  const size_t runsStarted = runs.started.size();
  if (e.runEnds) runs.End(0);

  runs.programEnding = true;
  ASSERT_TRUE(control.TcTerminate(true));
  control.SetChamberDriverLoaded(false);
  chambers.calls.clear();
  clock.Advance(60000);
  EXPECT_TRUE(chambers.calls.empty()) << chambers.calls.front();
  EXPECT_TRUE(ui.shown.empty()) << ui.shown.front().text;
  EXPECT_EQ(runs.started.size(), runsStarted);
  EXPECT_TRUE(sweep->SweepStopped());
  EXPECT_FALSE(AnyTimerArmed());
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, ProgramEnds,
    ::testing::Values(Ending{"WaitingToStart", false, false, true, 0, false},
                      Ending{"WaitingForStability", true, false, false, 0, false},
                      Ending{"Ramping", true, true, true, 5000, false},
                      Ending{"RunningAPoint", true, false, true, 5000, false},
                      Ending{"AsThePointsRunEnds", true, false, true, 5000, true}),
    [](const ::testing::TestParamInfo<Ending>& i) { return std::string(i.param.what); });

// ---- Set-up refusals ------------------------------------------------------------

struct Refusal {
  const char* what;
  std::function<void(SweepSpec&, FakeChambers&, chamber::TemperatureControl&)> arrange;
  std::vector<std::string> messages;
  bool logKept;
};

class Refusals : public SweepFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, CloseTheWindowWithNothingBooked) {
  const Refusal& r = GetParam();
  SweepSpec spec;
  spec.controllers = {kA, kB};
  spec.temps = {298.15F};
  r.arrange(spec, chambers, control);
  Make(spec);
  if (r.what == std::string("booked elsewhere")) TheSystem().TemperatureControllerAt(1).SetInUse(true);
  for (const auto& m : r.messages) ui.ExpectMsg(m);
  RecordingView view;
  view.sweep = sweep.get();
  sweep->SetView(&view);
  chambers.setPoints.clear();
  Start();
  ui.VerifyAllShown();
  EXPECT_EQ(view.closes, 1);
  EXPECT_TRUE(sweep->SweepStopped());
  EXPECT_FALSE(AnyTimerArmed());
  EXPECT_FALSE(Booked("UID-A"));
  EXPECT_EQ(Booked("UID-B"), r.what == std::string("booked elsewhere")) << "another sweep's booking stays";
  EXPECT_TRUE(chambers.setPoints.empty());
  EXPECT_EQ(std::filesystem::exists(dir / "sweep_1.tdf"), r.logKept);
}

const Refusal kRefusals[] = {
    {"two models", [](SweepSpec& s, FakeChambers&, chamber::TemperatureControl&) { s.controllers[1].model = 1; },
     {"Galvora can only use one model of temperature controller at a time. This experiment uses more than one model"},
     false},
    {"no controller", [](SweepSpec& s, FakeChambers&, chamber::TemperatureControl&) { s.controllers.clear(); },
     {"You have requested to use temperature control, but not added any temperature controllers to your experiment"},
     false},
    {"no point", [](SweepSpec& s, FakeChambers&, chamber::TemperatureControl&) { s.temps.clear(); },
     {"You have not entered any temperature points"}, true},
    {"ramp rate 0",
     [](SweepSpec& s, FakeChambers&, chamber::TemperatureControl&) {
       s.ramp = true;
       s.rate = 0;
     },
     {"You have requested to ramp the temperature, but the ramp rate is not greater than 0"}, true},
    {"parallel port", [](SweepSpec& s, FakeChambers&, chamber::TemperatureControl&) { s.controllers[1].card = 0; },
     {"Invalid port number 0 : Parallel port comms not supported for this device"}, true},
    {"GPIB board", [](SweepSpec& s, FakeChambers&, chamber::TemperatureControl&) { s.controllers[1].card = 2; },
     {"Invalid port number >0 : GPIB comms not supported for this device"}, true},
    {"booked elsewhere", [](SweepSpec&, FakeChambers&, chamber::TemperatureControl&) {},
     {"Sorry, Chamber B chamber is already in use with another experiment."}, true},
    {"no driver",
     [](SweepSpec&, FakeChambers& c, chamber::TemperatureControl&) {
       c.loadError = platform::AppError(48, "Error in loading DLL");
     },
     {"Error 48\r\nError in loading DLL", "Temperature controller identification failed"}, true},
    {"a driver of another model bound",
     [](SweepSpec&, FakeChambers& c, chamber::TemperatureControl& tc) {
       c.identity = "Polvenn Controllers";
       ASSERT_TRUE(tc.LoadTemperatureDll());
     },
     {chamber::kInUseText}, true},
};

INSTANTIATE_TEST_SUITE_P(SetUp, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) {
                           std::string n;
                           for (char ch : std::string(i.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// The chosen model's driver could not be put in place under the driver's
// name: what sits there is an earlier choice's, and loading it would speak
// that driver's protocol to these chambers. The sweep stops before anything
// is booked or loaded.
class DriverPlacing : public SweepFixture {};

TEST_F(DriverPlacing, ADriverThatCannotBePutInPlaceIsNotLoaded) {
  std::filesystem::remove(dir / "program/libkestrova.so");
  dir.Write("appdata/libtempctrl.so", "an earlier choice's driver");
  SweepSpec spec;
  spec.controllers = {kA};
  spec.temps = {298.15F};
  Make(spec);
  ui.ExpectMsg("The temperature controller library file " + (dir / "program/libkestrova.so") + " could not be found!");
  Start();
  ui.VerifyAllShown();
  EXPECT_EQ(chambers.loads, 0);
  EXPECT_TRUE(sweep->SweepStopped());
  EXPECT_FALSE(AnyTimerArmed());
  EXPECT_FALSE(Booked("UID-A"));
  EXPECT_TRUE(chambers.setPoints.empty());
}

}  // namespace
}  // namespace chambertest
