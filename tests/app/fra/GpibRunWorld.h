#pragma once
// What runs in GPIB mode against the simulated bus share: a clock whose
// waits pass at once, the engine's clock with quick pauses
// (testsupport::QuickPauseClock), and the bus installed for the test.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "caltables/CaliFunc.h"
#include "caltables/SessionCalibration.h"
#include "control/interface/EngineContext.h"
#include "platform/ServiceSet.h"
#include "platform/Clock.h"
#include "platform/Gpib.h"
#include "run/Validation.h"
#include "sim/SimulatedGpibBus.h"
#include "support/QuickPauseClock.h"

namespace fratest {

// The real clock, except that a wait sleeps for at most its real sleep
// (kRealSleepMs unless the test gives another) and the clock jumps over the
// rest: the program's waits for an instrument to settle and its timers'
// intervals pass at once, while a wait for a reply from the engine's
// threads still gives them real time. A test can jump it on as well. The
// analyser measures on the same time.
class JumpClock : public platform::Clock {
 public:
  static constexpr int64_t kRealSleepMs = 20;
  explicit JumpClock(int64_t realSleepMs = kRealSleepMs) : realSleepMs_(realSleepMs) {}
  int64_t NowMs() const override { return real_.NowMs() + jump_.load(); }
  std::chrono::system_clock::time_point WallNow() const override {
    return real_.WallNow() + std::chrono::milliseconds(jump_.load());
  }
  void SleepMs(int64_t ms) override {
    const int64_t real = std::min(ms, realSleepMs_);
    real_.SleepMs(real);
    if (ms > real) jump_ += ms - real;
  }
  void Jump(int64_t ms) { jump_ += ms; }

 private:
  int64_t realSleepMs_;
  platform::SystemClock real_;
  std::atomic<int64_t> jump_{0};
};

// The clock and the bus outlive the engine, whose threads still hold
// descriptors on the bus until the engine goes.
struct BusWorld {
  JumpClock clock;
  platform::Clock* previousClock = &platform::clock();
  std::shared_ptr<gsim::SimulatedGpibBus> bus = std::make_shared<gsim::SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus scopedBus{bus};
  explicit BusWorld(int64_t realSleepMs = JumpClock::kRealSleepMs) : clock(realSleepMs) {
    platform::CurrentServices().clock = &clock;
  }
  ~BusWorld() { platform::CurrentServices().clock = previousClock; }
};

// A GPIB-mode run on the simulated bus: no pause between the sections of
// a command, generic replies awaited half a second, no board opened yet,
// and every main channel's calibration table at its defaults.
// `context` is the engine's, before it has made any instrument.
inline void PrepareGpibRun(gctl::EngineContext& context) {
  context.timings.gpibSectionPauseMs = 0;
  context.timings.genericReplyTimeoutMs = 500;
  for (auto& row : CalDataMainChannel()) row.fill(MakeDefaultCalDataMainChannel());
}

}  // namespace fratest
