// Registers the firmware upgrade window: Tools > Advanced Features >
// "Upgrade Firmware" opens it modally, loading it when it is not loaded.
#include "firmware/FirmwareWindowsContext.h"
#include "firmware/frmProg.h"
#include "platform/ProgramEnd.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/Frame.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"

namespace {

frmProg& Loaded(const FirmwareWindowsContext& cx) {
  QPointer<frmProg>& window = cx.window;
  if (!platform::OpenWindow(window)) {
    // The boot error log opens as text, as the main window's own log does.
    auto viewLog = [frame = cx.frame](const std::string& path) { frame().ShowTextFile(path, "Boot Error Log"); };
    // The upgrade stops where it is once the program's end has begun, as
    // every wait of the program sees it.
    window = new frmProg(platform::FrameWindow(), firmware::BootTimings{}, viewLog,
                         [] { return platform::ProgramIsEnding(); });
    // The close box unloads the window; the next opening reads the settings again.
    window->setAttribute(Qt::WA_DeleteOnClose);
  }
  return *window;
}

}  // namespace

FirmwareWindowsState& ComposeFirmwareWindowsState(app::Session& session) {
  return session.Compose<FirmwareWindowsState>();
}

void RegisterFirmwareWindows(app::WindowRegistry& registry, const FirmwareWindowsContext& cx) {
  registry.RegisterForm("frmProg", {.show =
                                        [cx] {
                                          frmProg& dlg = Loaded(cx);
                                          if (dlg.isVisible()) return;
                                          platform::RunModal(dlg);
                                        },
                                    .open = {},
                                    .loaded = [cx] { return platform::OpenWindow(cx.window) != nullptr; },
                                    .close =
                                        [cx] {
                                          if (frmProg* w = platform::OpenWindow(cx.window); w && !w->Busy()) w->close();
                                        }, .helpId = 28});
}
