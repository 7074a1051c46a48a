#include "run/RunWindows.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include "platform/ErrorReport.h"
#include "platform/qt/Frame.h"
#include "run/RunService.h"
#include "run/StartDialog.h"
#include "run/frmGo.h"
#include "run/frmTimers.h"
#include "shared/Session.h"
#include "shared/WindowRegistry.h"

namespace {

// The run services of the program. The timers tick on the program's
// timer service, which ends with the main window: they are unloaded when
// the main window goes.
class WindowRunServices : public run::ProgramRunService {
 public:
  void LoadTimers(int graphUpdateIntervalMs) override {
    run::ProgramRunService::LoadTimers(graphUpdateIntervalMs);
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

}  // namespace

void RegisterRunWindows(app::WindowRegistry& registry) {
  run::InstallRunServices(app::SessionPart<WindowRunServices>(app::PartSlot::WindowRunServices));
  run::SetStatusBackColourHandler(PaintStatusLine);
  registry.RegisterForm("frmGo", {.show = [] {
                                    platform::Guard("frmGo", "Form_Load", [] {
                                      frmGo dlg(run::MainWindowStartControls(), platform::FrameWindow());
                                      platform::RunModal(dlg);
                                    });
                                  }, .helpId = 14});
}
