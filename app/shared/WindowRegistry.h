#pragma once
// The windows and commands the program's window libraries offer. Each
// windows library registers what it opens, by form name ("frmHardware"),
// and the commands it answers, by menu item name ("mnuGraphZoomUp"); the
// main window's menu table says which item opens which form. A form or
// command that nobody registered shows in the status bar that it is not
// available, and does nothing else. No Qt: the handlers are plain calls.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class Ui;
}

namespace app {

struct WindowEntry {
  // Opens the window, or brings it to the front when it is open already.
  std::function<void()> show{};
  // Opens a document in the window (editors, graphs, data information);
  // false when the document could not be shown. Empty: the window shows
  // no documents.
  std::function<bool(const std::string& path)> open{};
  // Opens a document with the named buttons of the window disabled: those
  // that would open another window on the file while the caller, a modal
  // dialog, is up. Empty: the window shows no documents that way.
  std::function<bool(const std::string& path, const std::vector<std::string>& disabledButtons)> openWithout{};
  // True while the window is loaded. Empty: never loaded.
  std::function<bool()> loaded{};
  // Unloads the window when it is loaded. Empty: nothing to unload.
  std::function<void()> close{};
  // The window's help id: the user guide's topic that F1 and Help,
  // Contents open while the window is active (the guide's topic map names
  // the page). The window sets the same id as its "HelpContextID" when it
  // loads; 0 is the guide's start page.
  int16_t helpId = 0;
};

// " <what> is not available in this version" on the status bar of the Ui
// `prompts` gives (only in the diagnostics trace when it is empty).
void NotAvailable(const std::function<platform::Ui&()>& prompts, const std::string& what);

// A call one windows library offers the others when showing a form or
// opening a document is not enough: its name, what the user calls it when
// nothing offers it, and its arguments and result. Declared once, in a
// model header both libraries see, beside what the call works on:
//
//   inline constexpr app::WindowCall<bool(const std::string&)> kShowThing{"ShowThing", "The thing window"};
template <class Signature>
struct WindowCall;
template <class R, class... A>
struct WindowCall<R(A...)> {
  const char* name;
  const char* what;
};

class WindowRegistry {
 public:
  // `prompts` gives the Ui a form or call nobody registered is said not to
  // be available on; without one it is said in the diagnostics trace only.
  explicit WindowRegistry(std::function<platform::Ui&()> prompts = {}) : prompts_(std::move(prompts)) {}

  // Adds a form's entry or replaces the one registered before.
  void RegisterForm(const std::string& form, WindowEntry entry);
  void UnregisterForm(const std::string& form);
  // Adds a command's handler or replaces the one registered before.
  void RegisterCommand(const std::string& command, std::function<void()> handler);
  void UnregisterCommand(const std::string& command);

  bool HasForm(const std::string& form) const { return forms_.count(form) > 0; }
  bool HasCommand(const std::string& command) const { return commands_.count(command) > 0; }
  const WindowEntry* Form(const std::string& form) const;
  // Every registered form's name, in order of name.
  std::vector<std::string> FormNames() const;

  // Shows the form; when it is not registered, says so and returns false.
  bool Show(const std::string& form) const;
  // Opens a document in the form; false when the form is not registered
  // (said in the status bar), shows no documents or could not show it.
  bool Open(const std::string& form, const std::string& path) const;
  // The same with the named buttons of the window disabled (openWithout).
  bool Open(const std::string& form, const std::string& path, const std::vector<std::string>& disabledButtons) const;
  bool Loaded(const std::string& form) const;
  void Close(const std::string& form) const;
  // Runs a registered command; false when none is registered (nothing is
  // said: the caller knows which window would have offered it).
  bool Run(const std::string& command) const;

  // Adds a call's handler or replaces the one registered before.
  template <class R, class... A, class Handler>
  void RegisterCall(const WindowCall<R(A...)>& call, Handler&& handler) {
    calls_[call.name] = std::function<R(A...)>(std::forward<Handler>(handler));
  }
  void UnregisterCall(const char* name) { calls_.erase(name); }
  template <class Signature>
  bool HasCall(const WindowCall<Signature>& call) const {
    return Handler(call) != nullptr;
  }
  // Runs a registered call; when none is registered, says that what it
  // shows is not available and returns R's empty value (false, nullopt).
  template <class R, class... A, class... Args>
  R Call(const WindowCall<R(A...)>& call, Args&&... args) const {
    const std::function<R(A...)>* handler = Handler(call);
    if (!handler) {
      NotAvailable(prompts_, call.what);
      return R();
    }
    // The handler may replace the registry's entries: it runs on a copy.
    auto run = *handler;
    return run(std::forward<Args>(args)...);
  }

  // Drops every entry (tests).
  void Clear();

 private:
  std::function<platform::Ui&()> prompts_;
  std::map<std::string, WindowEntry> forms_;
  std::map<std::string, std::function<void()>> commands_;
  // Each call's handler, a std::function of the call's signature.
  std::map<std::string, std::any> calls_;

  template <class R, class... A>
  const std::function<R(A...)>* Handler(const WindowCall<R(A...)>& call) const {
    auto it = calls_.find(call.name);
    if (it == calls_.end()) return nullptr;
    const auto* handler = std::any_cast<std::function<R(A...)>>(&it->second);
    return handler && *handler ? handler : nullptr;
  }
};

// What the user calls a form in "... is not available" ("The hardware
// editor" for "frmHardware"); the form name itself for a form not listed.
std::string WindowDescription(const std::string& form);

// The same on `ui`'s status bar and in the diagnostics trace.
void NotAvailable(platform::Ui& ui, const std::string& what);

}  // namespace app
