// The accessors of the current service set, and the services the platform
// itself offers.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <pwd.h>
#include <thread>
#include <unistd.h>

#include "Clock.h"
#include "CurrentUi.h"
#include "DialogTypes.h"
#include "ErrorReport.h"
#include "MsgBoxTypes.h"
#include "QuietUi.h"
#include "ServiceSet.h"
#include "ProgramEnd.h"
#include "ServicesOf.h"
#include "Settings.h"
#include "Shell.h"
#include "Ui.h"
#include "UserDirs.h"

namespace platform {

// Nobody is there to answer, so the prompt goes to standard error and a fixed button is returned
// at once: YesNoCancel gives Yes, AbortRetryIgnore gives Abort. Callers therefore go ahead with
// whatever a Yes or OK confirms.
MsgResult QuietUi::MsgBox(const std::string& prompt, MsgButtons buttons, MsgIcon, const std::string& title) {
  std::cerr << (title.empty() ? AppTitle() : title) << ": " << prompt << "\n";
  switch (buttons) {
    case MsgButtons::OK: case MsgButtons::OKCancel: return MsgResult::OK;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::YesNoCancel: case MsgButtons::YesNo: return MsgResult::Yes;
    case MsgButtons::RetryCancel: return MsgResult::Retry;
  }
  return MsgResult::OK;
}

Ui& ui() { return InstalledService(&Services::ui, "platform::Ui"); }

namespace {
// Reads the set it is handed, whether or not that set is current, where InstalledService always
// asks the current one.
template <class S>
S& InstalledIn(const Services& set, S* Services::*member, const char* name) {
  S* s = set.*member;
  if (!s) throw MissingPlatformService(name);
  return *s;
}
}  // namespace

Ui& UiOf(const Services& set) { return InstalledIn(set, &Services::ui, "platform::Ui"); }
Clock& ClockOf(const Services& set) { return InstalledIn(set, &Services::clock, "platform::Clock"); }
Settings& SettingsOf(const Services& set) { return InstalledIn(set, &Services::settings, "platform::Settings"); }

void PacedDoEvents() {
  try {
    Services& state = CurrentServices();
    int64_t now = ClockOf(state).NowMs();
    // A clock that reads earlier than the stored time (a clock swapped in
    // tests) counts as time passed.
    if (!state.everYielded || now - state.lastYieldMs > 50 || now < state.lastYieldMs) {
      // The time is stored before the events run, so a handler that calls back here within 50 ms
      // does not yield again. With the last yield at 1000, a call at 1050 does nothing and one at
      // 1051 yields.
      state.lastYieldMs = now;
      state.everYielded = true;
      UiOf(state).DoEvents();
    }
  } catch (const std::exception& e) {
    // A handler that failed while the events were let through: the caller
    // goes on with its work, the trace says what the handler dropped.
    Services& state = CurrentServices();
    // Forgetting the last yield makes the next call yield at once instead of waiting out the 50
    // ms.
    state.everYielded = false;
    state.lastYieldMs = 0;
    TraceToCurrentSet(std::string("Error while handling events: ") + e.what());
  }
}
std::optional<FontChoice> Ui::FontDialog(const FontChoice& initial) {
  (void)initial;
  return std::nullopt;
}
BusyCursor::BusyCursor() { ui().SetBusyCursor(true); }
BusyCursor::~BusyCursor() {
  const platform::InDestructor inDestructor;
  ui().SetBusyCursor(false);
}
std::string FilterExtension(const std::string& filter, int index) {
  // "name|patterns|name|patterns": the patterns of entry `index`.
  size_t at = 0;
  // Entries count from 1, and the patterns of entry n follow 2n-1 bars. In
  // "Text|*.txt;*.log|All|*.*", index 1 skips one bar and gives "txt"; index 2 skips three and
  // finds "*.*", whose extension is a wildcard, so the result is empty. An index past the last
  // entry runs out of bars and is empty too.
  for (int field = 1; field < 2 * index; ++field) {
    at = filter.find('|', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  // For the last entry find returns npos, and the huge count that leaves makes substr take the
  // rest of the string.
  const std::string patterns = filter.substr(at, filter.find('|', at) - at);
  const std::string first = patterns.substr(0, patterns.find(';'));
  if (first.rfind("*.", 0) != 0) return {};
  const std::string ext = first.substr(2);
  return ext.find_first_of("*?") == std::string::npos ? ext : std::string();
}

const std::string& AppTitle() { return CurrentServices().appTitle; }

Settings& settings() { return InstalledService(&Services::settings, "platform::Settings"); }

// Steady time never jumps when the system clock is set, so it suits intervals; its starting point
// is arbitrary, so dates must come from WallNow.
int64_t SystemClock::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
std::chrono::system_clock::time_point SystemClock::WallNow() const { return std::chrono::system_clock::now(); }
void SystemClock::SleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
Clock& clock() { return InstalledService(&Services::clock, "platform::Clock"); }

Shell& shell() { return InstalledService(&Services::shell, "platform::Shell"); }

ErrorReport& errorReport() { return InstalledService(&Services::errorReport, "platform::ErrorReport"); }

void SetTraceSink(std::function<void(const std::string&)> sink) { CurrentServices().SetTraceSink(std::move(sink)); }
// Throws MissingPlatformService while no set is current, where TraceToCurrentSet drops the line
// instead.
void Trace(const std::string& text) {
  if (const std::function<void(const std::string&)> sink = CurrentServices().TraceSink()) sink(text);
}

std::string HomeFolder() {
  const char* h = std::getenv("HOME");
  // An empty HOME counts as unset, and the user database is asked next; the result is empty when
  // neither names a folder.
  if (h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()))
    if (pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string XdgFolder(const char* var, const char* fallbackUnderHome) {
  const char* x = std::getenv(var);
  // Only an absolute path is taken from the variable. With XDG_CONFIG_HOME set to "cfg" and the
  // home /home/u, the fallback ".config" gives /home/u/.config.
  if (x && *x == '/') return x;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

std::string FormatErrorReport(const ErrorInfo& i) {
  return "Error " + std::to_string(i.number) + " in " + i.module + "." + i.procedure + ": " + i.description;
}

void DefaultErrorReport::Report(const ErrorInfo& info) {
  std::string text = FormatErrorReport(info);
  // Traced before the box is shown, so the line is already out while the box waits for an answer.
  Trace(text);
  ui().MsgBox(text, MsgButtons::OK, MsgIcon::Critical);
}

// Returns true only when f ran to its end; a failure is reported here and turned into false, so
// callers must check the result before building on f's work.
bool Guard(const char* module, const char* procedure, const std::function<void()>& f) {
  try {
    f();
    // ProgramEnding is caught ahead of the general handlers, since the last of them would
    // otherwise swallow it and report the interruption as an error.
    return true;
  } catch (const ProgramEnding&) {
    // A command the program's end interrupted gives up: no news, and no
    // failure its caller would go on from; it unwinds to the entry point.
    TraceToCurrentSet(std::string(module) + "." + procedure + " : given up, the program is ending");
    throw;
  } catch (const AppError& e) {
    errorReport().Report({module, procedure, e.Number(), e.what()});
  } catch (const std::exception& e) {
    // Exceptions without a number of their own are reported as number 5.
    errorReport().Report({module, procedure, 5, e.what()});
  } catch (...) {
    errorReport().Report({module, procedure, 5, "Unknown error"});
  }
  return false;
}

}  // namespace platform
