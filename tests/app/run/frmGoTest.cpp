// The start dialog offscreen: its list, Start (button and double-click)
// and Browse, with the scripted Ui.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <QListWidget>
#include <QPushButton>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "contexts/ProgramRunContext.h"
#include "run/frmGo.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/FileIds.h"
#include "shared/RunningExperiments.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/Screenshot.h"
#include "platform/MsgBoxTypes.h"

namespace {

// Keeps the enabled states in the order they arrive, so a test can check the sequence as well as
// the final state. A completed start leaves {false, true}, and a refused one leaves the list
// empty.
struct StartCommand : run::StartCommandControls {
  void SetStartCommandEnabled(bool e) override { calls.push_back(e); }
  std::vector<bool> calls;
};

class frmGoTest : public testing::Test {
 protected:
  // The members are built before this body runs, so the scripted Ui and the temporary folder are
  // already in place. QtTestApp comes first because Qt needs its application object before a
  // widget can be made.
  frmGoTest() {
    testsupport::QtTestApp();
    Project().CreateDefault(GetPathMyData());
    Project().SetLastSaveLocation(dir / "lab.gvp");
  }
  // Runs() and Project() are reached through free functions and outlive the fixture, so both are
  // reset here. Otherwise the next test would see this one's files.
  ~frmGoTest() override {
    Runs().RemoveAll();
    Project().CreateDefault(GetPathMyData());
  }
  // Saves a real experiment file and then lists it in the project. AddFile is handed the path but
  // not the comment, so the comment has to reach the dialog through the file. A failing
  // ASSERT_TRUE leaves only this helper, and the calling test carries on.
  void AddExperiment(const std::string& name, const std::string& comment) {
    ExperimentClass e;
    e.SetFileId(kIdExperiment);
    e.SetVersion(kVerExperiment);
    e.SetComment(comment);
    std::string path = dir / name;
    ASSERT_TRUE(e.Save(platform::ui(), path));
    Project().AddFile(path, "", false, false, kIdExperiment);
  }
  // Replaces the real start with one that notes the slot and file and reports success. The lambda
  // holds this, so the dialog must be destroyed before the fixture, which holds for dialogs local
  // to a test body. show() returns at once, unlike exec(), and leaves the test free to click.
  std::unique_ptr<frmGo> Open() {
    auto dlg = std::make_unique<frmGo>(run::ProgramRunContext, command);
    dlg->SetRunStarter([this](int slot, const std::string& file) {
      started.emplace_back(slot, file);
      return true;
    });
    dlg->show();
    return dlg;
  }

  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  // Declared after ui and therefore destroyed before it, so the pointer given here does not
  // outlast its object.
  testsupport::ScopedUi scopedUi{&ui};
  StartCommand command;
  std::vector<std::pair<int, std::string>> started;
};

}  // namespace

TEST_F(frmGoTest, ListsTheProjectsExperimentsAndStartsTheSelectedOne) {
  AddExperiment("cycle.exp", "Cycling at 25 C, 1C charge and discharge until 80 % capacity");
  AddExperiment("eis.exp", "");
  AddExperiment("pulse.exp", "Pulse test");
  auto dlg = Open();
  EXPECT_EQ(dlg->windowTitle(), "Please choose an experiment to start...");
  QListWidget* list = dlg->lstExp();
  ASSERT_EQ(list->count(), 3);
  // The bracketed comment is cut to 32 characters, which ends it one letter into "discharge". An
  // empty comment, as in the next row, adds no brackets.
  EXPECT_EQ(list->item(0)->text().toStdString(), "cycle.exp [Cycling at 25 C, 1C charge and d]");
  EXPECT_EQ(list->item(1)->text().toStdString(), "eis.exp");
  EXPECT_EQ(list->currentRow(), 0);
  dlg->adjustSize();
  testsupport::SaveScreenshot(dlg->grab(), "rt_frmGo");

  // Row 0 is selected on opening, so moving to row 2 proves that the selection decides which file
  // starts.
  list->setCurrentRow(2);
  dlg->btnStart()->click();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], std::make_pair(0, dir / "pulse.exp"));
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_FALSE(dlg->isVisible());
  // Start is switched off and on again before click() returns.
  EXPECT_EQ(command.calls, (std::vector<bool>{false, true}));
  EXPECT_FALSE(Runs().ExperimentStartInProgress);

  // A double-click starts the row under it.
  auto again = Open();
  // Emitting the signal by hand does not move the current row as a real double-click would, so the
  // row is set first.
  again->lstExp()->setCurrentRow(1);
  Q_EMIT again->lstExp()->itemDoubleClicked(again->lstExp()->item(1));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].second, dir / "eis.exp");
}

