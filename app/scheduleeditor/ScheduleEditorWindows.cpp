#include "scheduleeditor/ScheduleEditorWindows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/qt/DocumentWindows.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "scheduleeditor/frmSched.h"
#include "session/SessionWindows.h"
#include "session/SessionServices.h"
#include "shared/FrameServices.h"
#include "shared/TextHelpers.h"
#include "session/SessionBoosters.h"
#include "shared/PromptOptions.h"
#include "session/CurrentSettings.h"
#include "shared/WindowRegistry.h"
#include "session/SessionOptions.h"

namespace {

std::vector<frmSched*> OpenEditors() { return platform::OpenDocumentWindows<frmSched>(); }

void ShowEditor(frmSched* editor) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget())) {
    sub->show();
    if (QMdiArea* area = platform::FrameMdiArea()) area->setActiveSubWindow(sub);
  } else {
    editor->show();
  }
  // Offscreen windows have no stacking order to change.
  if (QGuiApplication::platformName() != "offscreen") editor->raise();
}

// The editor that holds the file (by its full path) comes to the front.
bool BringForward(const std::string& path) {
  return platform::BringDocumentForward<frmSched>(
      path, [](frmSched& e) { return TrimString(e.Model().EditedSchedule.LastSaveLocation()); });
}

// The program's project, prompt options and booster list, the user's units
// and the hardware list's communication mode; a schedule filed in the
// project shows in the project window's tree when that is open.
sched::ScheduleEditorContext ProgramContext() {
  return {.project = Project(),
          .prompts = PromptOptions(),
          .boosters = PowerBoosterTable(),
          .units = [] { return stepforms::UserUnits{UserDecimalChar(), TemperatureUnitOption()}; },
          .gpib = [] { return TheSystem().CommsMode() == 1; },
          .scheduleFiled =
              [] {
                if (app::Windows().Loaded("frmProject")) app::Service<app::ProjectTreeService>().RefreshProject();
              },
          .dataFolder = [] { return GetPathMyData(); }};
}

}  // namespace

frmSched* NewScheduleEditor() {
  auto* editor = new frmSched(ProgramContext());
  if (QMdiSubWindow* sub = platform::AddDocumentWindow(editor)) {
    sub->setWindowTitle(editor->windowTitle());
    sub->setWindowIcon(QIcon::fromTheme("x-office-calendar"));
  } else {
    // Without a main window the editor is a window of its own.
    editor->setAttribute(Qt::WA_DeleteOnClose);
  }
  return editor;
}

void RegisterScheduleEditorWindows(app::WindowRegistry& registry) {
  registry.RegisterForm("frmSched", {
                                        .show = [] { ShowEditor(NewScheduleEditor()); },
                                        .open =
                                            [](const std::string& path) {
                                              if (BringForward(path)) return true;
                                              frmSched* editor = NewScheduleEditor();
                                              // A file that cannot be read still leaves the
                                              // new window open, empty (its load said why).
                                              const bool loaded = editor->AutoLoadFile(path);
                                              ShowEditor(editor);
                                              return loaded;
                                            },
                                        .loaded = [] { return !OpenEditors().empty(); },
                                        .close =
                                            [] {
                                              for (frmSched* e : OpenEditors()) {
                                                if (auto* sub = qobject_cast<QMdiSubWindow*>(e->parentWidget()))
                                                  sub->close();
                                                else
                                                  e->close();
                                              }
                                            }, .helpId = 4
                                    });
}
