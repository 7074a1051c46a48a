// Every road of the windows that saves the project (F2, the File menu's
// Save Project, Add Files, the project window's Add and Remove) asks
// before it writes over a project file another program changed, replaced
// or removed since this program read or last wrote it. Kept, the other
// program's file stays byte for byte and the command ends there, having
// asked once; written over, the project is saved with the command's
// change. Nobody else wrote: no question, not even at the program's own
// successive saves. The real main window and project window, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../projectwindow/ProjectFixture.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "mainwindow/frmMain.h"
#include "platform/MsgBoxTypes.h"
#include "projectwindow/frmProject.h"
#include "session/SessionOptions.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/FrameServices.h"
#include "shared/PromptOptions.h"
#include "shared/WindowRegistry.h"
#include "support/AnotherProgramSaves.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/ScopedSettings.h"
#include "support/ScriptedUi.h"
#include "support/StandInServices.h"
#include "support/TempDir.h"
#include "support/WindowContexts.h"

// Qt's own entry for key input from the window system (QtGui exports it
// for its test library): a key pressed there reaches the shortcuts as the
// user's key does.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace {

using platform::MsgResult;
using testsupport::OtherChange;
using testsupport::OtherProgramsFile;
namespace fs = std::filesystem;

// The scripted Ui whose yields also run Qt's events.
struct QtScriptedUi : testsupport::ScriptedUi {
  void DoEvents() override {
    ScriptedUi::DoEvents();
    QCoreApplication::processEvents();
  }
};

class ProjectSaveRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "P");
    RegisterProjectForms(app::Windows(), ProgramProjectwindowWindowsContext());
    PromptOptions().ConfirmFileRemoval = false;
    main = std::make_unique<frmMain>(ProgramMainwindowWindowsContext());
  }
  void TearDown() override {
    app::Windows().Close("frmProject");
    QApplication::processEvents();
    main.reset();
    app::Windows().Clear();
  }

  // The project "A" with its file in dir/P, written by this program with
  // one other file filed in it, and opened.
  void OpenProject() {
    app::Windows().Close("frmProject");
    QApplication::processEvents();
    Project().CreateDefault(GetPathMyData());
    Project().SetName("A");
    Project().SetLastSaveLocation(gvp);
    ASSERT_TRUE(Project().Save(gvp));
    std::string notes = dir.Write("P/notes.txt", "n");
    Project().AddFile(notes, "", false, false);
    // Opened as the user opens it.
    ASSERT_TRUE(Project().Load(gvp));
    ASSERT_EQ(Project().OtherCount(), 1);
  }
  void PressF2() {
    main->show();
    main->activateWindow();
    QApplication::processEvents();
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
      qt_handleKeyEvent(main->windowHandle(), t, Qt::Key_F2, Qt::NoModifier, {}, false, 1);
    QApplication::processEvents();
  }
  void Trigger(const char* action) {
    main->Action(action)->trigger();
    QApplication::processEvents();
  }
  frmProject& ProjectWindow() {
    app::Windows().Show("frmProject");
    frmProject* w = frmProject::Instance(ProgramProjectwindowWindowsContext());
    EXPECT_NE(w, nullptr);
    return *w;
  }

  // A road: what the user chooses before it saves (the files picked in a
  // dialog, the node selected), the command itself, and the other files
  // the project holds once it saved.
  struct Road {
    const char* name;
    std::function<void(ProjectSaveRoads&)> choose;
    std::function<void(ProjectSaveRoads&)> run;
    std::vector<std::string> others;
  };
  static std::vector<Road> Roads() {
    return {
        {"F2", nullptr, [](ProjectSaveRoads& t) { t.PressF2(); }, {"\\notes.txt"}},
        {"Save Project", nullptr, [](ProjectSaveRoads& t) { t.Trigger("mnuSaveProject"); }, {"\\notes.txt"}},
        // Two files chosen: a kept project file ends the command after the
        // first.
        {"Add Files",
         [](ProjectSaveRoads& t) { t.ui.ExpectOpen({t.dir.Write("P/a.txt", "a"), t.dir.Write("P/b.txt", "b")}); },
         [](ProjectSaveRoads& t) { t.Trigger("mnuAdd"); },
         {"\\notes.txt", "\\a.txt", "\\b.txt"}},
        {"project window Add",
         [](ProjectSaveRoads& t) {
           EXPECT_TRUE(t.ProjectWindow().SelectKey("other"));
           t.ui.ExpectOpen({t.dir.Write("P/c.txt", "c")});
         },
         [](ProjectSaveRoads& t) { t.Trigger("mnuProjectPopUpAdd"); },
         {"\\notes.txt", "\\c.txt"}},
        {"project window Remove",
         [](ProjectSaveRoads& t) { EXPECT_TRUE(t.ProjectWindow().SelectKey("otheritem0")); },
         [](ProjectSaveRoads& t) { t.Trigger("mnuProjectPopUpRemove"); },
         {}},
    };
  }
  void Choose(const Road& road) {
    if (road.choose) road.choose(*this);
  }
  // The other files filed in the project file now.
  std::vector<std::string> OthersInFile() {
    ProjectClass back(Project().Surroundings());
    EXPECT_TRUE(back.Load(gvp));
    return projecttest::Entries(back, ProjectList::Other);
  }

  testsupport::TempDir dir;
  const std::string gvp = dir / "P/A.gvp";
  testsupport::StandInServices<app::ChamberService> standInChamber;
  testsupport::RecordingSettings store;
  testsupport::ScopedSettings scopedSettings{&store};
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  QtScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  testsupport::FakeShell shell;
  testsupport::ScopedShell scopedShell{&shell};
  std::unique_ptr<frmMain> main;
};

