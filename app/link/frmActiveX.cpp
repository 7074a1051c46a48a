/*
 * Runs the engine host on the Qt event loop. QtHostLoop turns posted tasks into queued calls and
 * engine timers into QTimers. frmActiveX loads the host on that loop, then connects the channel
 * model and the handlers to its events and installs it in the link. RegisterEngineHost offers this
 * to the window registry as two calls, one that loads the host and one that stops its heartbeat.
 */
#include "frmActiveX.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include "link/EngineHostCalls.h"
#include "link/LinkContext.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "platform/ProgramEnd.h"

void QtHostLoop::Post(std::function<void()> task) {
  // Safe from any thread: the task is queued to this object's thread.
  QMetaObject::invokeMethod(this, [t = std::move(task)]() { t(); }, Qt::QueuedConnection);
}

int QtHostLoop::StartTimer(int64_t periodMs, std::function<void()> tick) {
  // The timer is a child of this object, so one that is never stopped still goes with the loop.
  // Unlike Post, this has to run on the object's own thread, as Qt timers can't be started from
  // another.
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
  // A tick may stop its own timer. Deleting it at once would destroy the function still being run,
  // so deletion waits for the event loop.
  it->second->deleteLater();
  timers_.erase(it);
}

frmActiveX::frmActiveX(const LinkContext& link, QObject* parent)
    : QObject(parent), loop_(new QtHostLoop(this)), tmrHeartbeat_(new QTimer(this)), link_(link) {
  setObjectName("frmActiveX");
  tmrHeartbeat_->setInterval(250);
  connect(tmrHeartbeat_, &QTimer::timeout, this, [this] { tmrHeartbeat_Timer(); });
}

frmActiveX::~frmActiveX() {
  const platform::InDestructor inDestructor;
  // The handlers were built on *channelModel_, so they go first, and both go while host_ still
  // exists.
  handlers_.reset();
  channelModel_.reset();
  // Each link is cleared only if it still points at this host, so a host installed later stays in
  // place.
  if (commandEngine(link_.commands) == &host_) SetCommandEngine(link_.commands, nullptr);
  if (link_.engine.Installed() == &host_) link_.engine.Install(nullptr);
}

void frmActiveX::Load() {
  host_.Load(*loop_);
  Subscribe();
}

void frmActiveX::Subscribe() {
  const LinkContext& link = link_;
  channelModel_ = std::make_unique<ChannelModelEvents>(host_.Events(), link);
  handlers_ = std::make_unique<HostEventHandlers>(
      host_.Events(), *channelModel_, link, [this](std::function<void()> task) { loop_->Post(std::move(task)); },
      [this](bool on) { Heartbeat(on); });
  SetCommandEngine(link.commands, &host_);
  host_.Events().WatchCommands(&link.commands);
  link.engine.Install(&host_);
}

namespace {
QLabel* ActivityPicture() {
  QWidget* frame = platform::FrameWindow();
  return frame ? frame->findChild<QLabel*>("imgActiveX") : nullptr;
}
}  // namespace

void frmActiveX::Heartbeat(bool on) {
  if (on) {
    tmrHeartbeat_->start();
    return;
  }
  tmrHeartbeat_->stop();
  if (QLabel* img = ActivityPicture()) img->clear();
}

void frmActiveX::tmrHeartbeat_Timer() {
  QLabel* img = ActivityPicture();
  if (!img) return;
  // bounded(4) gives 0 to 3, so the name is one of imgIcon0 to imgIcon3.
  const std::string name = "imgIcon" + std::to_string(QRandomGenerator::global()->bounded(4));
  img->setPixmap(platform::ProgramPicture(name).pixmap(img->size().isEmpty() ? QSize(21, 21) : img->size()));
}

void RegisterEngineHost(app::WindowRegistry& registry, const LinkContext& link) {
  // The one host, made on first load; it goes with the frame window.
  auto host = std::make_shared<QPointer<frmActiveX>>();
  registry.RegisterCall(enginehost::kLoadEngineHost, [host, link]() -> ActiveXHost* {
    // Both registered calls share this QPointer. It turns null when the frame deletes the object,
    // so a later load makes a new one instead of using a dead pointer.
    if (!*host) *host = new frmActiveX(link, platform::FrameWindow());
    (*host)->Load();
    return &(*host)->Host();
  });
  registry.RegisterCall(enginehost::kStopEngineHeartbeat, [host] {
    if (*host) (*host)->tmrHeartbeat()->stop();
  });
}
