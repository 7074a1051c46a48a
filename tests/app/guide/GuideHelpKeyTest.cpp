// F1 and Help, Contents in the program's windows: the main window with
// every window library registered; every registered window has its topic; the schedule editor, the status grid
// and the calibration window opened through the registry, each active in
// turn; F1 asks the shell (its double records it) for that window's topic
// of the guide. A guide that no browser can show, or that is missing, is
// named in a message.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "GuideFiles.h"
#include "mainwindow/frmMain.h"
#include "contexts/ProgramMainwindowWindows.h"
#include "session/SessionWindows.h"
#include "session/SessionHelp.h"
#include "shared/WindowRegistry.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/QtTestApp.h"
#include "support/ScopedSettings.h"
#include "support/ScriptedUi.h"
#include "support/SettingsClockUi.h"
#include "support/TempDir.h"

void RegisterProgramWindows(app::WindowRegistry& registry);

using namespace testsupport;

namespace {

namespace fs = std::filesystem;
using guidetest::kGuide;
using guidetest::Read;

class HelpKey : public ::testing::Test, public SettingsClockUi {
 protected:
  void SetUp() override {
    env.emplace();
    QtTestApp();
    saved = HelpFilePath();
    HelpFilePath() = (kGuide / "index.html").string();
    RegisterProgramWindows(app::Windows());
    main = std::make_unique<frmMain>(ProgramMainwindowWindowsContext());
    main->show();
  }
  void TearDown() override {
    for (const char* form : {"frmSched", "frmOverAll", "frmCalib"}) app::Windows().Close(form);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::Windows().Clear();
    HelpFilePath() = saved;
  }
  // F1 as the user presses it: the program's shortcut.
  void PressF1() {
    auto* f1 = main->findChild<QShortcut*>("tmrHelpButton");
    ASSERT_TRUE(f1);
    Q_EMIT f1->activated();
  }
  std::string Topic(const std::string& form) {
    const auto topics = ReadHelpTopicMap((kGuide / kHelpTopicMap).string());
    return (kGuide / topics.at(app::Windows().Form(form)->helpId)).string();
  }

  // The user's own folders lie in the test's folder.
  struct Home {
    TempDir dir;
    Home() {
      setenv("HOME", dir.Path().c_str(), 1);
      setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
  };
  std::optional<Home> env;
  FakeShell shell;
  ScopedShell scopedShell{&shell};
  std::string saved;
  std::unique_ptr<frmMain> main;
};

// Every window the program registers (the main window's own among them)
// has a help id that the topic map names, the page exists and shows the
// window.
TEST_F(HelpKey, EveryRegisteredWindowHasATopicThatExists) {
  const auto topics = ReadHelpTopicMap((kGuide / kHelpTopicMap).string());
  const auto forms = app::Windows().FormNames();
  ASSERT_TRUE(std::count(forms.begin(), forms.end(), "frmTextView"));
  for (const std::string& form : forms) {
    const int16_t id = app::Windows().Form(form)->helpId;
    std::string page = "index.html";
    if (id != 0) {
      auto it = topics.find(id);
      ASSERT_NE(it, topics.end()) << form << " has help id " << id << ", which the topic map does not name";
      page = it->second;
    }
    ASSERT_TRUE(fs::is_regular_file(kGuide / page)) << form << ": " << page;
    EXPECT_NE(Read(kGuide / page).find("images/" + form + ".png"), std::string::npos)
        << page << " (help id " << id << ") shows no picture of " << form;
  }
}

TEST_F(HelpKey, F1InAWindowOpensThatWindowsTopic) {
  // No window active: the guide's start page.
  PressF1();
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0], (kGuide / "index.html").string());

  QMdiArea* mdi = main->findChild<QMdiArea*>("MDIClient");
  ASSERT_TRUE(mdi);
  for (const char* form : {"frmSched", "frmOverAll", "frmCalib"}) {
    SCOPED_TRACE(form);
    ASSERT_TRUE(app::Windows().Show(form));
    QCoreApplication::processEvents();
    // The window just opened is the active document window.
    QMdiSubWindow* active = mdi->activeSubWindow();
    ASSERT_TRUE(active && active->widget());
    EXPECT_EQ(active->widget()->property("HelpContextID").toInt(), app::Windows().Form(form)->helpId);
    shell.opened.clear();
    PressF1();
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], Topic(form));
    // Help, Contents opens the same topic.
    main->mnuContents_Click();
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(shell.opened[1], Topic(form));
  }
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(HelpKey, AGuideNoBrowserCanShowIsNamedInAMessage) {
  shell.openResult = false;
  ui.ExpectMsg("No web browser could be started to show the user guide.");
  ShowHtmlHelpContext(15);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find(kGuide.string()), std::string::npos) << ui.shown[0].text;
  EXPECT_NE(ui.shown[0].text.find("status-grid.html"), std::string::npos) << ui.shown[0].text;
}

TEST_F(HelpKey, AMissingGuideIsNamedInAMessage) {
  TempDir elsewhere;
  HelpFilePath() = elsewhere / "help/index.html";
  ui.ExpectMsg("The user guide was not found.");
  main->mnuContents_Click();
  EXPECT_TRUE(shell.opened.empty());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find(elsewhere / "help"), std::string::npos) << ui.shown[0].text;
}

}  // namespace
