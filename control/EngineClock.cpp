#include "control/EngineClock.h"

#include <atomic>
#include <chrono>
#include <deque>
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
// Every set of timings ever in force stays alive, unchanged, for the life
// of the process: a reader takes the newest without a lock, and a copy it
// is making is never torn by a writer. Timings are set a handful of times.
std::mutex gTimingsMutex;
std::deque<EngineTimings>& TimingsSets() {
  static std::deque<EngineTimings> sets{EngineTimings{}};
  return sets;
}
std::atomic<const EngineTimings*>& TimingsInForce() {
  static std::atomic<const EngineTimings*> current{&TimingsSets().front()};
  return current;
}

}  // namespace

platform::Clock& EngineClock() { return *gClock.load(); }
void SetEngineClock(platform::Clock* clock) { gClock.store(clock ? clock : &gSteady); }

EngineTimings Timings() { return *TimingsInForce().load(std::memory_order_acquire); }
void SetTimings(const EngineTimings& t) {
  std::lock_guard<std::mutex> g(gTimingsMutex);
  TimingsSets().push_back(t);
  TimingsInForce().store(&TimingsSets().back(), std::memory_order_release);
}

}  // namespace gctl
