#pragma once
// The GPIB listener search (frmAuto) without its window: boards 0-3 are
// opened in turn and primary addresses 1-29 of each usable board probed;
// the list holds one line per listener found, then an empty line, or
// "<No hardware found>". The window lets the message loop run once per
// address (`yield`), which is how Cancel reaches the scan.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "link/GpibFunctions.h"

class RunControl;

class ListenerSearch {
 public:
  // Probes the ports' bus and beeps and shows failures through their Ui.
  explicit ListenerSearch(GpibFunctions::GpibPorts ports) : ports_(std::move(ports)) {}

  // While an experiment of the run owner runs the search is refused: the
  // interface clear of each board would break the engine's GPIB traffic.
  // True when it may run; otherwise the user has been told through `ui`.
  static bool MayRun(platform::Ui& ui, const RunControl& runs);

  // The whole scan; returns when both loops have ended or were stopped.
  void Scan();
  // Cancel or Close: during a scan it asks the scan to stop (false);
  // afterwards it answers true (close the dialog).
  bool CancelClick();

  bool Scanning() const { return scanning_; }
  bool StopRequested() const { return stop_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  const char* ButtonCaption() const { return stop_ ? "Close" : "Cancel"; }
  // The dialog's caption: it says what the search is doing, and once it
  // has ended, how it ended.
  std::string Caption() const;

  std::function<void()> yield;    // let the message loop run
  std::function<void()> changed;  // the list or caption changed

 private:
  void SetLastLine(const std::string& text);
  GpibFunctions::GpibPorts ports_;
  std::vector<std::string> lines_;
  bool stop_ = true;
  bool scanning_ = false;
  enum class Ending { None, Finished, Stopped } ending_ = Ending::None;
  bool found_ = false;
};
