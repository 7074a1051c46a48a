#pragma once
// The hidden host of the instrument engine: a non-visual object on the
// user-interface thread whose Qt event loop is the engine's host loop
// (tasks posted from the engine's threads and its timers run here, so
// every engine event arrives on this thread).
#include <QObject>
#include <map>
#include <memory>

#include "control/interface/HostLoop.h"
#include "link/ActiveXHost.h"
#include "link/ChannelModelEvents.h"
#include "link/HostEventHandlers.h"

class QTimer;

class QtHostLoop : public QObject, public gctl::HostLoop {
  Q_OBJECT
 public:
  explicit QtHostLoop(QObject* parent = nullptr) : QObject(parent) {}
  void Post(std::function<void()> task) override;
  int StartTimer(int64_t periodMs, std::function<void()> tick) override;
  void StopTimer(int id) override;

 private:
  std::map<int, QTimer*> timers_;
  int nextId_ = 1;
};

class frmActiveX : public QObject {
  Q_OBJECT
 public:
  // `link`: what the engine host works with (its command path, where it
  // is installed, what its events act on).
  explicit frmActiveX(const LinkContext& link, QObject* parent = nullptr);
  ~frmActiveX() override;
  // Creates the engine control and subscribes the channel model and the
  // host's handlers to its events; throws platform::AppError when the
  // control can't be created.
  void Load();
  // Subscribes the channel model and the handlers to the host's events
  // (Load does it; tests that attach a control of their own call it).
  void Subscribe();
  ActiveXHost& Host() { return host_; }
  QtHostLoop& Loop() { return *loop_; }
  QTimer* tmrHeartbeat() const { return tmrHeartbeat_; }
  gctl::IGalvoraCtrl* ControlDLL() const { return host_.ControlDLL(); }

 private:
  // The engine activity picture: one of four pictures at random every
  // 250 ms while the engine runs experiments; no picture otherwise.
  void tmrHeartbeat_Timer();
  void Heartbeat(bool on);

  QtHostLoop* loop_;
  QTimer* tmrHeartbeat_;
  LinkContext link_;
  ActiveXHost host_;
  std::unique_ptr<ChannelModelEvents> channelModel_;
  std::unique_ptr<HostEventHandlers> handlers_;
};

namespace app {
class WindowRegistry;
}
// Offers the main window the engine's host (link/EngineHostCalls.h).
void RegisterEngineHost(app::WindowRegistry& registry, const LinkContext& link);
