/*
 * Hands out the engine's clocks as shared pointers: one owns a steady clock, the other only points
 * at the caller's.
 */
#include "control/interface/EngineClock.h"

#include <chrono>
#include <thread>

namespace gctl {
namespace {

class SteadyClock : public platform::Clock {
 public:
  int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::chrono::system_clock::time_point WallNow() const override { return std::chrono::system_clock::now(); }
  void SleepMs(int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace

std::shared_ptr<platform::Clock> SteadyEngineClock() { return std::make_shared<SteadyClock>(); }

std::shared_ptr<platform::Clock> BorrowedClock(platform::Clock& clock) {
  // Aliasing an empty shared_ptr stores the address without a control block, so dropping the last
  // copy never deletes the caller's clock.
  return std::shared_ptr<platform::Clock>(std::shared_ptr<void>(), &clock);
}

}  // namespace gctl
