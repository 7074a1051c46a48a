#pragma once
// Timer service double driven by a FakeClock: advancing the clock (or a
// WaitDelay, which advances it) fires every timer that falls due on the
// way, in time order, so timer chains run in a test in no real time.
// Installs itself in the current service set for its lifetime; make it
// before the timers it serves and the clock before it.
#include "platform/CurrentUi.h"
#include "platform/ProgramEnd.h"
#include "platform/ServiceSet.h"
#include "platform/Timer.h"
#include "platform/Ui.h"
#include "support/FakeClock.h"

namespace testsupport {

class FakeTimers : public platform::TimerService {
 public:
  explicit FakeTimers(FakeClock& clock)
      : clock_(clock), set_(platform::CurrentServices()), prev_(set_.timers) {
    clock_.SetAdvanceHandler([this](int64_t ms) { Run(clock_.NowMs() + ms); });
    set_.timers = this;
  }
  ~FakeTimers() override {
    set_.timers = prev_;
    clock_.SetAdvanceHandler(nullptr);
  }
  FakeTimers(const FakeTimers&) = delete;
  FakeTimers& operator=(const FakeTimers&) = delete;

  int StartTimer(int64_t intervalMs, bool singleShot, std::function<void()> tick) override {
    return queue_.Add(clock_.NowMs(), intervalMs, singleShot, std::move(tick));
  }
  void StopTimer(int id) override { queue_.Remove(id); }
  // Yields once through the installed Ui, as the real wait serves events,
  // then advances the clock by ms. A command caught in it when the program
  // is ending gives up, as in the real wait.
  void WaitDelay(int64_t ms) override {
    platform::GiveUpIfProgramEnding();
    ++waits;
    platform::ui().DoEvents();
    Run(clock_.NowMs() + (ms > 0 ? ms : 0));
    platform::GiveUpIfProgramEnding();
  }

  int waits = 0;

 private:
  void Run(int64_t target) {
    queue_.RunUntil(
        target, [this] { return clock_.NowMs(); }, [this](int64_t t) { clock_.MoveTo(t); });
  }

  FakeClock& clock_;
  platform::Services& set_;  // the set it is installed in
  platform::TimerService* prev_;
  platform::TimerQueue queue_;
};

}  // namespace testsupport
