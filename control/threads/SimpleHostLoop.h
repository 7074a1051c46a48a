#pragma once
// A host loop that its own thread pumps: tests, the benchmark and tools
// call RunFor / RunUntil on the thread that plays the host.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "control/interface/HostLoop.h"

namespace gctl {

class SimpleHostLoop : public HostLoop {
 public:
  void Post(std::function<void()> task) override;
  int StartTimer(int64_t periodMs, std::function<void()> tick) override;
  void StopTimer(int id) override;

  // Runs tasks and due timers for ms milliseconds of real time.
  void RunFor(int64_t ms);
  // Runs until pred() is true (checked after every task) or timeoutMs pass;
  // returns pred()'s last value.
  bool RunUntil(const std::function<bool()>& pred, int64_t timeoutMs);
  // Runs what is queued now and the timers that are due, without waiting.
  void RunPending();
  int TimerCount() const;
  int64_t TimerPeriod(int id) const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    int64_t periodMs;
    Clock::time_point due;
    std::function<void()> tick;
  };
  // Runs one task or timer if any is ready before `until`; false when none.
  bool RunOne(Clock::time_point until);

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::map<int, Timer> timers_;
  int nextId_ = 1;
};

}  // namespace gctl
