#include "Frame.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace platform {
namespace {
QPointer<QWidget> gFrame;
QPointer<QMdiArea> gDocuments;
}  // namespace

void SetFrame(QWidget* mainWindow, QMdiArea* documents) {
  gFrame = mainWindow;
  gDocuments = documents;
}

QWidget* FrameWindow() { return gFrame.data(); }
QMdiArea* FrameMdiArea() { return gDocuments.data(); }

void ShowInFrame(QWidget* window, bool dialogFrame) {
  if (QMdiArea* mdi = FrameMdiArea()) {
    Qt::WindowFlags flags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    flags |= dialogFrame ? Qt::Dialog : (Qt::Window | Qt::WindowMaximizeButtonHint);
    QMdiSubWindow* sub = mdi->addSubWindow(window, flags);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
  } else {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
  }
}

std::function<int(QDialog&)>& ModalRunner() {
  static std::function<int(QDialog&)> runner;
  return runner;
}

int RunModal(QDialog& dlg) { return ModalRunner() ? ModalRunner()(dlg) : dlg.exec(); }

}  // namespace platform
