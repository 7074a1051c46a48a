#pragma once
// A user interface that shows nothing: a message box writes its prompt to
// standard error and takes its first button, an input box or file dialog
// is cancelled, and status, progress, cursor, beep and event calls do
// nothing. Command-line tools, benchmarks and fuzz targets install it in
// their service set; tools and tests that answer boxes their own way derive
// from it and override MsgBox or InputBox.
#include "DialogTypes.h"
#include "MsgBoxTypes.h"
#include "Ui.h"

namespace platform {

class QuietUi : public Ui {
 public:
  MsgResult MsgBox(const std::string& prompt, MsgButtons buttons, MsgIcon icon, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> OpenFileDialog(const FileDialogOptions&) override { return {}; }
  std::string SaveFileDialog(const FileDialogOptions&) override { return {}; }
  std::string FolderDialog(const std::string&, const std::string&) override { return {}; }
  void SetStatusText(const std::string&) override {}
  void SetProgress(int) override {}
  void SetBusyCursor(bool) override {}
  void Beep() override {}
  void DoEvents() override {}
};

}  // namespace platform
