// A run keeps the project it was started in, on the real engine and the
// simulated unit on 127.0.0.1: whatever road starts it (the start dialog,
// the project window's Run Selected Experiment, the run owner as a
// calibration script, a sweep point or the command line do), another
// project the user tries to open at any wait of the start (every yield and
// every WaitDelay it reaches) is refused, saying why. The run records into
// its own project's folder and is filed in its own project; the other
// project keeps every byte, its project file and its own recorded run
// included. Once started, the run keeps its files whatever the user
// opens.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contexts/ProgramRunContext.h"
#include "experiment/SessionProject.h"
#include "projectwindow/ProjectCommands.h"
#include "run/RunCreator.h"
#include "run/RunService.h"
#include "run/StartDialog.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"
#include "support/OtherProject.h"
#include "RunE2eFixture.h"

namespace {

namespace fs = std::filesystem;

struct StartCommand : run::StartCommandControls {
  void SetStartCommandEnabled(bool) override {}
};

class StartKeepsProject : public runtest::RunE2e {
 protected:
  void SetUp() override {
    RunE2e::SetUp();
    ui2.loop = &loop;
    // The unit runs the ten-minute rest it is sent in about two seconds.
    sim.Schedules().SetTimeScale(300);
    fs::create_directories(dir / "A/Data");
    Project().CreateDefault(dir / "A");
    Project().SetLastSaveLocation(dir / "A/A.gvp");
    ASSERT_TRUE(Project().Save(dir / "A/A.gvp"));
    exp = WriteExperiment("A/cell.exp", "\\Data\\cell.dat");
    Project().AddFile(exp, "", false, false, kIdExperiment);
  }

  // Opens the other project at every wait while `start` runs; true when
  // the start started its run. Each attempt is refused.
  bool StartOpeningAtEveryWait(const std::function<bool()>& start) {
    auto open = [this] {
      ++attempts;
      ui2.ExpectMsg("The project cannot be changed while an experiment is being started.");
      if (!Project().Load(other.File())) ++refused;
    };
    ui2.atWait = open;
    testsupport::WaitHookTimers waits(open);
    const bool started = start();
    ui2.atWait = nullptr;
    ui2.VerifyAllShown();
    return started;
  }

  testsupport::OpensAtWaits<linktest::LoopUi> ui2;
  testsupport::ScopedUi useUi2{&ui2};
  testsupport::OtherProject other{Project(), dir / "B"};
  std::string exp;
  int attempts = 0;
  int refused = 0;
};

TEST_F(StartKeepsProject, ARunRecordsIntoAndIsFiledInTheProjectItStartedIn) {
  StartCommand command;
  app::ScopedService<app::RunService> useRuns{&run::RunServices()};
  auto startRun = [](int slot, const std::string& file) {
    return run::StartRunInSlot(run::ProgramRunContext(), slot, file);
  };
  struct Road {
    const char* name;
    std::function<bool()> start;
  };
  const std::vector<Road> roads = {
      {"start dialog",
       [&] {
         return run::StartSelectedExperiment(run::ProgramRunContext(), int16_t{0}, command, {}, startRun) ==
                run::StartOutcome::Started;
       }},
      {"project window",
       [&] {
         return projectwindow::RunExperimentFile(
                    exp, {Runs(), run::RunServices(), command, app::Windows(), Project(), platform::ui()}) == 0;
       }},
      {"run owner", [&] { return startRun(0, exp); }},
  };
  const std::string data = dir / "A/Data/cell.dat";
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    other.Write("Data/cell.dat", "the other project's own recorded run");
    const auto otherBefore = other.Contents();
    attempts = refused = 0;
    fs::remove(data);

    ASSERT_TRUE(StartOpeningAtEveryWait(road.start));
    EXPECT_GT(attempts, 0);
    EXPECT_EQ(refused, attempts);
    EXPECT_EQ(Runs().DataFile(0), data);
    EXPECT_EQ(TrimString(Project().LastSaveLocation()), dir / "A/A.gvp");
    EXPECT_TRUE(Project().DoesFileExistInProject(data, false));
    EXPECT_EQ(other.ChangedSince(otherBefore), std::vector<std::string>{});

    // The run has started: the user may open the other project while it
    // records. The run keeps its files to its end, and so does the
    // completion of its file at the program's end.
    EXPECT_TRUE(Project().Load(other.File()));
    EXPECT_EQ(Runs().DataFile(0), data);
    ASSERT_TRUE(RunUntilFree(0));
    EXPECT_EQ(runtest::Tail(data, 4), "TWKZ");
    EXPECT_EQ(other.ChangedSince(otherBefore), std::vector<std::string>{});
    ASSERT_TRUE(Project().Load(dir / "A/A.gvp"));
    Project().RemoveFile("\\Data\\cell.dat");
  }
}

}  // namespace
