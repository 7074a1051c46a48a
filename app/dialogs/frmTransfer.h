#pragma once
// "Converting files...": the modeless progress window shown while a data
// file is decompressed or files are converted. It does no work of its own:
// the command that converts shows it, converts on the same thread and
// closes it. Cancel sets TransferCancelled and closes it at once; the close
// box only closes it, and the conversion runs on to its end.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>

#include "dialogs/DialogWindowsContext.h"

class QProgressBar;
class QPushButton;

class frmTransfer : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContextId = 19;
  explicit frmTransfer(TransferState& transfer, QWidget* parent = nullptr);

  // An indeterminate bar in place of the file-moving animation.
  QProgressBar* Animation1 = nullptr;
  QPushButton* btnCancel = nullptr;

  void btnCancel_Click();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TransferState& transfer_;
  bool closingByBox_ = false;
};

namespace dialogs {

// A conversion behind the progress window: clears TransferCancelled, shows
// the window (kept in cx.open.transfer while it is up), lets pending events
// run once, waits a second first when waitFirst (the decompress commands),
// runs `convert` and closes the window. While another conversion runs it
// says so and returns nothing, touching neither the running one's flag nor
// its window.
std::optional<int16_t> RunBehindTransferWindow(const DialogWindowsContext& cx, bool waitFirst,
                                               const std::function<int16_t()>& convert);

}  // namespace dialogs

// Offers the conversions of the other windows the progress window
// (dialogs::kRunBehindTransferWindow).
void RegisterTransferWindow(app::WindowRegistry& registry, const DialogWindowsContext& cx);
