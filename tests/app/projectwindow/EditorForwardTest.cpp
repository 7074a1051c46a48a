// Opening a schedule or experiment that an editor already holds brings that
// editor forward; the editor is found by the full path of its file, so two
// long paths whose captions shorten alike stay two editors.
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <functional>
#include <memory>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "experimenteditor/frmExp.h"
#include "hardware/System.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "schedule/Schedule.h"
#include "scheduleeditor/ScheduleEditorWindows.h"
#include "scheduleeditor/frmSched.h"
#include "session/SessionWindows.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "session/SessionBoosters.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/WindowContexts.h"

namespace {

// Each test gets a main window with an MDI area set as the program's frame, and the helpers below
// look for the opened editors in that area. The project and the window registry outlive the
// fixture, so SetUp and TearDown both reset them and one test's editors can't be found by the
// next.
class EditorForward : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    platform::UseIconTheme();
    LoadBoosterList();
    Project() = ProjectClass();
    app::Windows().Clear();
    // Tests open editors by form name through this registry, so both registrations have to come
    // after Clear and before the first Open.
    RegisterScheduleEditorWindows(app::Windows(), ProgramScheduleeditorWindowsContext());
    RegisterExperimentEditorWindows(app::Windows(), ProgramExperimenteditorWindowsContext());
    main = std::make_unique<QMainWindow>();
    area = new QMdiArea(main.get());
    main->setCentralWidget(area);
    platform::SetFrame(main.get(), area);
    main->show();
  }
  void TearDown() override {
    for (QMdiSubWindow* s : area->subWindowList()) {
      // The edited flags are cleared before the windows close, so that closing finds no unsaved
      // changes.
      if (auto* e = dynamic_cast<frmSched*>(s->widget())) e->Model().Unsaved = false;
      if (auto* e = dynamic_cast<frmExp*>(s->widget())) e->Editor().UnsavedChanges = false;
    }
    area->closeAllSubWindows();
    // No event loop runs here, so widgets marked with deleteLater would outlive their close.
    // Sending the deferred deletes destroys them while the area still exists.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetFrame(nullptr, nullptr);
    // The area is a child of the main window and is deleted with it, so the frame lets go of both
    // pointers first.
    main.reset();
    app::Windows().Clear();
    Project() = ProjectClass();
  }
  // Two folders deep enough that both files' captions shorten alike.
  std::string LongFolder(const char* last) {
    // Below the temporary folder this alone gives "/" and 60 letters, "/one" and "/cell.tsc", 61 +
    // 4 + 9 = 74 characters, so a path passes the 72 the test asks for wherever that folder lies.
    const std::string folder = dir / (std::string(60, 'f') + "/" + last);
    std::filesystem::create_directories(folder);
    return folder;
  }
  // The file name is fixed, so two schedules differ only in the folder they are saved to.
  std::string Schedule(const std::string& folder) {
    ScheduleClass s;
    s.FileId("Galvora_Schedule");
    s.version("12");
    StepClass& step = s.StepAt(0);
    step.StepType = StepTypeRest;
    step.Name("Rest for 60 Seconds 1 Sample/sec*");
    step.Duration = 60;
    step.Period = 1;
    s.StepCount = 1;
    const std::string path = folder + "/cell.tsc";
    EXPECT_TRUE(s.Save(platform::ui(), path));
    return path;
  }
  std::string Experiment(const std::string& folder) {
    ExperimentClass e;
    e.SetFileId("Galvora_Experiment");
    e.SetVersion("11");
    const std::string path = folder + "/cell.exp";
    EXPECT_TRUE(e.Save(platform::ui(), path));
    return path;
  }
  int Count(const char* form) const {
    int n = 0;
    for (QMdiSubWindow* s : area->subWindowList()) n += s->widget() && s->widget()->objectName() == form ? 1 : 0;
    return n;
  }
  QString Active() const {
    QMdiSubWindow* s = area->activeSubWindow();
    return s && s->widget() ? s->widget()->windowTitle() : QString();
  }
  // The file of the active editor.
  std::string ActiveFile() const {
    // Captions may be alike, so the path is taken from the document the editor holds. With no
    // active window, or one of another kind, the result is empty.
    QMdiSubWindow* s = area->activeSubWindow();
    if (!s) return {};
    if (auto* e = dynamic_cast<frmSched*>(s->widget())) return TrimString(e->Model().EditedSchedule.LastSaveLocation());
    if (auto* e = dynamic_cast<frmExp*>(s->widget())) return TrimString(e->Editor().Experiment().LastSaveLocation());
    return {};
  }

  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  // Declared after ui, so it is destroyed first and doesn't outlive the object it points to.
  testsupport::ScopedUi useUi{&ui};
  std::unique_ptr<QMainWindow> main;  // made once the application is there
  QMdiArea* area = nullptr;
};

TEST_F(EditorForward, EachEditorIsFoundByTheFullPathOfItsFile) {
  struct Case {
    const char* form;
    std::function<std::string(const std::string&)> make;
  };
  const Case cases[] = {{"frmSched", [this](const std::string& f) { return Schedule(f); }},
                        {"frmExp", [this](const std::string& f) { return Experiment(f); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const std::string first = c.make(LongFolder("one"));
    const std::string second = c.make(LongFolder("two"));
    ASSERT_GT(first.size(), 72u);
    // If the captions differed, the test would no longer show that editors are told apart by the
    // full path, so it stops here.
    ASSERT_EQ(TrimPath(first), TrimPath(second));

    ASSERT_TRUE(app::Windows().Open(c.form, first));
    ASSERT_TRUE(app::Windows().Open(c.form, second));
    EXPECT_EQ(Count(c.form), 2);
    EXPECT_EQ(ActiveFile(), second);
    // Alike captions, yet each file keeps its own editor.
    const QString caption = Active();

    // The first file again, also written another way: its editor comes
    // forward, restored from minimised, and no third editor is made.
    area->subWindowList().front()->showMinimized();
    // The ".." can be followed because making the second file created folder "two". The text
    // differs from first but leads to the same file.
    const std::string roundabout = dir / (std::string(60, 'f') + "/two/../one/" + std::filesystem::path(first).filename().string());
    ASSERT_TRUE(app::Windows().Open(c.form, roundabout));
    EXPECT_EQ(Count(c.form), 2);
    // The caption check below would also pass with the second editor in front; only the file shows
    // which one came forward.
    EXPECT_EQ(ActiveFile(), first);
    EXPECT_EQ(Active(), caption);
    EXPECT_FALSE(area->activeSubWindow()->isMinimized());
    // Editors left open would stay at the front of subWindowList, and the next round would
    // minimise a window of the wrong form.
    area->closeAllSubWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
