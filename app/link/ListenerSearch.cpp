/*
 * Scans the GPIB boards for listeners and keeps the lines and caption that a window shows
 * meanwhile. Scan calls yield before each probe; a CancelClick that arrives there sets stop_,
 * which both loops test. The last entry of lines_ is a working line: progress text overwrites it
 * until a find stays in it and a new empty entry follows.
 */
#include "ListenerSearch.h"

#include "link/GpibFunctions.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/RunningExperiments.h"

bool ListenerSearch::MayRun(platform::Ui& ui, const RunControl& runs) {
  if (runs.RunningCount() <= 0) return true;
  ui.MsgBox(
      "The search for GPIB listeners cannot run while an experiment is running.\r\n\r\nIt clears the GPIB "
      "interface, which would break the experiment's communication with its instruments.",
      platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
  return false;
}

void ListenerSearch::SetLastLine(const std::string& text) {
  if (lines_.empty())
    lines_.push_back(text);
  else
    lines_.back() = text;
  if (changed) changed();
}

std::string ListenerSearch::Caption() const {
  switch (ending_) {
    case Ending::None: break;
    case Ending::Stopped: return "GPIB listener search stopped";
    case Ending::Finished: return found_ ? "GPIB listeners found" : "No GPIB listeners found";
  }
  return "Searching for GPIB listeners...";
}

void ListenerSearch::Scan() {
  stop_ = false;
  scanning_ = true;
  ending_ = Ending::None;
  for (int16_t board = 0; board <= 3 && !stop_; ++board) {
    const int16_t descriptor = GpibFunctions::GpibInitialiseBoard(ports_, board);
    if (descriptor <= 0) continue;
    for (int16_t address = 1; address <= 29 && !stop_; ++address) {
      SetLastLine("Scanning card " + std::to_string(board) + ", address " + std::to_string(address) + "...");
      if (yield) yield();
      if (GpibFunctions::GpibIsListening(ports_, descriptor, address)) {
        ports_.ui().Beep();
        SetLastLine("Listener found on address " + std::to_string(address) + ", card " + std::to_string(board));
        // Without this new entry the next progress text would overwrite the find.
        lines_.emplace_back();
      } else {
        SetLastLine("");
      }
    }
  }
  // stop_ is also true when no scan runs, so whether the user stopped this one has to be saved
  // before it is set.
  const bool stopped = stop_;
  stop_ = true;
  scanning_ = false;
  // Taken before the placeholder goes in below, which would make the first line non-empty and look
  // like a find.
  found_ = !lines_.empty() && !lines_.front().empty();
  ending_ = stopped ? Ending::Stopped : Ending::Finished;
  if (lines_.empty() || lines_.front().empty()) {
    ports_.ui().Beep();
    // When no board could be opened lines_ is still empty; this call adds the entry that front()
    // then writes to.
    SetLastLine("");
    lines_.front() = "<No hardware found>";
  }
  if (changed) changed();
}

bool ListenerSearch::CancelClick() {
  if (!stop_) {
    stop_ = true;
    if (changed) changed();
    return false;
  }
  return true;
}
