// The program as the build assembles it: the real registration of every
// windows library installs each service the program needs, so start-up
// goes on; a library whose registration never ran leaves its service
// missing, and start-up refuses, naming it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/SessionDataFiles.h"
#include "mainwindow/DataCollection.h"
#include "mainwindow/SessionStartup.h"
#include "mainwindow/Startup.h"
#include "program/ProgramServices.h"
#include "shared/FrameServices.h"
#include "shared/StatusGridService.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "session/SessionServices.h"
#include "session/SessionWindows.h"

using namespace testsupport;

namespace {

struct AssembledProgram : ::testing::Test {
  void SetUp() override {
    QtTestApp();
    // Whatever a registration reads or writes stays in the test's folder.
    env.Set("HOME", dir.Path()).Set("XDG_DATA_HOME", dir / "data").Set("XDG_CONFIG_HOME", dir / "config");
  }
  TempDir dir;
  ScopedEnv env;
  app::WindowRegistry registry;
};

TEST_F(AssembledProgram, TheRealRegistrationsInstallEveryRequiredService) {
  const std::vector<app::RequiredService> required = ProgramRequiredServices();
  // Nothing is installed before the libraries register.
  EXPECT_EQ(app::MissingServices(required).size(), required.size());

  RegisterProgramWindows(registry);
  EXPECT_EQ(app::MissingServices(required), std::vector<std::string>{});
  ScriptedUi ui;
  ScopedUi scoped(&ui);
  EXPECT_TRUE(mainwindow::RequiredServicesInstalled(required));
  EXPECT_TRUE(ui.shown.empty());
  // The status grid is optional by design: installed only while it is loaded.
  EXPECT_FALSE(app::ServiceInstalled<app::StatusGridService>());
}

TEST_F(AssembledProgram, ARegistrationThatNeverRanStopsTheStartNamingItsService) {
  RegisterProgramWindows(registry);
  // As if the chamber library had not registered: shut-down would have
  // skipped TcTerminate without a word.
  app::InstallService<app::ChamberService>(nullptr);
  ScriptedUi ui;
  ui.ExpectMsg("Galvora cannot start: no part of the program offers the service app::ChamberService.");
  ScopedUi scoped(&ui);
  EXPECT_FALSE(mainwindow::RequiredServicesInstalled(ProgramRequiredServices()));
}

// A data viewer told to free a file a run records into shuts data
// collection down through the main window's call, the Tools menu's path.
TEST_F(AssembledProgram, AReadersShutDownOfDataCollectionTakesTheMainWindowsPath) {
  RegisterProgramWindows(registry);
  int calls = 0;
  app::Windows().RegisterCall(mainwindow::kShutDownDataCollection, [&] {
    ++calls;
    return true;
  });
  ASSERT_TRUE(datafiles::dataFileHooks().ShutDownDataCollection);
  datafiles::dataFileHooks().ShutDownDataCollection();
  EXPECT_EQ(calls, 1);
  app::Windows().UnregisterCall(mainwindow::kShutDownDataCollection.name);
}

}  // namespace
