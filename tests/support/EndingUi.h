#pragma once
// A scripted user who ends the program in the middle of a command: the
// yield given as `endAt` (counted from 1) hands on the close that lets the
// program end, as File > Exit or the close button answered Yes would,
// and from then on every wait gives up, as the real ones do.
#include <functional>

#include "platform/ProgramEnd.h"
#include "support/ScriptedUi.h"

namespace testsupport {

class EndingUi : public ScriptedUi {
 public:
  explicit EndingUi(int endAt = 0) : endAt_(endAt) {}
  // The next yield hands on the close.
  void EndAtNextYield() { endAt_ = doEventsCalls + 1; }
  // Called as the end begins.
  std::function<void()> onEnd;
  void DoEvents() override {
    platform::GiveUpIfProgramEnding();
    ++doEventsCalls;
    if (doEventsCalls == endAt_) {
      platform::BeginProgramEnd(true);
      if (onEnd) onEnd();
    }
    platform::GiveUpIfProgramEnding();
  }

 private:
  int endAt_;
};

// A service set of its own for each end a test tries: the end is never
// undone in a set, so each case begins with one that is not ending.
class FreshServiceSet {
 public:
  FreshServiceSet() : scope_((set_.InstallFrom(platform::CurrentServices()), set_)) {}

 private:
  platform::Services set_;
  platform::CurrentServicesScope scope_;
};

}  // namespace testsupport
