// A run's live graphs in the program: graph windows that open with the run,
// show its channels live and stay as historic graphs after it.
#include <gtest/gtest.h>

#include "RunTestSupport.h"
#include "graph/frmGraphDisplay.h"
#include "run/RunSeams.h"
#include "session/SessionRuns.h"
#include "shared/GraphOptions.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/WindowContexts.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"

namespace {

class RunGraphWindows : public runtest::RunWorld {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    RunWorld::SetUp();
    RegisterGraphWindows(registry_, ProgramGraphWindowsContext());
    RegisterRunGraphWindows(registry_, ProgramRunWindowsContext());
  }
  void TearDown() override {
    RunWorld::TearDown();
    app::InstallService<run::LiveGraphWindows>(nullptr);
  }
  app::WindowRegistry registry_;
};

TEST_F(RunGraphWindows, TheRunsGraphsAreShownGraphWindowsThatOutliveTheRun) {
  GraphOptions().ShowNewGraph = true;
  GraphOptions().ShowSecondGraph = true;
  GraphOptions().CloseGraph = false;
  const std::string exp = WriteExperiment();
  frmExpRunning& run = InstallRun(0);
  ASSERT_TRUE(StartInSlot(0, run, exp));

  auto* first = dynamic_cast<frmGraphDisplay*>(run.LiveGraphOf(0));
  auto* second = dynamic_cast<frmGraphDisplay*>(run.LiveGraphOf(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(first->GraphConfig().Plotting());

  std::weak_ptr<graph::GraphDisplay> kept = first->Handle();
  Runs().Call(0, [](RunningExperiment& r) { r.TidyUp(); });

  // The windows stay as historic graphs of the run's files.
  ASSERT_FALSE(kept.expired());
  EXPECT_FALSE(first->GraphConfig().RealTime());
  EXPECT_FALSE(first->ParentExperimentRunningForm());
  first->CloseGraph();
  second->CloseGraph();
}

}  // namespace
