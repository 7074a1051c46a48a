#pragma once
// User-interface service: message and input boxes, file dialogs, status
// text, progress meter, busy cursor, beep and yielding to the event loop.
// The program installs a Qt implementation; tests install a scripted double.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
// Values as the program's message boxes have always returned them.
enum class MsgResult { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// A font as the font picker shows and returns it.
struct FontChoice {
  std::string name;
  bool bold = false;
  double size = 0;
};

struct FileDialogOptions {
  std::string title;
  std::string filter;       // "Schedules (*.tsc)|*.tsc|All files (*.*)|*.*"
  int filterIndex = 1;
  std::string initialDir;
  std::string fileName;     // proposed name
  bool multiSelect = false;
  bool overwritePrompt = true;
  bool fileMustExist = true;
};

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
  // the user cancels.
  virtual std::optional<FontChoice> FontDialog(const FontChoice& initial) {
    (void)initial;
    return std::nullopt;
  }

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

// The current service set's Ui; MissingPlatformService when it has none.
Ui& ui();

// Application title used for message boxes.
// The extension a save dialog adds to a name typed without one: the first
// pattern of the filter entry `index` (1-based, as FileDialogOptions counts
// them): "tsc" for "Schedules (*.tsc)|*.tsc"; nothing for "*.*" or "*".
std::string FilterExtension(const std::string& filter, int index);

// The current service set's application title.
const std::string& AppTitle();

// The hourglass for the length of a scope: set on entry, cleared on leaving,
// by return or by exception.
class BusyCursor {
 public:
  BusyCursor() { ui().SetBusyCursor(true); }
  ~BusyCursor() { ui().SetBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace platform
