// An experiment started as a user starts one, on the real engine and the
// simulated unit on 127.0.0.1: chosen in the start dialog's list and
// started with its Start button, or given on the program's command line,
// which starts it in the first free slot through the run service. Either
// run goes to its end with a whole data file and leaves its slot free.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "experiment/SessionProject.h"
#include "platform/Clock.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunService.h"
#include "run/frmGo.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/FileIds.h"
#include "support/FakeClock.h"
#include "support/QtTestApp.h"
#include "RunE2eFixture.h"
#include "session/SessionOptions.h"

namespace {

struct StartCommand : run::StartCommandControls {
  void SetStartCommandEnabled(bool e) override { enabled.push_back(e); }
  std::vector<bool> enabled;
};

class StartPathsE2e : public runtest::RunE2e {
 protected:
  void SetUp() override {
    // The start dialog is never shown on a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::QtTestApp();
    RunE2e::SetUp();
    Project().SetLastSaveLocation(dir / "lab.gvp");
    // The unit runs the ten-minute rest it is sent in half a second.
    sim.Schedules().SetTimeScale(1200);
  }
  // The program's clock ten times as fast: its pauses after a run's end
  // pass in a tenth of the time, while its ten-second wait for the
  // engine's reply still leaves the real engine a second.
  platform::ScaledClock scaledClock{10};
  testsupport::ScopedClock useScaledClock{&scaledClock};
  // Adds an experiment recording into `data` to the project.
  std::string AddExperiment(const std::string& name, const std::string& data) {
    std::string path = WriteExperiment(name, dir / data);
    Project().AddFile(path, "", false, false, kIdExperiment);
    return path;
  }

  // Starts the second of two project experiments from the start dialog.
  bool StartFromDialog() {
    AddExperiment("other.exp", "other.dat");
    AddExperiment("cell.exp", "cell.dat");
    StartCommand command;
    frmGo dlg(run::ProgramRunContext, command);
    dlg.show();
    QListWidget* list = dlg.lstExp();
    EXPECT_EQ(list->count(), 2);
    if (list->count() != 2) return false;
    EXPECT_EQ(list->item(1)->text().toStdString(), "cell.exp");
    list->setCurrentRow(1);
    dlg.btnStart()->click();
    // The main window's Start command is greyed for the start and back after it.
    EXPECT_EQ(command.enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(dlg.LastOutcome(), run::StartOutcome::Started);
    return dlg.LastOutcome() == run::StartOutcome::Started;
  }
  // Starts the experiment as the program does with a file on its command
  // line: in the first free slot, through the installed run service.
  bool StartFromCommandLine() {
    const std::string path = WriteExperiment("cell.exp", dir / "cell.dat");
    app::ScopedService<app::RunService> useRuns{&run::RunServices()};
    const int slot = FirstFreeExperimentSlot();
    EXPECT_EQ(slot, 0);
    return app::Service<app::RunService>().StartExperimentInSlot(slot, path);
  }
};

TEST_F(StartPathsE2e, AnExperimentStartedFromTheDialogOrTheCommandLineRunsToAWholeDataFile) {
  struct StartPath {
    const char* name;
    std::function<bool()> start;
  };
  const std::vector<StartPath> paths = {
      {"start dialog", [this] { return StartFromDialog(); }},
      {"command line", [this] { return StartFromCommandLine(); }},
  };
  for (const StartPath& path : paths) {
    SCOPED_TRACE(path.name);
    Runs().RemoveAll();
    Project().CreateDefault(GetPathMyData());
    Project().SetLastSaveLocation(dir / "lab.gvp");
    std::filesystem::remove(dir / "cell.dat");

    ASSERT_TRUE(path.start());
    ASSERT_TRUE(Runs().SlotInUse(0));
    EXPECT_EQ(Runs().RunningCount(), 1);
    EXPECT_EQ(Runs().DataFile(0), dir / "cell.dat");

    std::vector<int16_t> statuses{Channel().Status()};
    bool readings = false;
    ASSERT_TRUE(loop.RunUntil(
        [&] {
          if (statuses.back() != Channel().Status()) statuses.push_back(Channel().Status());
          readings = readings || Channel().TakenFirstReadingYet();
          return !Runs().SlotInUse(0);
        },
        20000));
    if (statuses.back() != Channel().Status()) statuses.push_back(Channel().Status());

    // Booked or already running, running its step, idle again.
    EXPECT_TRUE(statuses.front() == 1 || statuses.front() == 2) << statuses.front();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 2), statuses.end());
    EXPECT_EQ(statuses.back(), 0);
    EXPECT_TRUE(readings);
    EXPECT_EQ(Runs().RunningCount(), 0);
    EXPECT_FALSE(Runs().SlotInUse(0));
    const runtest::Summary summary = runtest::SummaryOf(dir / "cell.dat");
    EXPECT_TRUE(summary.whole);
    EXPECT_NE(summary.unitPresent, 0);
    EXPECT_GT(summary.results, 0);
    EXPECT_EQ(runtest::Tail(dir / "cell.dat", 4), "TWKZ");
  }
}

}  // namespace
