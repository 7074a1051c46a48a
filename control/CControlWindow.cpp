/*
 * Passes messages from any thread to the control on the host thread. Post takes a strong reference
 * to the published State under the mutex, then queues a task that calls the control. Until Publish
 * has run, Post returns false.
 */
#include "control/CControlWindow.h"

#include "control/CGalvoraCtrl.h"

namespace gctl {

struct CControlWindow::State {
  HostLoop* loop;
  CGalvoraCtrl* control;
  bool alive = true;  // read and written on the host thread only
};

namespace {
std::mutex gWindowMutex;
std::weak_ptr<CControlWindow::State> gWindow;  // the process-wide window handle
}  // namespace

CControlWindow::CControlWindow(HostLoop& loop, CGalvoraCtrl& control)
    : loop_(loop), state_(std::make_shared<State>(State{&loop, &control, true})) {}

CControlWindow::~CControlWindow() {
  state_->alive = false;
  std::lock_guard<std::mutex> g(gWindowMutex);
  // If another window has published since, its handle stays in place.
  if (gWindow.lock() == state_) gWindow.reset();
}

void CControlWindow::Publish() {
  std::lock_guard<std::mutex> g(gWindowMutex);
  gWindow = state_;
}

bool CControlWindow::Exists() {
  std::lock_guard<std::mutex> g(gWindowMutex);
  return !gWindow.expired();
}

bool CControlWindow::Post(uint32_t msg, uint32_t wParam, int64_t lParam, std::shared_ptr<const void> data) {
  std::shared_ptr<State> s;
  {
    std::lock_guard<std::mutex> g(gWindowMutex);
    s = gWindow.lock();
  }
  if (!s) return false;
  // The task co-owns State, so alive can still be read after the window is destroyed, and data
  // lasts through the call.
  s->loop->Post([s, msg, wParam, lParam, data = std::move(data)] {
    if (s->alive) s->control->OnWindowMessage(msg, wParam, lParam, data.get());
  });
  // True means queued, not handled: the task drops the message if alive is false by then.
  return true;
}

}  // namespace gctl
