#include "Frame.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "platform/ServiceSet.h"
#include "Keyboard.h"
#include "WindowPlacement.h"

namespace platform {
namespace {
QPointer<QWidget> gFrame;
QPointer<QMdiArea> gDocuments;
}  // namespace

void SetFrame(QWidget* mainWindow, QMdiArea* documents) {
  gFrame = mainWindow;
  gDocuments = documents;
  if (documents) {
    // A window that closes gives the window the user was in before it back,
    // as desktop windows do; in creation order the area would bring forward
    // the window opened first (the project window) when the last one closes.
    documents->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    KeepWindowsInside(*documents);
  }
  if (mainWindow) InstallKeyboardConventions(*mainWindow);
}

QWidget* FrameWindow() { return gFrame.data(); }
QMdiArea* FrameMdiArea() { return gDocuments.data(); }

void ShowInFrame(QWidget* window, bool dialogFrame) {
  Qt::WindowFlags flags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  flags |= dialogFrame ? Qt::Dialog : (Qt::Window | Qt::WindowMaximizeButtonHint);
  ShowDocumentWindow(window, flags);
}

std::function<int(QDialog&)>& ModalRunner() { return CurrentServices().modalRunner; }

int RunModal(QDialog& dlg) {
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
