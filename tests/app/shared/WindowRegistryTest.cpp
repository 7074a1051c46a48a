// The window registry and the program's typed services: libraries that
// do not know each other register forms and commands, a form nobody
// registered says in the status bar that it is not available, a required
// service used while none is installed fails loudly, naming itself, and
// only a service optional by design falls back to its null behaviour.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/CurrentUi.h"
#include "session/SessionWindows.h"
#include "shared/FrameServices.h"
#include "shared/StatusGridService.h"
#include "shared/WindowRegistry.h"
#include "support/ScriptedUi.h"
#include "session/SessionServices.h"
#include "session/SessionStatusGrid.h"

using namespace testsupport;

namespace {

// Two windows libraries, each registering only what it offers.
void RegisterEditors(app::WindowRegistry& r, std::vector<std::string>& log) {
  r.RegisterForm("frmSched", {.show = [&log] { log.push_back("new schedule"); },
                              .open = [&log](const std::string& p) {
                                log.push_back("schedule " + p);
                                return true;
                              }});
}
void RegisterGraphs(app::WindowRegistry& r, std::vector<std::string>& log, bool& graphOpen) {
  r.RegisterForm("frmGraphDisplay", {.show = [&log] { log.push_back("new graph"); },
                                     .loaded = [&graphOpen] { return graphOpen; },
                                     .close = [&graphOpen] { graphOpen = false; }});
  r.RegisterCommand("mnuGraphZoomUp", [&log] { log.push_back("zoom up"); });
}

struct Registry : ::testing::Test {
  ScriptedUi ui;
  ScopedUi scopedUi{&ui};
  app::WindowRegistry r{platform::ui};
  std::vector<std::string> log;
  bool graphOpen = true;
};

TEST_F(Registry, LibrariesRegisterApartAndMissingFormsSaySo) {
  RegisterEditors(r, log);
  RegisterGraphs(r, log, graphOpen);

  EXPECT_TRUE(r.Show("frmSched"));
  EXPECT_TRUE(r.Open("frmSched", "/data/cycle.tsc"));
  EXPECT_TRUE(r.Show("frmGraphDisplay"));
  EXPECT_TRUE(r.Run("mnuGraphZoomUp"));
  EXPECT_EQ(log, (std::vector<std::string>{"new schedule", "schedule /data/cycle.tsc", "new graph", "zoom up"}));
  EXPECT_TRUE(ui.statusTexts.empty());

  // Loaded and Close go to the entry that offers them; others answer no.
  EXPECT_TRUE(r.Loaded("frmGraphDisplay"));
  r.Close("frmGraphDisplay");
  EXPECT_FALSE(r.Loaded("frmGraphDisplay"));
  EXPECT_FALSE(r.Loaded("frmSched"));
  r.Close("frmSched");  // nothing to unload

  // Nobody registered these: the status bar says so, nothing else happens.
  EXPECT_FALSE(r.Show("frmHardware"));
  EXPECT_FALSE(r.Open("frmGraphDisplay", "/data/a.gra"));  // shows no documents
  EXPECT_FALSE(r.Show("frmSomethingNew"));
  EXPECT_FALSE(r.Run("mnuGraphZoomOut"));
  EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{" The hardware editor is not available in this version",
                                                      " The graph window is not available in this version",
                                                      " frmSomethingNew is not available in this version"}));
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(Registry, ALaterRegistrationReplacesAndAHandlerMayChangeTheRegistry) {
  RegisterEditors(r, log);
  // A test double installed the same way replaces the real window.
  r.RegisterForm("frmSched", {.show = [this] {
                                log.push_back("double");
                                r.UnregisterForm("frmSched");  // runs on its own copy
                              }});
  EXPECT_TRUE(r.Show("frmSched"));
  EXPECT_FALSE(r.HasForm("frmSched"));
  EXPECT_FALSE(r.Show("frmSched"));
  EXPECT_EQ(log, (std::vector<std::string>{"double"}));
}

// Calls with arguments and a result: the library that offers one registers
// it under the call's declaration; a caller that finds none is told so and
// gets the result's empty value.
constexpr app::WindowCall<std::optional<int>(int, const std::function<int()>&)> kBehindProgress{
    "BehindProgress", "The progress window"};
constexpr app::WindowCall<void(std::string&)> kFillIn{"FillIn", "The fill-in window"};

