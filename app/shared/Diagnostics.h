#pragma once
// The diagnostics trace behind DbgBox: time-stamped lines kept in a list of
// the last 1000 (the diagnostics window shows it) and appended to the log
// file, while the trace is open; and the status bar's progress meter.
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace platform {
struct Services;
class Ui;
class Clock;
}  // namespace platform

// "yyyy/mm/dd hh:mm:ss.mmm - text" in local time; dateSep and timeSep take
// the place of "/" and ":".
std::string FormatTraceLine(std::chrono::system_clock::time_point when, const std::string& text,
                            char dateSep = '/', char timeSep = ':');
// The user's date and time separators ("/" and ":" where the locale gives
// none).
char LocaleDateSeparator();
char LocaleTimeSeparator();

// The trace list and log file, opened and closed by the diagnostics window.
// windowLoaded is the flag that tells whether the diagnostics window is
// loaded: the trace sets it while it is open. The trace is the sink of the
// service set it is made with (the session's); its lines are stamped with
// that set's clock, and a failed write is said through its Ui.
class DebugTrace {
 public:
  static constexpr size_t kMaxLines = 1000;

  DebugTrace(bool& windowLoaded, platform::Services& services) : windowLoaded_(windowLoaded), services_(services) {}
  ~DebugTrace();
  // Opens the log file for appending (created when missing), makes DbgBox
  // write here and sets the window's flag. Throws when the file cannot be
  // opened.
  void Open(const std::string& logPath);
  // Traces into the list only (the log file could not be opened).
  void OpenListOnly();
  // Closes the file and clears the window's flag.
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  bool Tracing() const { return tracing_; }

  // One trace line, stamped with the set's clock's wall time, to the list
  // and the log file.
  void PrintText(const std::string& sText);
  // Appends one line (CR LF ended) to the open log file. The first failed
  // write shows "On error occurred whilst writing to the log file"; later
  // lines are still tried, quietly, until the log is opened again: the
  // box's own event loop traces more lines, which must not each raise one.
  void WriteToLogFile(const std::string& sText);

  const std::deque<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }
  // The window is told of each line added (and whether the oldest went).
  void SetLineHandler(std::function<void(const std::string& line, bool removedFirst)> f) {
    onLine_ = std::move(f);
  }

 private:
  void StartTracing();

  bool& windowLoaded_;
  platform::Services& services_;
  std::FILE* file_ = nullptr;
  bool tracing_ = false;
  bool writeFailed_ = false;
  std::deque<std::string> lines_;
  std::function<void(const std::string&, bool)> onLine_;
  std::recursive_mutex mu_;
};

// The status bar's progress bar of `ui`: nPercent clamped to 0..100 (the
// caller's variable receives the clamped value).
void SetProgressMeter(platform::Ui& ui, float& nPercent);
// Status text sCaption, the bar at 1, 11, ..., 91 with a wait of nDelay/10
// seconds of `clock` after each (blocking), then an empty bar and status
// text.
void RunProgressMeter(platform::Ui& ui, platform::Clock& clock, float nDelay, const std::string& sCaption);
