#pragma once
// What the host gives the engine in place of a window on its user-interface
// thread: a queue of tasks run on that thread and repeating timers there.
// The engine fires its events only from tasks and timers of this loop.
// The program's loop is Qt's; tests and tools use SimpleHostLoop. The loop
// must outlive the control it is given to (or be taken back first with
// SetHostLoop(nullptr)).
#include <cstdint>
#include <functional>

namespace gctl {

class HostLoop {
 public:
  virtual ~HostLoop() = default;
  // Queues a task for the host thread; may be called from any thread.
  virtual void Post(std::function<void()> task) = 0;
  // Starts a repeating timer on the host thread; returns its id (> 0), or
  // 0 when no timer could be made. Called on the host thread.
  virtual int StartTimer(int64_t periodMs, std::function<void()> tick) = 0;
  virtual void StopTimer(int id) = 0;
};

}  // namespace gctl