TEST_F(Registry, CallsCarryTheirArgumentsAndResultsAndMissingOnesSaySo) {
  EXPECT_FALSE(r.HasCall(kBehindProgress));
  EXPECT_EQ(r.Call(kBehindProgress, 2, [] { return 7; }), std::nullopt);
  std::string text = "kept";
  r.Call(kFillIn, text);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{" The progress window is not available in this version",
                                                      " The fill-in window is not available in this version"}));

  r.RegisterCall(kBehindProgress, std::function([this](int times, const std::function<int()>& work) {
                   log.push_back("progress shown");
                   r.UnregisterCall(kBehindProgress.name);  // runs on its own copy
                   return std::optional<int>(times * work());
                 }));
  r.RegisterCall(kFillIn, std::function([](std::string& t) { t = "filled"; }));
  EXPECT_TRUE(r.HasCall(kBehindProgress));
  EXPECT_EQ(r.Call(kBehindProgress, 3, [] { return 7; }), std::optional<int>(21));
  r.Call(kFillIn, text);
  EXPECT_EQ(text, "filled");
  EXPECT_FALSE(r.HasCall(kBehindProgress));
  EXPECT_EQ(log, (std::vector<std::string>{"progress shown"}));
  EXPECT_EQ(ui.statusTexts.size(), 2u);

  // A form's entries and a call's are apart: clearing drops both.
  r.Clear();
  EXPECT_FALSE(r.HasCall(kFillIn));
}

struct CountingRuns : app::RunService {
  std::vector<std::string> started;
  bool StartExperimentInSlot(int slot, const std::string& path, const app::RunStartNames& = {}) override {
    started.push_back(std::to_string(slot) + " " + path);
    return true;
  }
};

TEST_F(Registry, ServicesFallBackToTheirNullBehaviour) {
  // Required services never fall back: using one that nothing installed
  // throws, naming it.
  EXPECT_FALSE(app::ServiceInstalled<app::RunService>());
  for (const auto& [use, name] : std::vector<std::pair<std::function<void()>, std::string>>{
           {[] { app::Service<app::RunService>(); }, "app::RunService"},
           {[] { app::Service<app::ChamberService>().TcTerminate(true); }, "app::ChamberService"},
           {[] { app::Service<app::ProjectTreeService>(); }, "app::ProjectTreeService"}}) {
    try {
      use();
      ADD_FAILURE() << name << " fell back to a null object";
    } catch (const app::MissingService& e) {
      EXPECT_EQ(e.Service(), name);
      EXPECT_EQ(std::string(e.what()), "No part of the program offers the service " + name);
    }
  }
  // An interface's own members are what an implementation that offers
  // nothing more does.
  app::RunService noRuns{platform::ui};
  app::ChamberService noChamber;
  app::ProjectTreeService noTree{platform::ui};
  app::ScopedService<app::RunService> useNoRuns(&noRuns);
  app::ScopedService<app::ChamberService> useNoChamber(&noChamber);
  app::ScopedService<app::ProjectTreeService> useNoTree(&noTree);
  EXPECT_FALSE(app::Service<app::RunService>().StartExperimentInSlot(0, "/x.exp"));
  EXPECT_EQ(ui.statusTexts.back(), " Running experiments is not available in this version");
  EXPECT_FALSE(app::Service<app::ChamberService>().ChamberDriverLoaded());
  EXPECT_TRUE(app::Service<app::ChamberService>().TcTerminate(true));
  EXPECT_EQ(app::Service<app::ProjectTreeService>().SelectedTreeKey(), "");
  // The status grid is optional by design: while it is not loaded, its
  // null behaviour answers.
  EXPECT_FALSE(app::ServiceInstalled<app::StatusGridService>());
  EXPECT_FALSE(app::StatusGridLoaded());

  CountingRuns runs;
  {
    app::ScopedService<app::RunService> use(&runs);
    EXPECT_TRUE(app::Service<app::RunService>().StartExperimentInSlot(3, "/y.exp"));
  }
  EXPECT_EQ(runs.started, (std::vector<std::string>{"3 /y.exp"}));
  EXPECT_EQ(&app::Service<app::RunService>(), &noRuns);  // the one installed before
}

TEST_F(Registry, NewProjectSettingsArePendingOnlyWhileTheDialogIsOffered) {
  app::NewProjectPending() = false;
  app::ShowNewProjectSettings();
  EXPECT_FALSE(app::NewProjectPending());  // no dialog: nothing left pending
  EXPECT_EQ(ui.statusTexts.back(), " The project settings dialog is not available in this version");

  bool pendingWhenShown = false;
  app::Windows().RegisterForm("frmPrSet", {.show = [&] { pendingWhenShown = app::NewProjectPending(); }});
  app::ShowNewProjectSettings();
  app::Windows().UnregisterForm("frmPrSet");
  EXPECT_TRUE(pendingWhenShown);
}

}  // namespace
