/*
 * Makes schedule editor windows and offers them to the window registry under the key "frmSched".
 * Opening a path first looks for an editor that already holds the file; failing that, a new editor
 * is built, loaded and then shown. An editor sits inside an MDI subwindow when there is a document
 * area and is a window of its own otherwise, so showing and closing both check its parent to find
 * the window to act on. No list of editors is kept here: open ones are looked up at each call.
 */
#include "scheduleeditor/ScheduleEditorWindows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/qt/DocumentWindows.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "scheduleeditor/frmSched.h"
#include "shared/TextHelpers.h"
#include "shared/WindowRegistry.h"

namespace {

std::vector<frmSched*> OpenEditors() { return platform::OpenDocumentWindows<frmSched>(); }

void ShowEditor(frmSched* editor) {
  // The cast gives null for an editor without a subwindow around it, which leads to the plain
  // show() below.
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
  // The match is made on the schedule's save location as the model holds it now, trimmed, and not
  // on the window title.
  return platform::BringDocumentForward<frmSched>(
      path, [](frmSched& e) { return TrimString(e.Model().EditedSchedule.LastSaveLocation()); });
}

}  // namespace

frmSched* NewScheduleEditor(app::WindowRegistry& windows, const ScheduleEditorWindowsContext& cx) {
  auto* editor = new frmSched(cx.editor(), windows, cx.view);
  if (QMdiSubWindow* sub = platform::AddDocumentWindow(editor)) {
    sub->setWindowTitle(editor->windowTitle());
    sub->setWindowIcon(QIcon::fromTheme("x-office-calendar"));
  } else {
    // Without a main window the editor is a window of its own.
    editor->setAttribute(Qt::WA_DeleteOnClose);
  }
  return editor;
}

// The callbacks keep `registry` by reference and `cx` by copy. The copy still refers to the
// caller's view options, so both the registry and those options must outlive the registration.
void RegisterScheduleEditorWindows(app::WindowRegistry& registry, const ScheduleEditorWindowsContext& cx) {
  registry.RegisterForm("frmSched", {
                                        .show = [&registry, cx] { ShowEditor(NewScheduleEditor(registry, cx)); },
                                        .open =
                                            [&registry, cx](const std::string& path) {
                                              // An editor found this way is not loaded again, so
                                              // edits in it that are not yet saved stay as they
                                              // are.
                                              if (BringForward(path)) return true;
                                              frmSched* editor = NewScheduleEditor(registry, cx);
                                              // A file that cannot be read still leaves the
                                              // new window open, empty (its load said why).
                                              const bool loaded = editor->AutoLoadFile(path);
                                              // Shown only after the load, so the window first
                                              // appears with its steps filled in. The result still
                                              // reports a failed load although the window stays
                                              // open.
                                              ShowEditor(editor);
                                              return loaded;
                                            },
                                        .loaded = [] { return !OpenEditors().empty(); },
                                        .close =
                                            [] {
                                              // The loop walks a list taken before the first
                                              // close, so windows that go away do not disturb it.
                                              // The result of close() is ignored: an editor that
                                              // refuses stays open and the next one is still
                                              // asked.
                                              for (frmSched* e : OpenEditors()) {
                                                if (auto* sub = qobject_cast<QMdiSubWindow*>(e->parentWidget()))
                                                  sub->close();
                                                else
                                                  e->close();
                                              }
                                            }, .helpId = 4
                                    });
}
