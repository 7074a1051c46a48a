#pragma once
// The program's Ui service over Qt Widgets.
#include <functional>

#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

class QString;
class QWidget;

namespace platform {

// "Schedules (*.tsc)|*.tsc|All files (*.*)|*.*" in Qt's form
// "Schedules (*.tsc);;All files (*.*)".
QString QtFileFilter(const std::string& filter);

// Where a file dialog opens: a proposed name with its own absolute folder
// as it is; otherwise the name's last part in the start folder (a name that
// carries a folder of another form never lands inside the start folder as
// a sub-folder).
QString FileDialogStart(const FileDialogOptions& o);

class QtUi : public Ui {
 public:
  MsgResult MsgBox(const std::string& prompt, MsgButtons buttons, MsgIcon icon, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::vector<std::string> OpenFileDialog(const FileDialogOptions& opt) override;
  std::string SaveFileDialog(const FileDialogOptions& opt) override;
  std::string FolderDialog(const std::string& title, const std::string& startDir) override;
  std::optional<int32_t> ColourDialog(int32_t initial) override;
  std::optional<FontChoice> FontDialog(const FontChoice& initial) override;
  void SetStatusText(const std::string& text) override;
  void SetProgress(int percent) override;
  std::unique_ptr<CancellableProgress> ShowCancellableProgress(const std::string& text) override;
  void SetBusyCursor(bool busy) override;
  void Beep() override;
  void DoEvents() override;

  // The main window supplies the parent of dialogs and shows status and progress.
  void SetParentWindow(QWidget* w) { parent_ = w; }
  void SetStatusHandler(std::function<void(const std::string&)> f) { status_ = std::move(f); }
  void SetProgressHandler(std::function<void(int)> f) { progress_ = std::move(f); }

 private:
  QWidget* parent_ = nullptr;
  std::function<void(const std::string&)> status_;
  std::function<void(int)> progress_;
  int busyDepth_ = 0;
};

}  // namespace platform
