#include "dialogs/DialogWindows.h"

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
#include "session/SessionDialogState.h"
#include "shared/DialogState.h"
#include "shared/WindowRegistry.h"

namespace {

// A modal dialog made afresh for each showing; a failure while it loads
// goes to the error report.
template <class Dialog>
std::function<void()> Modal(const char* form) {
  return [form] {
    platform::Guard(form, "Form_Load", [] {
      Dialog dlg(platform::FrameWindow());
      platform::RunModal(dlg);
    });
  };
}

void EditorClosed(int tick) {
  if (!dialogs::WelcomeWindowLoaded()) return;
  if (frmWelcome* w = dialogs::WelcomeWindow()) w->ShowTick(tick);
}

}  // namespace

void RegisterDialogWindows(app::WindowRegistry& registry) {
  registry.RegisterForm("frmOptions", {.show = Modal<frmOptions>("frmOptions"), .helpId = 20});
  registry.RegisterForm("frmBackup", {.show = Modal<frmBackup>("frmBackup"), .helpId = 3});
  registry.RegisterForm("frmReports", {.show = Modal<frmReports>("frmReports"), .helpId = 18});
  // The tip window has no owner.
  registry.RegisterForm("frmTip", {.show = [] {
                                     platform::Guard("frmTip", "Form_Load", [] {
                                       frmTip dlg(nullptr);
                                       platform::RunModal(dlg);
                                     });
                                   }, .helpId = 26});
  registry.RegisterForm("frmDebug", {.show = [] { dialogs::ShowDebugWindow(); },
                                     .loaded = [] { return dialogs::DebugWindow() != nullptr; },
                                     .close = [] { dialogs::CloseDebugWindow(); }, .helpId = 27});
  registry.RegisterForm("frmWelcome", {.show = [] { dialogs::ShowWelcomeWindow(); },
                                       .loaded = [] { return dialogs::WelcomeWindowLoaded(); },
                                       .close =
                                           [] {
                                             if (frmWelcome* w = dialogs::WelcomeWindow()) w->close();
                                           }, .helpId = 0});
  RegisterTransferWindow(registry);
  registry.RegisterCommand(dialogs::kScheduleEditorClosed, [] { EditorClosed(3); });
  registry.RegisterCommand(dialogs::kExperimentEditorClosed, [] { EditorClosed(4); });
}
