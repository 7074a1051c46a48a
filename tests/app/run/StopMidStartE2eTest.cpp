// A stop that comes while a run starts, on the real engine and the
// simulated unit on 127.0.0.1: Stop All (F8, the toolbar's Emergency Stop)
// at a wait of the start, before the run has passed its checks or after,
// and the Control menu's Stop Experiment on a run that has passed them.
// The start ends at its next check as a start that fails there ends, but
// with no box: the unit is never told to start the run's channels, the
// slot is free, the run counts nowhere and nothing of it is filed.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "session/SessionOptions.h"
#include "session/SessionRuns.h"
#include "shared/InstrumentOptions.h"
#include "support/OtherProject.h"
#include "RunE2eFixture.h"

namespace {

// The status text a start shows for a part of it; kAfterTransmission:
// the schedules have gone and the status text is cleared, the start
// waiting for the engine to start the experiment before the channels are
// started.
constexpr const char* kValidating = " Validating experiment";
constexpr const char* kCalibration = "Downloading calibration...";
constexpr const char* kTransmitting = " Transmitting schedules...";
constexpr const char* kAfterTransmission = "";

enum class Stop { All, Menu };

struct StopCase {
  const char* name;
  const char* phase;
  int wait;       // the stop comes at this wait of that part (1: its first)
  bool admitted;  // the run has passed its checks by then
  Stop stop;
  // The transmission stops too: the schedule's step line, sent after the
  // channel's set-up, never reaches the unit.
  bool transmissionCut = false;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

// The fixture's Ui, whose yields also run the test's hook.
struct HookUi : linktest::LoopUi {
  std::function<void()> atYield;
  void DoEvents() override {
    LoopUi::DoEvents();
    if (atYield) atYield();
  }
};

class StopMidStart : public runtest::RunE2e, public testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    RunE2e::SetUp();
    hookUi.loop = &loop;
    // Every start downloads the unit's calibration tables.
    InstrumentOptions().CalDownload = 2;
  }

  // The part of the start its status texts say it is in.
  bool InPhase(const std::string& phase) const {
    const std::vector<std::string>& shown = hookUi.statusTexts;
    if (shown.empty()) return false;
    if (phase != kAfterTransmission) return shown.back() == phase;
    if (!shown.back().empty()) return false;
    for (auto s = shown.rbegin(); s != shown.rend(); ++s)
      if (!s->empty()) return *s == kTransmitting;
    return false;
  }

  HookUi hookUi;
  testsupport::ScopedUi useHookUi{&hookUi};
};

TEST_P(StopMidStart, TheStartEndsAtItsNextCheckAndTheChannelsAreNeverStarted) {
  const StopCase& c = GetParam();
  const std::string exp = WriteExperiment("cell.exp", dir / "cell.dat");
  int waitsInPhase = 0;
  bool stopped = false;
  size_t framesAtStop = 0;
  auto atWait = [&] {
    if (stopped || !InPhase(c.phase) || ++waitsInPhase < c.wait) return;
    stopped = true;
    ASSERT_NE(Runs().Holder(0), nullptr);
    EXPECT_EQ(Runs().SlotInUse(0), c.admitted);
    framesAtStop = sim.FrameLog().size();
    if (c.stop == Stop::All)
      StopAllExperiments();
    else
      EXPECT_TRUE(Runs().StopExperiment(0));
  };
  hookUi.atYield = atWait;
  testsupport::WaitHookTimers waits(atWait);

  const bool started = run::StartRunInSlot(run::ProgramRunContext(), 0, exp);
  hookUi.atYield = nullptr;

  ASSERT_TRUE(stopped) << "the start never reached " << c.phase;
  EXPECT_FALSE(started);
  // The unit was never told to start a channel.
  const auto frames = sim.FrameLog();
  for (size_t i = framesAtStop; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].payload.find("CC;"), std::string::npos) << frames[i].payload;
    if (c.transmissionCut) {
      EXPECT_EQ(frames[i].payload.find("SD600;"), std::string::npos) << frames[i].payload;
    }
  }
  // No run holds the slot, counts or is filed.
  EXPECT_EQ(Runs().Holder(0), nullptr);
  EXPECT_EQ(Runs().Occupied(), 0);
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_EQ(Project().DataCount(), 0);
  EXPECT_EQ(Channel().Status(), 0);
}

// Stop All while the schedules are transmitted: the engine experiment
// goes with the start, and the next start in the slot runs to its end.
TEST_F(StopMidStart, AfterAStartStopAllCutShortTheNextStartRunsToItsEnd) {
  const std::string first = WriteExperiment("first.exp", dir / "first.dat");
  bool stopped = false;
  hookUi.atYield = [&] {
    if (stopped || !InPhase(kTransmitting)) return;
    stopped = true;
    StopAllExperiments();
  };
  EXPECT_FALSE(run::StartRunInSlot(run::ProgramRunContext(), 0, first));
  hookUi.atYield = nullptr;
  ASSERT_TRUE(stopped);

  // The unit runs the ten-minute rest it is sent in about two seconds.
  sim.Schedules().SetTimeScale(300);
  const std::string second = WriteExperiment("second.exp", dir / "second.dat");
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, second));
  EXPECT_EQ(Runs().RunningCount(), 1);
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_EQ(runtest::Tail(dir / "second.dat", 4), "TWKZ");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopMidStart,
    testing::Values(StopCase{"StopAllWhileItsExperimentIsValidated", kValidating, 1, false, Stop::All},
                    StopCase{"StopAllWhileTheCalibrationDownloads", kCalibration, 3, true, Stop::All},
                    StopCase{"StopAllWhileTheSchedulesAreTransmitted", kTransmitting, 2, true, Stop::All, true},
                    StopCase{"StopAllJustBeforeTheChannelsStart", kAfterTransmission, 1, true, Stop::All},
                    StopCase{"StopMenuWhileTheSchedulesAreTransmitted", kTransmitting, 2, true, Stop::Menu, true},
                    StopCase{"StopMenuJustBeforeTheChannelsStart", kAfterTransmission, 1, true, Stop::Menu}),
    [](const testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

}  // namespace
