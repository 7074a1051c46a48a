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
#include "session/SessionDialogState.h"
#include "session/Session.h"

frmTransfer::frmTransfer(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTransfer");
  setWindowTitle("Converting files...");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setProperty("HelpContextID", kHelpContextId);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(36, 12, 36, 12);
  Animation1 = new QProgressBar(this);
  Animation1->setObjectName("Animation1");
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
  closingByBox_ = true;
  QDialog::closeEvent(e);
  closingByBox_ = false;
}

void frmTransfer::btnCancel_Click() {
  TransferCancelled() = true;
  hide();
}

namespace dialogs {

namespace {
// The program session keeps the pointer.
QPointer<frmTransfer>& Shown() { return app::SessionPart(&app::SessionParts::transferWindow); }
}  // namespace

frmTransfer* ShownTransferWindow() { return Shown().data(); }

std::optional<int16_t> RunBehindTransferWindow(bool waitFirst, const std::function<int16_t()>& convert) {
  ConversionScope scope(ProgramTransfer());
  if (!scope.Claimed()) {
    platform::ui().MsgBox(kConversionBusy, platform::MsgButtons::OK, platform::MsgIcon::Information);
    return std::nullopt;
  }
  TransferCancelled() = false;
  frmTransfer window(platform::FrameWindow());
  Shown() = &window;
  window.show();
  platform::ui().DoEvents();
  if (waitFirst) platform::WaitDelay(1000);
  int16_t result = 0;
  try {
    result = convert();
  } catch (...) {
    Shown().clear();
    throw;
  }
  Shown().clear();
  window.hide();
  return result;
}

}  // namespace dialogs

void RegisterTransferWindow(app::WindowRegistry& registry) {
  registry.RegisterCall(dialogs::kRunBehindTransferWindow, dialogs::RunBehindTransferWindow);
}
