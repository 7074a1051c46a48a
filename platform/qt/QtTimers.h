#pragma once
// The program's timer service over Qt: timers on the user-interface
// thread's event loop, and waits that block in that loop. On a time scale
// other than 1 (the program on a ScaledClock) every interval and wait is
// that many times as short.
#include <QObject>
#include <map>
#include <memory>

#include "platform/Timer.h"

namespace platform {

class QtTimerService : public QObject, public TimerService {
 public:
  explicit QtTimerService(double timeScale = 1);
  ~QtTimerService() override;
  int StartTimer(int64_t intervalMs, bool singleShot, std::function<void()> tick) override;
  void StopTimer(int id) override;
  // Runs a local event loop until ms milliseconds have passed. Should the
  // loop be refused (the application is quitting) the rest of the time is
  // slept, so a wait never turns into a busy loop.
  void WaitDelay(int64_t ms) override;

 protected:
  void timerEvent(QTimerEvent* e) override;

 private:
  struct Entry {
    int qtId;
    bool singleShot;
    std::shared_ptr<const std::function<void()>> tick;
  };
  std::map<int, Entry> entries_;  // by our id, which is never reused
  std::map<int, int> byQtId_;     // Qt's timer id (reused by Qt) to ours
  int nextId_ = 1;
  double timeScale_;
};

}  // namespace platform
