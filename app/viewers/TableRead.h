#pragma once
// What every page read of a results table shows while it runs: the
// hourglass, the status text, the status-bar progress, and a yield to the
// message loop at its start and its end.
#include <string>

#include "platform/CurrentUi.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "shared/Diagnostics.h"

namespace viewers {

class TableReadScope {
 public:
  // An empty status text leaves the status bar's text alone.
  TableReadScope(platform::Ui& ui, const std::string& status) : ui_(ui), status_(!status.empty()) {
    if (status_) ui_.SetStatusText(status);
    ui_.DoEvents();
  }
  ~TableReadScope() {
    const platform::InDestructor inDestructor;
    if (status_) {
      ui_.SetStatusText("");
      float none = 0;
      SetProgressMeter(ui_, none);
    }
    // The program's end may begin in this yield: the page read ends, and
    // the command gives up at its next wait.
    platform::WaitWithoutGivingUp([this] { ui_.DoEvents(); });
  }
  TableReadScope(const TableReadScope&) = delete;
  TableReadScope& operator=(const TableReadScope&) = delete;

 private:
  platform::BusyCursor busy_;
  platform::Ui& ui_;
  bool status_;
};

// The page's fill as a percentage of its rows, passed on only when the
// whole percentage changes.
class TableProgress {
 public:
  TableProgress(platform::Ui& ui, int span) : ui_(ui), span_(span > 0 ? span : 1) {}
  void Rows(int rows) {
    const int percent = static_cast<int>(static_cast<long long>(rows) * 100 / span_);
    if (percent == shown_) return;
    shown_ = percent;
    float p = static_cast<float>(percent);
    SetProgressMeter(ui_, p);
  }

 private:
  platform::Ui& ui_;
  int span_;
  int shown_ = -1;
};

// True for the length of a page read, so a second one cannot start.
class ReadingFlag {
 public:
  explicit ReadingFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~ReadingFlag() {
    const platform::InDestructor inDestructor;
    flag_ = false;
  }
  ReadingFlag(const ReadingFlag&) = delete;
  ReadingFlag& operator=(const ReadingFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace viewers
