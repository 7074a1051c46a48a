// The calibration window's Start and Stop over a real test run: the engine
// and a simulated unit on 127.0.0.1, the window offscreen, the user's
// clicks made while the script waits for its test to end.
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "CalScriptE2eFixture.h"
#include "CalibScriptWindow.h"
#include "../run/RunE2eFixture.h"
#include "caltables/CalCommands.h"
#include "session/SessionRuns.h"
#include "shared/Resources.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"

namespace {

using calscripttest::Listing;

// The program's waits serve the engine's host loop for a moment of real
// time, as the unit's step runs meanwhile, and move the test's clock on by
// the whole wait, so no pause of the program is slept through.
class EngineWaits : public testsupport::FakeTimers {
 public:
  EngineWaits(testsupport::FakeClock& clock, gctl::SimpleHostLoop& loop) : FakeTimers(clock), loop_(loop) {}
  void WaitDelay(int64_t ms) override {
    loop_.RunFor(calscripttest::RealServeMs(ms));
    FakeTimers::WaitDelay(ms);
  }

 private:
  gctl::SimpleHostLoop& loop_;
};

class CalibWindowE2e : public calscripttest::CalScriptE2e {
 protected:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CalScriptE2e::SetUp();
    CalTableCommandInProgress() = false;
    user.loop = &loop;
    window = std::make_unique<calscripttest::CalibScriptWindow>();
    ASSERT_NE(window->w, nullptr);
    ASSERT_NE(window->s, nullptr);
  }
  void TearDown() override {
    window.reset();
    CalScriptE2e::TearDown();
  }
  std::string WriteScript(const char* name, const std::vector<std::string>& lines) {
    const std::filesystem::path path = dir / name;
    std::ofstream f(path, std::ios::binary);
    for (const auto& l : lines) f << l << "\r\n";
    return path.string();
  }

  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  EngineWaits waits{clock, loop};
  calscripttest::YieldHookUi<linktest::LoopUi> user;
  testsupport::ScopedUi scopedUser{&user};
  std::unique_ptr<calscripttest::CalibScriptWindow> window;
};

TEST_F(CalibWindowE2e, StopInTheTestWaitEndsTheScriptAndItsTestIsNeitherRunOverNorReadLater) {
  frmCalibScript& s = *window->s;
  // Ten minutes of the unit's scaled time: the test outlasts the script.
  const std::string runScript = WriteScript("run.txt", {"CHANNEL 1", "VOLTAGE", "VOLTAGERANGE 10V", "LEVEL 1", "RATE 10",
                                                        "DURATION 600", "RUN", "WAITFORTESTEND", "TEXT not reached"});
  window->Prepare(runScript, "A1", logFolder.string(), false);
  bool stopped = false;
  user.onYield = [&] {
    if (stopped || !window->Shows("Waiting for test to end")) return;
    stopped = true;
    EXPECT_TRUE(Runs().CalibrationRunInProgress);
    EXPECT_FALSE(window->Idle());
    s.btnStop->click();
  };

  s.btnStart->click();

  ASSERT_TRUE(stopped);
  std::vector<std::string> lines = window->Progress();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"Stopped while waiting for the test to end", "Tests aborted"}))
      << Listing(lines);
  EXPECT_FALSE(window->Shows("not reached"));
  EXPECT_TRUE(window->Idle());
  EXPECT_FALSE(calscripts::ScriptRunning());

  // The test goes on in its slot: a RUN meanwhile would truncate its cal.dat.
  user.onYield = nullptr;
  ASSERT_TRUE(Runs().CalibrationRunInProgress);
  ASSERT_EQ(Runs().Occupied(), 1);
  RunningExperiment* test = Runs().Run(0);
  s.btnStart->click();
  lines = window->Progress();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"Starting cal test", "The last calibration test is still running", "Tests aborted"}))
      << Listing(lines);
  EXPECT_EQ(Runs().Run(0), test);
  EXPECT_EQ(Runs().Occupied(), 1);

  // Stopped from the run control, the test ends with a whole data file and
  // its tidy-up clears the flag.
  Runs().StopExperiment(0);
  ASSERT_TRUE(loop.RunUntil([] { return !Runs().CalibrationRunInProgress; }, 20000));
  EXPECT_EQ(Runs().Occupied(), 0);
  EXPECT_TRUE(runtest::SummaryOf((std::filesystem::path(appData) / "cal.dat").string()).whole);

  // A new run's wait has no test of its own: the stopped run's cal.dat is
  // not taken for its result.
  window->Prepare(WriteScript("wait.txt", {"WAITFORTESTEND", "TEXT read", "END"}), "A1", logFolder.string(), false);
  s.btnStart->click();
  lines = window->Progress();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"No calibration test was started", "Tests aborted"}))
      << Listing(lines);
  EXPECT_FALSE(window->Shows("Result read ok from file"));
  EXPECT_TRUE(window->Idle());
}