TEST_F(ProjectSaveRoads, KeepingAFileAnotherProgramChangedEndsTheCommandAndLeavesTheFileAsItWas) {
  for (const Road& road : Roads())
    for (OtherChange change : testsupport::kOtherChanges) {
      SCOPED_TRACE(std::string(road.name) + ", " + testsupport::NameOf(change));
      OpenProject();
      const OtherProgramsFile left =
          testsupport::AnotherProgramSaves(gvp, change, testsupport::OtherProgramsSave(Project(), gvp));
      Choose(road);
      ui.ExpectMsg(testsupport::ChangedFileQuestion(gvp, change), MsgResult::No);
      road.run(*this);
      ui.VerifyAllShown();
      EXPECT_TRUE(OtherProgramsFile::Of(gvp) == left) << "the other program's file was written over";
      EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir / "P").empty());
      if (std::string(road.name) == "Add Files") {
        EXPECT_EQ(Project().OtherCount(), 2) << "the second file was added after the file was kept";
      }
    }
}

TEST_F(ProjectSaveRoads, WritingOverAFileAnotherProgramChangedSavesTheCommandsChange) {
  for (const Road& road : Roads())
    for (OtherChange change : testsupport::kOtherChanges) {
      SCOPED_TRACE(std::string(road.name) + ", " + testsupport::NameOf(change));
      OpenProject();
      testsupport::AnotherProgramSaves(gvp, change, testsupport::OtherProgramsSave(Project(), gvp));
      Choose(road);
      ui.ExpectMsg(testsupport::ChangedFileQuestion(gvp, change), MsgResult::Yes);
      road.run(*this);
      ui.VerifyAllShown();
      EXPECT_EQ(testsupport::ProjectNameInFile(gvp), "A");
      EXPECT_EQ(OthersInFile(), road.others);
    }
}

TEST_F(ProjectSaveRoads, AFileNobodyElseWroteIsSavedWithoutAQuestionRoadAfterRoad) {
  OpenProject();
  // Each road after the one before it: the program's own successive saves.
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    Choose(road);
    road.run(*this);
    ui.VerifyAllShown();
  }
  EXPECT_EQ(OthersInFile(), (std::vector<std::string>{"\\a.txt", "\\b.txt", "\\c.txt"}));
}

}  // namespace
