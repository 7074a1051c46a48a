// Registers the firmware upgrade window: Tools > Advanced Features >
// "Upgrade Firmware" opens it modally, loading it when it is not loaded.
#include <QPointer>

#include "firmware/frmProg.h"
#include "platform/qt/Frame.h"
#include "session/SessionRuns.h"
#include "shared/MainFrame.h"
#include "shared/RunningExperiments.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"
#include "session/SessionServices.h"

namespace {

// The program session keeps the pointer.
QPointer<frmProg>& Instance() { return app::SessionPart(&app::SessionParts::firmwareWindow); }

// The boot error log opens as text, as the main window's own log does.
void ViewLog(const std::string& path) {
  app::Service<app::MainFrame>().ShowTextFile(path, "Boot Error Log");
}

frmProg& Loaded() {
  if (!Instance()) {
    // The upgrade stops where it is once the program's shut-down has begun.
    RunControl& runs = Runs();
    Instance() = new frmProg(platform::FrameWindow(), firmware::BootTimings{}, ViewLog,
                             [&runs] { return runs.ProgramEnding; });
    // The close box unloads the window; the next opening reads the settings again.
    Instance()->setAttribute(Qt::WA_DeleteOnClose);
  }
  return *Instance();
}

}  // namespace

void RegisterFirmwareWindows(app::WindowRegistry& registry) {
  registry.RegisterForm("frmProg", {.show =
                                        [] {
                                          frmProg& dlg = Loaded();
                                          if (dlg.isVisible()) return;
                                          platform::RunModal(dlg);
                                        },
                                    .open = {},
                                    .loaded = [] { return Instance() != nullptr; },
                                    .close =
                                        [] {
                                          if (Instance() && !Instance()->Busy()) Instance()->close();
                                        }, .helpId = 28});
}
