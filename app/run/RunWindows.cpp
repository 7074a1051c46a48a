/*
 * Ties run control to the main window. Registration offers the run services, hands the timers a
 * painter for the status line and files frmGo under its name, so that opening it runs the start
 * dialog modally. Loading the timers also hooks the main window's destruction, which unloads them.
 */
#include <QColor>
#include <QLabel>
#include <QWidget>

#include "platform/ErrorReport.h"
#include "platform/ProgramEnd.h"
#include "platform/qt/Frame.h"
#include "run/RunWindowsContext.h"
#include "run/frmGo.h"
#include "run/frmTimers.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"

namespace run {

// The base is built first, so it gets a copy of timers and only the member takes the original;
// moving it in both places could leave the member empty.
WindowRunServices::WindowRunServices(RunContextSource context, std::function<ProgramTimers&()> timers)
    : ProgramRunService(std::move(context), timers), timers_(std::move(timers)) {}

void WindowRunServices::LoadTimers(int graphUpdateIntervalMs) {
  ProgramRunService::LoadTimers(graphUpdateIntervalMs);
  QWidget* frame = platform::FrameWindow();
  // A second load with the same main window adds no second connection, so one destruction unloads
  // once.
  if (!frame || frame == watched_) return;
  watched_ = frame;
  // Runs inside the main window's destruction.
  QObject::connect(frame, &QObject::destroyed, [this] {
    const platform::InDestructor inDestructor;
    watched_ = nullptr;
    timers_().Unload();
  });
}

RunWindowServicesState& ComposeRunWindowServicesState(app::Session& session, RunContextSource context,
                                                      std::function<ProgramTimers&()> timers) {
  return session.Compose<RunWindowServicesState>(std::move(context), std::move(timers));
}

}  // namespace run

namespace {

void PaintStatusLine(int32_t colour) {
  QWidget* frame = platform::FrameWindow();
  QLabel* status = frame ? frame->findChild<QLabel*>("lblStatus") : nullptr;
  if (!status) return;
  // The lowest byte is red, then green, then blue: 0x0000FF gives (255, 0, 0).
  const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  status->setAutoFillBackground(true);
  QPalette p = status->palette();
  p.setColor(QPalette::Window, c);
  status->setPalette(p);
  status->repaint();
}

}  // namespace

void RegisterRunWindows(app::WindowRegistry& registry, const RunWindowsContext& context) {
  context.offerRunServices(context.services);
  context.timers.SetStatusBackColourHandler(PaintStatusLine);
  registry.RegisterForm("frmGo", {.show = [run = context.run, &start = context.start] {
                                    platform::Guard("frmGo", "Form_Load", [&] {
                                      frmGo dlg(run, start, platform::FrameWindow());
                                      platform::RunModal(dlg);
                                    });
                                  }, .helpId = 14});
}
