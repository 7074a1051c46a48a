#pragma once
// The user interface of work nobody is there to answer (the program ended
// by a termination signal or by the end of the desktop session): what
// would be a message box goes to the diagnostics trace instead and is
// taken as declined (OK, Cancel, No, Abort: nothing more is done on
// nobody's word); an input box or a file, folder, colour or font dialog
// is cancelled, traced likewise. The status text, progress meter, busy
// cursor and the yields to the events go on through the Ui it stands in
// for, so the windows still show how far the work has got; no beep. An
// entry point makes it the current Ui for the length of the work
// (platform::CurrentUiScope), so that what the work reaches through the
// current Ui, an error report too, asks nobody either.
#include <optional>
#include <string>
#include <vector>

#include "platform/DialogTypes.h"
#include "platform/Ui.h"

class UnattendedUi : public platform::Ui {
 public:
  explicit UnattendedUi(platform::Ui& shown) : shown_(shown) {}

  platform::MsgResult MsgBox(const std::string& prompt, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::vector<std::string> OpenFileDialog(const platform::FileDialogOptions& opt) override;
  std::string SaveFileDialog(const platform::FileDialogOptions& opt) override;
  std::string FolderDialog(const std::string& title, const std::string& startDir) override;
  std::optional<int32_t> ColourDialog(int32_t initial) override;
  std::optional<platform::FontChoice> FontDialog(const platform::FontChoice& initial) override;
  void SetStatusText(const std::string& text) override { shown_.SetStatusText(text); }
  void SetProgress(int percent) override { shown_.SetProgress(percent); }
  void SetBusyCursor(bool busy) override { shown_.SetBusyCursor(busy); }
  void Beep() override {}
  void DoEvents() override { shown_.DoEvents(); }

 private:
  platform::Ui& shown_;
};
