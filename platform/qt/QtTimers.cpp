#include "QtTimers.h"

#include "platform/Clock.h"
#include "platform/ProgramEnd.h"
#include "WindowLife.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <stdexcept>
#include <chrono>
#include <thread>

namespace platform {

QtTimerService::QtTimerService(double timeScale) : timeScale_(timeScale > 0 ? timeScale : 1) {}

QtTimerService::~QtTimerService() {
  const platform::InDestructor inDestructor;
  for (const auto& [qtId, id] : byQtId_) killTimer(qtId);
}

int QtTimerService::StartTimer(int64_t intervalMs, bool singleShot, std::function<void()> tick) {
  const int qtId = startTimer(std::chrono::milliseconds(RealMs(intervalMs, timeScale_)), Qt::PreciseTimer);
  if (qtId == 0) throw std::runtime_error("A timer could not be started");
  const int id = nextId_++;
  entries_.emplace(id, Entry{qtId, singleShot, std::make_shared<const std::function<void()>>(std::move(tick))});
  byQtId_[qtId] = id;
  return id;
}

void QtTimerService::StopTimer(int id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  killTimer(it->second.qtId);
  byQtId_.erase(it->second.qtId);
  entries_.erase(it);
}

void QtTimerService::timerEvent(QTimerEvent* e) {
  auto q = byQtId_.find(e->timerId());
  if (q == byQtId_.end()) return;
  auto it = entries_.find(q->second);
  // The handler is held for the length of the tick, which may stop its own
  // timer or start others.
  std::shared_ptr<const std::function<void()>> tick = it->second.tick;
  if (it->second.singleShot) StopTimer(it->first);
  if (*tick) (*tick)();
}

void QtTimerService::WaitDelay(int64_t ms) {
  ms = RealMs(ms, timeScale_);
  const bool hostThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
  if (!hostThread) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  // A command caught here when the program is ending gives up, before the
  // wait and once the events it handed on have ended the program.
  GiveUpIfProgramEnding();
  // With the event loop lost the wait hands nothing on: it waits alone.
  if (EventLoopLost()) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  // While the program ends, no click or key reaches a window.
  const auto handed = ProgramIsEnding() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
  // What the user closes meanwhile is deleted after the wait.
  NestedWait waiting;
  if (ms <= 0) {
    QCoreApplication::processEvents(handed);
    GiveUpIfProgramEnding();
    return;
  }
  QDeadlineTimer deadline(std::chrono::milliseconds(ms), Qt::PreciseTimer);
  QEventLoop loop;
  QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec(handed);
  GiveUpIfProgramEnding();
  // A loop started while the application quits returns at once.
  const qint64 left = deadline.remainingTime();
  if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

}  // namespace platform
