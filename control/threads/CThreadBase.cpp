#include "control/threads/CThreadBase.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "control/threads/CMutexLock.h"
#include "control/interface/EngineClock.h"

namespace gctl {
namespace {

// The enabled list's lock waits on a condition variable with a time-out
// (CMutexLock), never a timed mutex: the thread checker follows condition
// waits but not a timed mutex's clock-based lock, which it took for an
// unlock of a mutex nobody held.
CMutexLock gEnabledLock;
std::set<const CThreadBase*>& EnabledList() {
  static std::set<const CThreadBase*> s;
  return s;
}

// Holds the enabled list's lock for a scope. A wait beyond the engine's lock
// time-out is traced, and the list is still updated: a thread left in it
// after its end would be counted as ticking.
class EnabledListScope {
 public:
  EnabledListScope(const COutputDebug* trace, const char* failedText) {
    if (SUCCEEDED(gEnabledLock.Lock())) return;
    if (trace) trace->Output(failedText, 2);
    // Each further attempt blocks for the lock time-out again.
    while (FAILED(gEnabledLock.Lock())) {
    }
  }
  ~EnabledListScope() { gEnabledLock.Unlock(); }
  EnabledListScope(const EnabledListScope&) = delete;
  EnabledListScope& operator=(const EnabledListScope&) = delete;
};

}  // namespace

CThreadBase::CThreadBase() : tickMs_(EngineTimings{}.tickMs) {
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  Enabled(false);
}

void CThreadBase::UseTimings(const EngineTimings& timings) {
  tickMs_.store(timings.tickMs, std::memory_order_relaxed);
  lock_.SetTimeout(timings.lockTimeoutMs);
}

CThreadBase::~CThreadBase() {
  Enabled(false);
  if (thread_.joinable()) {
    if (OnThisThread()) {
      thread_.detach();  // never joins itself; the loop has already ended
    } else {
      PostQuit();
      thread_.join();
    }
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool CThreadBase::Start() {
  if (started_.exchange(true) || wakeFd_ < 0) return false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    // No thread to run the queue: the owner hears the start failed.
    trace_.Output("CThreadBase::Start() - thread not created\n", 1);
    ended_ = true;
    return false;
  }
  return true;
}

void CThreadBase::Wake() {
  uint64_t one = 1;
  ssize_t r = ::write(wakeFd_, &one, sizeof one);
  (void)r;
}

bool CThreadBase::Post(Message m) {
  bool wake;
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    if (!accepting_ || !started_.load()) return false;
    queue_.push_back(std::move(m));
    // Only a thread asleep in its wait needs the wake-up (a system call);
    // a running one finds the message when it next looks at its queue.
    wake = asleep_;
    asleep_ = false;
  }
  if (wake) Wake();
  return true;
}

bool CThreadBase::PostThreadMessage(uint32_t msg, uint32_t wParam, int64_t lParam) {
  return Post(Message{msg, wParam, lParam, {}});
}

bool CThreadBase::PostTask(std::function<void()> task) {
  if (!task) return false;
  return Post(Message{0, 0, 0, std::move(task)});
}

bool CThreadBase::WaitForEnd(int64_t timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ended_.load()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void CThreadBase::Join() {
  if (thread_.joinable() && !OnThisThread()) thread_.join();
}

size_t CThreadBase::EnabledThreadCount() {
  EnabledListScope g(nullptr, nullptr);
  return EnabledList().size();
}

void CThreadBase::Enabled(bool enable) {
  trace_.Output("CThreadBase::Enabled()\n", 3);
  enabled_ = enable;
  if (enable) StartTimer();
  else KillTimer();
  trace_.Output("CThreadBase::Enabled() exit \n", 3);
}

void CThreadBase::StartTimer() {
  {
    EnabledListScope g(&trace_, "CThreadBase::StartTimer() - Failed to Lock\n");
    EnabledList().insert(this);
  }
  // The tick restarts from now; the loop picks the new deadline up.
  Wake();
}

void CThreadBase::KillTimer() {
  EnabledListScope g(&trace_, "CThreadBase::KillTimer() - Failed to Lock\n");
  EnabledList().erase(this);
}

void CThreadBase::WatchFd(int fd, short events, FdHandler handler) {
  UnwatchFd(fd);
  watches_.push_back(Watch{fd, events, std::make_shared<FdHandler>(std::move(handler))});
}

void CThreadBase::SetFdEvents(int fd, short events) {
  for (auto& w : watches_)
    if (w.fd == fd) w.events = events;
}

void CThreadBase::UnwatchFd(int fd) {
  watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [fd](const Watch& w) { return w.fd == fd; }),
                 watches_.end());
}