TEST_F(frmGoTest, StartWithoutARowSaysSoAndStaysOpen) {
  // Only blank entries: the list is empty.
  AddExperiment("gone.exp", "");
  // The index picks the entry that SetExperiment overwrites, so it has to be set first.
  Project().SetExperimentIndex(0);
  Project().SetExperiment("");
  auto dlg = Open();
  EXPECT_EQ(dlg->lstExp()->count(), 0);
  // The message is raised inside click(), so its expectation must be queued beforehand.
  ui.ExpectMsg("Please select an experiment to start");
  dlg->btnStart()->click();
  ui.VerifyAllShown();
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(started.empty());
  // The missing row is noticed before the Start command is touched.
  EXPECT_TRUE(command.calls.empty());
  dlg->btnCancel()->click();
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(frmGoTest, BrowseAddsANewExperimentToTheProjectButNotToTheOpenList) {
  AddExperiment("cycle.exp", "");
  // A second folder keeps the new file away from the project's own folder and entries.
  testsupport::TempDir other;
  {
    ExperimentClass e;
    e.SetFileId(kIdExperiment);
    e.SetVersion(kVerExperiment);
    ASSERT_TRUE(e.Save(platform::ui(), other / "new.exp"));
  }
  auto dlg = Open();
  // An empty answer acts as a cancelled file dialog: no message is expected and the project gains
  // nothing.
  ui.ExpectOpen({});
  dlg->btnBrowse()->click();
  ui.ExpectOpen({other / "new.exp"}).ExpectMsg("isn't in your project", platform::MsgResult::Yes);
  dlg->btnBrowse()->click();
  ui.VerifyAllShown();
  // Answering Yes adds the file to the project, 1 + 1 = 2, while the open dialog still lists the
  // single row it had before.
  EXPECT_EQ(Project().ExperimentCount(), 2);
  EXPECT_EQ(dlg->lstExp()->count(), 1);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(started.empty());
}

#include <QMainWindow>

#include "platform/qt/Frame.h"
#include "graph/GraphServices.h"
#include "run/RunWindowsContext.h"
#include "support/WindowContexts.h"
#include "run/frmTimers.h"
#include "shared/FrameServices.h"
#include "shared/MainFrame.h"
#include "shared/WindowRegistry.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"

namespace {

// A main window that records what is done to its Start command.
struct RecordingFrame : QMainWindow, app::MainFrame {
  void SetMenuEnabled(const std::string& name, bool e) override { log.push_back(name + (e ? " on" : " off")); }
  void SetButtonPicture(const std::string& button, const std::string& picture) override {
    log.push_back(button + " " + picture);
  }
  void SetButtonEnabled(const std::string& button, bool e) override { log.push_back(button + (e ? " on" : " off")); }
  // The three overrides share one log, so the order between button, picture and menu calls can be
  // checked too.
  std::vector<std::string> log;
};

}  // namespace

TEST_F(frmGoTest, RegisteredDialogGreysTheMainWindowsStartWhileItStarts) {
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  {
    ExperimentClass e;
    e.SetFileId(kIdExperiment);
    e.SetVersion(kVerExperiment);
    // With temperature control set, the start goes to the frmTempMan window, whose handler below
    // notes the path.
    e.SetUsingTemperatureControl(-1);
    ASSERT_TRUE(e.Save(platform::ui(), dir / "sweep.exp"));
    std::string p = dir / "sweep.exp";
    Project().AddFile(p, "", false, false, kIdExperiment);
  }
  // Held by a plain pointer because the test deletes the frame itself halfway, to see what goes
  // with it.
  auto* frame = new RecordingFrame;
  platform::SetFrame(frame, nullptr);
  app::ScopedService<app::MainFrame> mainFrame(frame);
  RegisterRunWindows(app::Windows(), ProgramRunWindowsContext());
  std::vector<std::string> sweeps;
  app::Windows().RegisterForm("frmTempMan", {.open = [&](const std::string& p) {
                                               sweeps.push_back(p);
                                               return true;
                                             }});
  auto previousRunner = platform::ModalRunner();
  // Stands in for the modal loop: it clicks Start and hands back the result, so Show() returns
  // without a user. The runner is shared by the whole program, hence the copy kept for restoring
  // it.
  platform::ModalRunner() = [](QDialog& dlg) {
    auto* go = dynamic_cast<frmGo*>(&dlg);
    if (go) go->btnStart()->click();
    return dlg.result();
  };
  EXPECT_TRUE(app::Windows().Show("frmGo"));
  platform::ModalRunner() = previousRunner;
  EXPECT_EQ(sweeps, (std::vector<std::string>{dir / "sweep.exp"}));
  // The first three entries come from greying the command and the last three from restoring it, in
  // the same order: picture, button, menu.
  EXPECT_EQ(frame->log, (std::vector<std::string>{"btnStart imgGoG", "btnStart off", "mnuStart off", "btnStart imgGo",
                                                  "btnStart on", "mnuStart on"}));

  // The run services are the program's; their timers go with the main window.
  ASSERT_TRUE(app::ServiceInstalled<app::RunService>());
  // Creates the timers, so that their absence after the frame is deleted means something.
  app::Service<app::RunService>().LoadTimers(1000);
  ASSERT_NE(run::Timers(), nullptr);
  // Taken out of the platform before the delete, so that it does not keep a pointer to a freed
  // window.
  platform::SetFrame(nullptr, nullptr);
  delete frame;
  EXPECT_EQ(run::Timers(), nullptr);

  app::InstallService<app::RunService>(nullptr);
  app::InstallService<graph::GraphRedrawService>(nullptr);
  // The frmTempMan handler refers to the local sweeps, so it must not stay registered after this
  // test returns.
  app::Windows().Clear();
}
