/*
 * Keeps posted tasks and periodic timers under one mutex and runs them on the thread that pumps
 * the loop. RunOne picks one piece of work under the lock and calls it after letting go, so a task
 * or tick may post, start or stop timers itself. Posting or starting a timer wakes a sleeping
 * pump. The Run methods repeat RunOne against a deadline.
 */
#include "control/threads/SimpleHostLoop.h"

namespace gctl {

void SimpleHostLoop::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> g(m_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
}

int SimpleHostLoop::StartTimer(int64_t periodMs, std::function<void()> tick) {
  if (periodMs <= 0 || !tick) return 0;
  std::lock_guard<std::mutex> g(m_);
  int id = nextId_++;
  timers_[id] = Timer{periodMs, Clock::now() + std::chrono::milliseconds(periodMs), std::move(tick)};
  cv_.notify_all();
  return id;
}

void SimpleHostLoop::StopTimer(int id) {
  std::lock_guard<std::mutex> g(m_);
  timers_.erase(id);
}

int SimpleHostLoop::TimerCount() const {
  std::lock_guard<std::mutex> g(m_);
  return static_cast<int>(timers_.size());
}

int64_t SimpleHostLoop::TimerPeriod(int id) const {
  std::lock_guard<std::mutex> g(m_);
  auto it = timers_.find(id);
  return it == timers_.end() ? 0 : it->second.periodMs;
}

bool SimpleHostLoop::RunOne(Clock::time_point until) {
  std::function<void()> work;
  {
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      auto now = Clock::now();
      // Tasks and due timers are looked at before the deadline, so RunPending, whose deadline is
      // already now, still gets its work done.
      if (!tasks_.empty()) {
        work = std::move(tasks_.front());
        tasks_.pop_front();
        break;
      }
      Clock::time_point next = until;
      bool timerFound = false;
      for (auto& [id, t] : timers_) {
        if (t.due <= now) {
          // The next tick counts from now: a 100 ms timer served 250 ms late runs once, then 100
          // ms later, without a burst.
          t.due = now + std::chrono::milliseconds(t.periodMs);
          work = t.tick;  // copy: the tick may stop its own timer
          timerFound = true;
          break;
        }
        if (t.due < next) next = t.due;
      }
      if (timerFound) break;
      if (now >= until) return false;
      cv_.wait_until(l, next);
    }
  }
  work();
  return true;
}

void SimpleHostLoop::RunFor(int64_t ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (RunOne(until)) {
  }
}

bool SimpleHostLoop::RunUntil(const std::function<bool()>& pred, int64_t timeoutMs) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (pred()) return true;
  while (RunOne(until)) {
    if (pred()) return true;
  }
  return pred();
}

void SimpleHostLoop::RunPending() { while (RunOne(Clock::now())) {} }

}  // namespace gctl