template <class F>
void CThreadBase::Guarded(F&& f) {
  // An exception escaping a handler must not end the thread (or the process):
  // the work of that message is lost and traced, the thread goes on.
  try {
    f();
  } catch (const std::exception& e) {
    trace_.Printf(1, "CThreadBase::Run() - exception caught: %s\n", e.what());
  } catch (...) {
    trace_.Output("CThreadBase::Run() - exception caught\n", 1);
  }
}

int CThreadBase::NextWait(bool& wasEnabled) {
  using SC = std::chrono::steady_clock;
  const bool en = enabled_.load();
  const auto now = SC::now();
  if (en && !wasEnabled) nextTick_ = now + std::chrono::milliseconds(tickMs_.load(std::memory_order_relaxed));
  wasEnabled = en;
  int timeout = -1;
  if (en && WantsTick()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick_ - now).count();
    timeout = left < 0 ? 0 : static_cast<int>(left + 1);
  }
  if (en) {
    const int64_t due = DueInMs();
    if (due >= 0 && (timeout < 0 || due < timeout)) timeout = static_cast<int>(std::min<int64_t>(due, INT32_MAX));
  }
  // Messages already waiting: look at the sockets without sleeping.
  // Otherwise say so before sleeping, so that the next post wakes us.
  std::lock_guard<std::mutex> g(queueMutex_);
  if (!queue_.empty()) timeout = 0;
  else if (timeout != 0) asleep_ = true;
  return timeout;
}

void CThreadBase::PollSockets(std::vector<pollfd>& fds, int timeout) {
  fds.clear();
  fds.push_back(pollfd{wakeFd_, POLLIN, 0});
  for (const auto& w : watches_) fds.push_back(pollfd{w.fd, w.events, 0});
  int n = ::poll(fds.data(), fds.size(), timeout);
  if (timeout != 0) {
    std::lock_guard<std::mutex> g(queueMutex_);
    asleep_ = false;
  }
  if (n <= 0) return;
  if (fds[0].revents & POLLIN) {
    uint64_t v;
    ssize_t r = ::read(wakeFd_, &v, sizeof v);
    (void)r;
  }
  for (size_t i = 1; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    // The handler may drop or replace watches: look it up afresh.
    std::shared_ptr<FdHandler> h;
    for (const auto& w : watches_)
      if (w.fd == fds[i].fd) h = w.handler;
    if (h) Guarded([&] { (*h)(fds[i].revents); });
  }
}

bool CThreadBase::RunMessages(std::deque<Message>& batch) {
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    batch.swap(queue_);
  }
  while (!batch.empty()) {
    Message m = std::move(batch.front());
    batch.pop_front();
    if (m.task) {
      Guarded([&] { m.task(); });
      continue;
    }
    if (m.msg == MSG_QUIT) return true;
    if (m.msg == MSG_TICK) Guarded([&] { OnTimer(); });
    else Guarded([&] { OnMessage(m.msg, m.wParam, m.lParam); });
  }
  return false;
}

void CThreadBase::Run() {
  using SC = std::chrono::steady_clock;
  threadId_ = std::this_thread::get_id();
  Guarded([&] { InitInstance(); });
  bool wasEnabled = false;
  bool quit = false;
  std::vector<pollfd> fds;
  std::deque<Message> batch;
  while (!quit) {
    PollSockets(fds, NextWait(wasEnabled));
    quit = RunMessages(batch);
    if (!quit && enabled_.load() && DueInMs() == 0) Guarded([&] { OnDue(); });
    if (!quit && enabled_.load() && SC::now() >= nextTick_ && WantsTick()) {
      nextTick_ = SC::now() + std::chrono::milliseconds(tickMs_.load(std::memory_order_relaxed));
      Guarded([&] { OnTimer(); });
    }
  }
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    accepting_ = false;
    queue_.clear();
  }
  Guarded([&] { ExitInstance(); });
  watches_.clear();
  ended_ = true;
}

}  // namespace gctl
