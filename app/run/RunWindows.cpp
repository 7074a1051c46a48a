#include "run/RunWindows.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataFileCodes.h"
#include "platform/ErrorReport.h"
#include "platform/qt/Frame.h"
#include "run/ProgramRunContext.h"
#include "run/frmGo.h"
#include "session/SessionServices.h"
#include "session/Session.h"
#include "shared/AppServices.h"
#include "session/SessionCommands.h"
#include "shared/WindowRegistry.h"

namespace sessionparts {
// The run services of the program. The timers tick on the program's
// timer service, which ends with the main window: they are unloaded when
// the main window goes.
class WindowRunServices : public run::SessionRunService {
 public:
  void LoadTimers(int graphUpdateIntervalMs) override {
    run::SessionRunService::LoadTimers(graphUpdateIntervalMs);
    QWidget* frame = platform::FrameWindow();
    if (!frame || frame == watched_) return;
    watched_ = frame;
    QObject::connect(frame, &QObject::destroyed, [this] {
      watched_ = nullptr;
      run::UnloadTimers();
    });
  }

 private:
  QObject* watched_ = nullptr;
};
}  // namespace sessionparts
using sessionparts::WindowRunServices;

namespace {

void PaintStatusLine(int32_t colour) {
  QWidget* frame = platform::FrameWindow();
  QLabel* status = frame ? frame->findChild<QLabel*>("lblStatus") : nullptr;
  if (!status) return;
  const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  status->setAutoFillBackground(true);
  QPalette p = status->palette();
  p.setColor(QPalette::Window, c);
  status->setPalette(p);
  status->repaint();
}

// The services as both the run service and the redraw pacing; a reader
// told to free a file a run holds has every unit and analyser created
// again in the engine.
void InstallRunServices(run::ProgramRunService& services) {
  app::InstallService<app::RunService>(&services);
  app::InstallService<graph::GraphRedrawService>(&services);
  datafiles::dataFileHooks().ShutDownDataCollection = [] { ResetActiveXIDs(ProgramCommandHost()); };
}

}  // namespace

void RegisterRunWindows(app::WindowRegistry& registry) {
  InstallRunServices(app::SessionPart(&app::SessionParts::windowRunServices));
  run::SessionTimers().SetStatusBackColourHandler(PaintStatusLine);
  registry.RegisterForm("frmGo", {.show = [] {
                                    platform::Guard("frmGo", "Form_Load", [] {
                                      frmGo dlg(run::ProgramRunContext, run::MainWindowStartControls(),
                                                platform::FrameWindow());
                                      platform::RunModal(dlg);
                                    });
                                  }, .helpId = 14});
}
