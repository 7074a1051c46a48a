#include "frmActiveX.h"

#include <QPointer>
#include <QTimer>

void QtHostLoop::Post(std::function<void()> task) {
  // Safe from any thread: the task is queued to this object's thread.
  QMetaObject::invokeMethod(this, [t = std::move(task)]() { t(); }, Qt::QueuedConnection);
}

int QtHostLoop::StartTimer(int64_t periodMs, std::function<void()> tick) {
  auto* timer = new QTimer(this);
  timer->setInterval(static_cast<int>(periodMs));
  connect(timer, &QTimer::timeout, this, [t = std::move(tick)]() { t(); });
  timer->start();
  int id = nextId_++;
  timers_[id] = timer;
  return id;
}

void QtHostLoop::StopTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

frmActiveX::frmActiveX(QObject* parent) : QObject(parent), loop_(new QtHostLoop(this)) {
  setObjectName("frmActiveX");
}

frmActiveX::~frmActiveX() {
  if (commandEngine() == &host_) SetCommandEngine(nullptr);
}

void frmActiveX::Load() {
  host_.Load(*loop_);
  channelModel_ = std::make_unique<ChannelModelEvents>(host_.Events());
  SetCommandEngine(&host_);
}
