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

class QProgressBar;
class QPushButton;

class frmTransfer : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContextId = 19;
  explicit frmTransfer(QWidget* parent = nullptr);

  // An indeterminate bar in place of the file-moving animation.
  QProgressBar* Animation1 = nullptr;
  QPushButton* btnCancel = nullptr;

  void btnCancel_Click();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool closingByBox_ = false;
};

namespace dialogs {

// A conversion behind the progress window: clears TransferCancelled, shows
// the window, lets pending events run once, waits a second first when
// waitFirst (the decompress commands), runs `convert` and closes the
// window. While another conversion runs it says so and returns nothing,
// touching neither the running one's flag nor its window.
std::optional<int16_t> RunBehindTransferWindow(bool waitFirst, const std::function<int16_t()>& convert);

// The progress window now shown (tests), or nullptr.
frmTransfer* ShownTransferWindow();

}  // namespace dialogs

namespace app {
class WindowRegistry;
}
// Offers the conversions of the other windows the progress window
// (dialogs::kRunBehindTransferWindow).
void RegisterTransferWindow(app::WindowRegistry& registry);
