#pragma once
// The engine's clock for runs against simulated instruments: real time,
// but a pause the engine makes to pace a real unit (after a send pass,
// between the sections of a command, before a new connection) lasts at
// most kPauseMs, as the simulated unit and bus need no pacing. Its time
// never jumps, so no reply the engine waits for is given up early.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/Clock.h"

namespace testsupport {

class QuickPauseClock : public platform::Clock {
 public:
  static constexpr int64_t kPauseMs = 5;
  int64_t NowMs() const override { return real_.NowMs(); }
  std::chrono::system_clock::time_point WallNow() const override { return real_.WallNow(); }
  void SleepMs(int64_t ms) override { real_.SleepMs(std::min(ms, kPauseMs)); }

 private:
  platform::SystemClock real_;
};

}  // namespace testsupport
