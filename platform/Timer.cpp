// Timers on the host loop: the RAII timer, the due-time queue and the
// headless service.
#include "Timer.h"

#include "Clock.h"
#include "CurrentUi.h"
#include "ProgramEnd.h"
#include "ServiceSet.h"
#include "Ui.h"

namespace platform {
int HeadlessTimers::StartTimer(int64_t intervalMs, bool singleShot, std::function<void()> tick) {
  return queue_.Add(clock().NowMs(), intervalMs, singleShot, std::move(tick));
}

void HeadlessTimers::StopTimer(int id) { queue_.Remove(id); }

void HeadlessTimers::WaitDelay(int64_t ms) {
  // A command caught here when the program is ending gives up.
  GiveUpIfProgramEnding();
  const int64_t target = clock().NowMs() + (ms > 0 ? ms : 0);
  ui().DoEvents();
  queue_.RunUntil(
      target, [] { return clock().NowMs(); },
      [](int64_t t) {
        const int64_t now = clock().NowMs();
        if (t > now) clock().SleepMs(t - now);
      });
  GiveUpIfProgramEnding();
}

TimerService& timers() { return InstalledService(&Services::timers, "platform::TimerService"); }

void WaitDelay(int64_t ms) { timers().WaitDelay(ms); }

// ---- Timer ------------------------------------------------------------------

Timer::Timer(Tick tick, int64_t intervalMs, bool singleShot)
    : tick_(std::make_shared<const Tick>(std::move(tick))), interval_(intervalMs), singleShot_(singleShot) {}

Timer::~Timer() {
  const platform::InDestructor inDestructor;
  Disarm();
}

void Timer::OnTick(Tick tick) { tick_ = std::make_shared<const Tick>(std::move(tick)); }

void Timer::SetInterval(int64_t ms) {
  interval_ = ms;
  if (enabled_) Arm();
}

void Timer::SetSingleShot(bool singleShot) {
  if (singleShot_ == singleShot) return;
  singleShot_ = singleShot;
  if (enabled_) Arm();
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_)
    Arm();
  else
    Disarm();
}

void Timer::Start() {
  enabled_ = true;
  Arm();
}

void Timer::Start(int64_t intervalMs) {
  interval_ = intervalMs;
  Start();
}

void Timer::Arm() {
  Disarm();
  if (!enabled_ || interval_ <= 0) return;
  service_ = &timers();
  id_ = service_->StartTimer(interval_, singleShot_, [this] { Fire(); });
}

void Timer::Disarm() {
  if (id_ != 0) service_->StopTimer(id_);
  id_ = 0;
  service_ = nullptr;
}

void Timer::Fire() {
  // The handler is held for the length of the tick: it may replace itself,
  // stop this timer or destroy it, and nothing here touches the timer after
  // the handler has run.
  std::shared_ptr<const Tick> tick = tick_;
  if (singleShot_) {
    // The service has already let the single-shot timer go.
    enabled_ = false;
    id_ = 0;
    service_ = nullptr;
  }
  // Once the program is ending its timers tick no more: the end alone
  // decides what is still done.
  if (ProgramIsEnding()) return;
  if (*tick) (*tick)();
}

// ---- TimerQueue ---------------------------------------------------------------

namespace {

// A tick is handed on as an event is: a command in it that gave up
// because the program is ending is no news.
void HandOn(const std::function<void()>& tick) {
  HandingOnEvent handing;
  try {
    if (tick) tick();
  } catch (const ProgramEnding&) {
    TraceToCurrentSet("A timer's tick gave up: the program is ending");
  }
}

}  // namespace

int TimerQueue::Add(int64_t nowMs, int64_t intervalMs, bool singleShot, std::function<void()> tick) {
  const int id = nextId_++;
  entries_.emplace(id, Entry{nowMs + intervalMs, intervalMs, singleShot, false,
                             std::make_shared<const std::function<void()>>(std::move(tick))});
  return id;
}

void TimerQueue::Remove(int id) { entries_.erase(id); }

void TimerQueue::RunUntil(int64_t targetMs, const std::function<int64_t()>& now,
                          const std::function<void(int64_t)>& moveTo) {
  for (;;) {
    auto next = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (!it->second.firing && (next == entries_.end() || it->second.due < next->second.due)) next = it;
    if (next == entries_.end() || next->second.due > targetMs) break;

    if (next->second.due > now()) moveTo(next->second.due);
    const int64_t firedAt = now();
    const int id = next->first;
    std::shared_ptr<const std::function<void()>> tick = next->second.tick;
    if (next->second.singleShot) {
      entries_.erase(next);
      HandOn(*tick);
      continue;
    }
    Entry& e = next->second;
    e.due += e.interval;
    if (e.due <= firedAt) e.due = firedAt + e.interval;
    e.firing = true;
    // The entry may be gone when the tick returns (stopped inside it); a
    // tick that throws leaves its timer able to fire again.
    struct Release {
      TimerQueue& q;
      int id;
      ~Release() {
        const platform::InDestructor inDestructor;
        auto it = q.entries_.find(id);
        if (it != q.entries_.end()) it->second.firing = false;
      }
    } release{*this, id};
    HandOn(*tick);
  }
  if (now() < targetMs) moveTo(targetMs);
}

}  // namespace platform
