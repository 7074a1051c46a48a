#include "Frame.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <memory>

#include "platform/ProgramEnd.h"
#include "platform/ServiceSet.h"
#include "Keyboard.h"
#include "WindowPlacement.h"

namespace platform {

// Kept by the current service set (ServiceSet.h); the pointers clear
// themselves when their window goes.
struct DocumentFrame {
  QPointer<QWidget> window;
  QPointer<QMdiArea> documents;
};

namespace {
const DocumentFrame* CurrentFrame() {
  const Services* services = FindCurrentServices();
  return services ? services->frame.get() : nullptr;
}
}  // namespace

void SetFrame(QWidget* mainWindow, QMdiArea* documents) {
  // Clearing the frame after the last set has gone has nothing to clear.
  if (!mainWindow && !documents && !FindCurrentServices()) return;
  Services& services = CurrentServices();
  if (!services.frame) services.frame = std::make_shared<DocumentFrame>();
  services.frame->window = mainWindow;
  services.frame->documents = documents;
  if (documents) {
    // A window that closes gives the window the user was in before it back,
    // as desktop windows do; in creation order the area would bring forward
    // the window opened first (the project window) when the last one closes.
    documents->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    KeepWindowsInside(*documents);
  }
  if (mainWindow) InstallKeyboardConventions(*mainWindow);
}

QWidget* FrameWindow() {
  const DocumentFrame* frame = CurrentFrame();
  return frame ? frame->window.data() : nullptr;
}
QMdiArea* FrameMdiArea() {
  const DocumentFrame* frame = CurrentFrame();
  return frame ? frame->documents.data() : nullptr;
}

void ShowInFrame(QWidget* window, bool dialogFrame) {
  Qt::WindowFlags flags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  flags |= dialogFrame ? Qt::Dialog : (Qt::Window | Qt::WindowMaximizeButtonHint);
  ShowDocumentWindow(window, flags);
}

std::function<int(QDialog&)>& ModalRunner() { return CurrentServices().modalRunner; }

int RunModal(QDialog& dlg) {
  // The program ended from outside has nobody to answer a dialog.
  if (ProgramEndUnattended()) {
    TraceToCurrentSet("Nobody to answer, not shown: dialog \"" + dlg.windowTitle().toStdString() + "\"");
    return QDialog::Rejected;
  }
  FitToWorkArea(dlg);
  return ModalRunner() ? ModalRunner()(dlg) : dlg.exec();
}

void ConnectOkCancel(QDialog& dialog, QAbstractButton& ok, QAbstractButton& cancel, bool& wasOk) {
  QObject::connect(&ok, &QAbstractButton::clicked, &dialog, [&dialog, &wasOk] {
    wasOk = true;
    dialog.accept();
  });
  QObject::connect(&cancel, &QAbstractButton::clicked, &dialog, [&dialog, &wasOk] {
    wasOk = false;
    dialog.reject();
  });
}

}  // namespace platform
