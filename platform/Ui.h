#pragma once
// User-interface service: message and input boxes, file dialogs, status
// text, progress meter, busy cursor, beep and yielding to the event loop.
// The program installs a Qt implementation; tests install a scripted double.
// The current service set's one is ui() (CurrentUi.h); the types of the
// dialogs are in DialogTypes.h.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MsgBoxTypes.h"

namespace platform {

struct FontChoice;
struct FileDialogOptions;

// A long wait the user may end: while the object lives a progress window
// shows its text, a busy bar and Cancel.
class CancellableProgress {
 public:
  virtual ~CancellableProgress() = default;
  // True once the user pressed Cancel (or closed the window).
  virtual bool Cancelled() const = 0;
};

class Ui {
 public:
  virtual ~Ui() = default;
  // A message box titled with `title`, or the application title when empty.
  virtual MsgResult MsgBox(const std::string& prompt, MsgButtons buttons = MsgButtons::OK,
                           MsgIcon icon = MsgIcon::None, const std::string& title = {}) = 0;
  // Returns the text typed, or nothing when cancelled.
  virtual std::optional<std::string> InputBox(const std::string& prompt,
                                              const std::string& title = {},
                                              const std::string& defaultText = {}) = 0;
  // Return the chosen path(s); empty when cancelled.
  virtual std::vector<std::string> OpenFileDialog(const FileDialogOptions& opt) = 0;
  virtual std::string SaveFileDialog(const FileDialogOptions& opt) = 0;
  virtual std::string FolderDialog(const std::string& title, const std::string& startDir) = 0;
  // The colour chooser opened on `initial` (0x00BBGGRR, red in the low
  // byte); the colour chosen, or nothing when the user cancels.
  virtual std::optional<int32_t> ColourDialog(int32_t initial) {
    (void)initial;
    return std::nullopt;
  }
  // The font picker opened on `initial`; the font chosen, or nothing when
  // the user cancels (without a picker to show, always nothing).
  virtual std::optional<FontChoice> FontDialog(const FontChoice& initial);

  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetProgress(int percent) = 0;  // 0..100
  // Shows a progress window with `text` and Cancel until the returned
  // object goes. Without a window to show, nothing is shown and the wait is
  // never cancelled.
  virtual std::unique_ptr<CancellableProgress> ShowCancellableProgress(const std::string& text) {
    (void)text;
    struct NeverCancelled : CancellableProgress {
      bool Cancelled() const override { return false; }
    };
    return std::make_unique<NeverCancelled>();
  }
  virtual void SetBusyCursor(bool busy) = 0;
  virtual void Beep() = 0;
  // Processes pending events (timers, engine events, user commands).
  virtual void DoEvents() = 0;
};

}  // namespace platform
