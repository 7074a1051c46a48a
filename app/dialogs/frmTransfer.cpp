/*
 * Shows a busy window while a conversion runs on the same thread, and carries the user's Cancel to
 * it through the shared TransferState. RunBehindTransferWindow claims the conversion, resets the
 * flag, shows a window that lives on its stack, calls convert and takes the window down again. The
 * window itself never stops the work; it only sets TransferCancelled.
 */
#include "dialogs/frmTransfer.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/Transfer.h"
#include "platform/Timer.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"

frmTransfer::frmTransfer(TransferState& transfer, QWidget* parent) : QDialog(parent), transfer_(transfer) {
  setObjectName("frmTransfer");
  setWindowTitle("Converting files...");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  // The window is a local variable in RunBehindTransferWindow, so Qt must not delete it on
  // closing.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setProperty("HelpContextID", kHelpContextId);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(36, 12, 36, 12);
  Animation1 = new QProgressBar(this);
  Animation1->setObjectName("Animation1");
  // Equal minimum and maximum make Qt draw a busy bar without a percentage.
  Animation1->setRange(0, 0);
  Animation1->setTextVisible(false);
  Animation1->setMinimumHeight(24);
  layout->addWidget(Animation1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnCancel = new QPushButton(QIcon::fromTheme("process-stop"), "Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setDefault(true);
  buttons->addWidget(btnCancel);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(btnCancel, &QPushButton::clicked, this, &frmTransfer::btnCancel_Click);
  resize(350, 125);
}

// Esc presses Cancel, as Enter does (the default button); the close box
// only closes the window.
void frmTransfer::reject() {
  if (closingByBox_) QDialog::reject();
  else btnCancel_Click();
}

void frmTransfer::closeEvent(QCloseEvent* e) {
  // QDialog::closeEvent calls reject() on a visible dialog; the flag lets reject() tell the close
  // box from Esc, so closing does not cancel.
  closingByBox_ = true;
  QDialog::closeEvent(e);
  closingByBox_ = false;
}

void frmTransfer::btnCancel_Click() {
  transfer_.TransferCancelled = true;
  hide();
}

namespace dialogs {

std::optional<int16_t> RunBehindTransferWindow(const DialogWindowsContext& cx, bool waitFirst,
                                               const std::function<int16_t()>& convert) {
  ConversionScope scope(cx.transfer);
  if (!scope.Claimed()) {
    platform::ui().MsgBox(kConversionBusy, platform::MsgButtons::OK, platform::MsgIcon::Information);
    return std::nullopt;
  }
  // Reset only after the claim succeeded, or a refused second call would wipe out a Cancel meant
  // for the running conversion.
  cx.transfer.TransferCancelled = false;
  frmTransfer window(cx.transfer, platform::FrameWindow());
  QPointer<frmTransfer>& shown = cx.open.transfer;
  shown = &window;
  window.show();
  // convert blocks this thread, so the window gets its chance to paint here.
  platform::ui().DoEvents();
  if (waitFirst) platform::WaitDelay(1000);
  int16_t result = 0;
  try {
    result = convert();
  } catch (...) {
    // The shared pointer is emptied before the window is destroyed by the unwinding; the exception
    // goes on to the caller.
    shown.clear();
    throw;
  }
  shown.clear();
  window.hide();
  return result;
}

}  // namespace dialogs

void RegisterTransferWindow(app::WindowRegistry& registry, const DialogWindowsContext& cx) {
  // cx is captured by value because the call can run after this function has returned.
  registry.RegisterCall(dialogs::kRunBehindTransferWindow, [cx](bool waitFirst, const std::function<int16_t()>& convert) {
    return dialogs::RunBehindTransferWindow(cx, waitFirst, convert);
  });
}
