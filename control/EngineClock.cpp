#include "control/EngineClock.h"

#include <atomic>
#include <chrono>
#include <mutex>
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

SteadyClock gSteady;
std::atomic<platform::Clock*> gClock{&gSteady};
std::mutex gTimingsMutex;
EngineTimings gTimings;

}  // namespace

platform::Clock& EngineClock() { return *gClock.load(); }
void SetEngineClock(platform::Clock* clock) { gClock.store(clock ? clock : &gSteady); }

EngineTimings Timings() {
  std::lock_guard<std::mutex> g(gTimingsMutex);
  return gTimings;
}
void SetTimings(const EngineTimings& t) {
  std::lock_guard<std::mutex> g(gTimingsMutex);
  gTimings = t;
}

}  // namespace gctl