TEST_F(CalibWindowE2e, StartRunsTheExampleScriptToItsEndAndTheUnitThenReadsTheCalibrator) {
  sim.SetGainError(1, true, 1, 2.0);  // channel 1 reads 2% low on its 10 V range
  window->Prepare((std::filesystem::path(CALSCRIPT_DATA_DIR) / "channel1-10V-gain.txt").string(), "A1",
                  logFolder.string(), true);

  window->s->btnStart->click();

  const std::vector<std::string> lines = window->Progress();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "End of script file. Tests complete.") << Listing(lines);
  EXPECT_TRUE(window->Shows("Verified OK")) << Listing(lines);
  EXPECT_TRUE(window->Shows("Channel 1 10 V gain calibrated")) << Listing(lines);
  EXPECT_NEAR(FlashConstant(1, 8), sim.CalTables().TrueConstant(1, 8), 1e-4);
  EXPECT_NE(calscripttest::FileText(logFolder / "A1.log").find("\r\n1, Pass "), std::string::npos);
  EXPECT_TRUE(window->Idle());
  EXPECT_FALSE(Runs().CalibrationRunInProgress);
}

// The example script leaves the calibrator at 5 V in place of channel 1's
// cell; closing the calibration window ends the conversation with the
// station, which takes the calibrator off, so the channel's next test reads
// its own cell again.
TEST_F(CalibWindowE2e, ClosingTheWindowAfterTheExampleScriptGivesChannelOneItsCellBack) {
  sim.SetGainError(1, true, 1, 2.0);
  gsim::SimCell cell;
  cell.emptyVoltage = cell.fullVoltage = 3.6;
  sim.Schedules().SetCell(1, cell);
  window->Prepare((std::filesystem::path(CALSCRIPT_DATA_DIR) / "channel1-10V-gain.txt").string(), "A1",
                  logFolder.string(), true);
  window->s->btnStart->click();
  std::vector<std::string> lines = window->Progress();
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines.back(), "End of script file. Tests complete.") << Listing(lines);

  window->w->button("btnClose")->click();
  window.reset();
  window = std::make_unique<calscripttest::CalibScriptWindow>();
  const std::string check =
      WriteScript("check.txt", {"CHANNEL 1", "CURRENT", "LEVEL 0", "CURRENTRANGE 5mA", "VOLTAGERANGE 10V", "RATE 10",
                                "DURATION 2", "RUN", "WAITFORTESTEND", "LIMITLOWER 3.5", "LIMITUPPER 3.7", "CHECK7350V",
                                "IFFAIL GOTO calibrator", "TEXT its own cell", "END", "LABEL calibrator",
                                "TEXT the calibrator", "END"});
  window->Prepare(check, "A1", logFolder.string(), true);
  window->s->btnStart->click();

  lines = window->Progress();
  EXPECT_TRUE(window->Shows("its own cell")) << Listing(lines);
  EXPECT_FALSE(window->Shows("the calibrator")) << Listing(lines);
}

}  // namespace
