#pragma once
// Timers that fire on the host loop (the user-interface thread) and the
// wait that blocks in that loop while it goes on serving events and timers.
//
// The program installs the Qt service; tools without an event loop install
// HeadlessTimers, which keeps the timers itself and fires them, on the
// installed Clock, while a WaitDelay passes. Tests install FakeTimers
// (tests/support), which fires them as the fake clock is advanced. Timers
// and waits belong to the host loop's thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Starts a timer that calls `tick` every intervalMs (above 0), or once
  // when singleShot. Returns its id: never 0, never handed out twice.
  virtual int StartTimer(int64_t intervalMs, bool singleShot, std::function<void()> tick) = 0;
  // Stops a timer; an id already stopped or fired is ignored. A timer may
  // be stopped from inside its own tick.
  virtual void StopTimer(int id) = 0;
  // Blocks for ms milliseconds while the host loop serves its events and
  // timers; ms <= 0 serves what is pending and returns.
  virtual void WaitDelay(int64_t ms) = 0;
};

// The current service set's timers; MissingPlatformService when it has none.
TimerService& timers();

// Blocks for ms milliseconds in the host loop (the installed service's wait).
void WaitDelay(int64_t ms);

// A timer as forms have them: a tick handler, an interval and Enabled. It
// counts while enabled with an interval above 0 (an interval of 0 keeps it
// still, as it always has). Starting, enabling or changing the interval of
// a counting timer starts its countdown afresh. A single-shot timer turns
// itself off as it fires. Stopping or destroying the timer inside its own
// tick is safe.
class Timer {
 public:
  using Tick = std::function<void()>;
  explicit Timer(Tick tick = {}, int64_t intervalMs = 0, bool singleShot = false);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void OnTick(Tick tick);
  void SetInterval(int64_t ms);
  int64_t Interval() const { return interval_; }
  void SetSingleShot(bool singleShot);
  bool SingleShot() const { return singleShot_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  void Start();
  void Start(int64_t intervalMs);
  void Stop() { SetEnabled(false); }
  // Enabled with an interval above 0: the tick will come.
  bool Active() const { return id_ != 0; }

 private:
  void Arm();
  void Disarm();
  void Fire();

  std::shared_ptr<const Tick> tick_;
  int64_t interval_ = 0;
  bool singleShot_ = false;
  bool enabled_ = false;
  int id_ = 0;
  TimerService* service_ = nullptr;  // the service the running timer was started on
};

// Timers kept by due time on a millisecond clock that its caller moves:
// the headless service and the test double share it.
class TimerQueue {
 public:
  int Add(int64_t nowMs, int64_t intervalMs, bool singleShot, std::function<void()> tick);
  void Remove(int id);
  // Moves time on to targetMs, firing each timer as it falls due, in the
  // order of their due times (in the order they were started when equal);
  // a repeating timer fires once for every period that passes. moveTo(t)
  // brings the clock to t before a timer due at t fires. A timer found
  // overdue (its time passed while nobody served timers) fires once, at
  // the current time; its next tick stays on its period when that is still
  // ahead, else comes a full interval later. A tick may wait in turn: its
  // own timer does not fire again until it returns.
  void RunUntil(int64_t targetMs, const std::function<int64_t()>& now,
                const std::function<void(int64_t)>& moveTo);

 private:
  struct Entry {
    int64_t due;
    int64_t interval;
    bool singleShot;
    bool firing = false;
    std::shared_ptr<const std::function<void()>> tick;
  };
  std::map<int, Entry> entries_;  // by id, which grows with each start
  int nextId_ = 1;
};

// Without an event loop of its own the headless service fires its timers
// while a wait passes: it yields once through the installed Ui (whose test
// doubles may pump a loop of their own) and then sleeps on the Clock from
// one due time to the next.
class HeadlessTimers : public TimerService {
 public:
  int StartTimer(int64_t intervalMs, bool singleShot, std::function<void()> tick) override;
  void StopTimer(int id) override;
  void WaitDelay(int64_t ms) override;

 private:
  TimerQueue queue_;
};

}  // namespace platform
