#pragma once
// A worker thread of the engine with its own message queue, its own
// supervision tick while enabled, and sockets it watches for its transport.
// Work reaches it only as posted thread messages; its handlers run one at a
// time on the thread. Owners hold it through a shared pointer, so that a
// command's reply target can name it without keeping it alive.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "control/threads/CMutexLock.h"
#include "control/threads/COutputDebug.h"
#include "control/interface/GalvoraTypes.h"

namespace gctl {

struct EngineTimings;

class CThreadBase : public std::enable_shared_from_this<CThreadBase> {
 public:
  CThreadBase();
  virtual ~CThreadBase();
  CThreadBase(const CThreadBase&) = delete;
  CThreadBase& operator=(const CThreadBase&) = delete;

  // Starts the thread; InitInstance runs first on it. False when no thread
  // could be made.
  bool Start();
  // Posts a thread message; false when the thread has ended or never ran.
  bool PostThreadMessage(uint32_t msg, uint32_t wParam = 0, int64_t lParam = 0);
  // Asks the loop to end (the quit message): ExitInstance runs, the thread ends.
  bool PostQuit() { return PostThreadMessage(MSG_QUIT); }
  // Posts a task that runs on the thread between its messages (in order
  // with them); false when the thread has ended or never ran.
  bool PostTask(std::function<void()> task);
  bool HasEnded() const { return ended_.load(); }
  // Waits for the thread to end, at most timeoutMs; true when it has.
  bool WaitForEnd(int64_t timeoutMs);
  // Joins the thread (never from the thread itself).
  void Join();
  bool OnThisThread() const { return std::this_thread::get_id() == threadId_.load(); }

  // Runs the handler of a command-done message on the calling thread, under
  // this thread's lock and with its checks, as if the message had been
  // posted here: a reply reaches its reader without a thread hand-over.
  // False when this kind of thread takes the message only on itself, or
  // when its lock is held now: the caller posts the message then.
  virtual bool HandleCommandDoneHere(uint32_t wParam, int64_t lParam) { return false; }
  // Waits until no handler runs under this thread's lock; after disabling
  // the thread, its owner calls it before it goes away.
  void WaitForHandlers() { CLockScope l(lock_); }

  // The engine's timings for the supervision tick and the thread's lock;
  // the owner gives them before it starts the thread.
  void UseTimings(const EngineTimings& timings);
  // Enables or disables the handlers and the supervision tick.
  void Enabled(bool enable);
  bool IsEnabled() const { return enabled_.load(); }
  // Number of enabled worker threads in the process.
  static size_t EnabledThreadCount();

  // Sockets handled on this thread (call on the thread itself).
  using FdHandler = std::function<void(short revents)>;
  void WatchFd(int fd, short events, FdHandler handler);
  void SetFdEvents(int fd, short events);
  void UnwatchFd(int fd);

  COutputDebug& Trace() { return trace_; }

 protected:
  virtual void InitInstance() {}
  virtual void ExitInstance() {}
  virtual void OnMessage(uint32_t msg, uint32_t wParam, int64_t lParam) {}
  virtual void OnTimer() {}
  // Whether the enabled thread has anything for its tick to do now; a
  // thread with nothing to supervise sleeps until a message arrives.
  virtual bool WantsTick() const { return true; }
  // Milliseconds until the enabled thread has work of its own that falls
  // due at a time (0: now), -1 for none; the loop wakes then and runs
  // OnDue.
  virtual int64_t DueInMs() const { return -1; }
  virtual void OnDue() {}
  void StartTimer();
  void KillTimer();

  COutputDebug trace_;
  CMutexLock lock_;
  std::atomic<bool> enabled_{false};

 private:
  struct Message {
    uint32_t msg;
    uint32_t wParam;
    int64_t lParam;
    std::function<void()> task;  // set for a posted task
  };
  struct Watch {
    int fd;
    short events;
    std::shared_ptr<FdHandler> handler;
  };
  void Run();
  // One round of the thread's loop: how long it may sleep (-1 for a
  // message, else until the next tick; 0 with messages waiting), the wait
  // on its sockets with their handlers, then the messages that came, in
  // order (true when the quit message was among them).
  int NextWait(bool& wasEnabled);
  void PollSockets(std::vector<pollfd>& fds, int timeout);
  bool RunMessages(std::deque<Message>& batch);
  void Wake();
  bool Post(Message m);
  template <class F>
  void Guarded(F&& f);

  std::thread thread_;
  std::atomic<std::thread::id> threadId_{};
  std::atomic<bool> ended_{false};
  std::atomic<bool> started_{false};
  int wakeFd_ = -1;
  std::mutex queueMutex_;
  std::deque<Message> queue_;
  bool accepting_ = true;
  bool asleep_ = false;  // the thread waits (or is about to) with an empty queue
  std::vector<Watch> watches_;  // touched on the thread only
  std::chrono::steady_clock::time_point nextTick_{};
  std::atomic<int64_t> tickMs_;
};

}  // namespace gctl
