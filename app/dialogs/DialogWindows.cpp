/*
 * Enters the application dialogs into the program's window registry under their form names. The
 * options, backup, reports and tip dialogs are built anew and run modally at each showing, while
 * the diagnostics window and the guide also get loaded and close entries, answered through the
 * shared context. Two commands let a closing editor tick a step in the guide.
 */
#include "dialogs/DialogWindowsContext.h"

#include "dialogs/Welcome.h"
#include "dialogs/frmBackup.h"
#include "dialogs/frmDebug.h"
#include "dialogs/frmOptions.h"
#include "dialogs/frmReports.h"
#include "dialogs/frmTip.h"
#include "dialogs/frmTransfer.h"
#include "dialogs/frmWelcome.h"
#include "platform/ErrorReport.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowLife.h"
#include "session/Session.h"
#include "shared/DialogState.h"
#include "shared/WindowRegistry.h"

namespace {

// A modal dialog made afresh for each showing; a failure while it loads
// goes to the error report.
template <class Dialog>
std::function<void()> Modal(const char* form, const DialogWindowsContext& cx) {
  // The context is captured by value because this function runs long after registration. Its
  // reference members still point at the program's own objects, which must outlive the registry.
  return [form, cx] {
    platform::Guard(form, "Form_Load", [&cx] {
      Dialog dlg(cx, platform::FrameWindow());
      platform::RunModal(dlg);
    });
  };
}

// Does nothing unless the guide is reported loaded and its slot also yields a window, so editors
// may send this at any time.
void EditorClosed(const DialogWindowsContext& cx, int tick) {
  if (!cx.welcomeLoaded()) return;
  if (frmWelcome* w = platform::OpenWindow(cx.open.welcome)) w->ShowTick(tick);
}

}  // namespace

DialogWindowsState& ComposeDialogWindowsState(app::Session& session) {
  return session.Compose<DialogWindowsState>();
}

void RegisterDialogWindows(app::WindowRegistry& registry, const DialogWindowsContext& cx) {
  registry.RegisterForm("frmOptions", {.show = Modal<frmOptions>("frmOptions", cx), .helpId = 20});
  registry.RegisterForm("frmBackup", {.show = Modal<frmBackup>("frmBackup", cx), .helpId = 3});
  registry.RegisterForm("frmReports", {.show = Modal<frmReports>("frmReports", cx), .helpId = 18});
  // The tip window has no owner.
  registry.RegisterForm("frmTip", {.show = [] {
                                     platform::Guard("frmTip", "Form_Load", [] {
                                       frmTip dlg(nullptr);
                                       platform::RunModal(dlg);
                                     });
                                   }, .helpId = 26});
  // The copied context refers to the one set of window slots, so a window opened after
  // registration is still found here.
  registry.RegisterForm("frmDebug", {.show = [cx] { dialogs::ShowDebugWindow(cx); },
                                     .loaded = [cx] { return platform::OpenWindow(cx.open.debug) != nullptr; },
                                     .close = [cx] { dialogs::CloseDebugWindow(cx); }, .helpId = 27});
  registry.RegisterForm("frmWelcome", {.show = [cx] { dialogs::ShowWelcomeWindow(cx); },
                                       .loaded = [cx] { return cx.welcomeLoaded(); },
                                       .close =
                                           [cx] {
                                             if (frmWelcome* w = platform::OpenWindow(cx.open.welcome)) w->close();
                                           }, .helpId = 0});
  RegisterTransferWindow(registry, cx);
  // The numbers are the ticks passed to the guide: 3 for the schedule editor, 4 for the experiment
  // editor.
  registry.RegisterCommand(dialogs::kScheduleEditorClosed, [cx] { EditorClosed(cx, 3); });
  registry.RegisterCommand(dialogs::kExperimentEditorClosed, [cx] { EditorClosed(cx, 4); });
}
