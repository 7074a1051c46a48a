/*
 * Carries messages from worker threads to the control as tasks on the host loop. The window shares
 * its State with queued tasks, while the handle refers to it only weakly. Publish must have run
 * before Post can find a window.
 */
#include "control/interface/CControlWindow.h"

#include "control/interface/CGalvoraCtrl.h"

namespace gctl {

struct ControlWindowHandle::State {
  HostLoop* loop;
  CGalvoraCtrl* control;
  bool alive = true;  // read and written on the host thread only
};

CControlWindow::CControlWindow(HostLoop& loop, CGalvoraCtrl& control)
    : loop_(loop), state_(std::make_shared<ControlWindowHandle::State>(ControlWindowHandle::State{&loop, &control})) {}

CControlWindow::~CControlWindow() {
  state_->alive = false;
  if (auto handle = handle_.lock()) {
    std::lock_guard<std::mutex> g(handle->mutex_);
    // Cleared only if the handle still refers to this window, since another may have been
    // published meanwhile.
    if (handle->window_.lock() == state_) handle->window_.reset();
  }
}

void CControlWindow::Publish(const std::shared_ptr<ControlWindowHandle>& handle) {
  handle_ = handle;
  std::lock_guard<std::mutex> g(handle->mutex_);
  handle->window_ = state_;
}

bool ControlWindowHandle::Exists() {
  std::lock_guard<std::mutex> g(mutex_);
  return !window_.expired();
}

bool ControlWindowHandle::Post(uint32_t msg, uint32_t wParam, int64_t lParam, std::shared_ptr<const void> data) {
  std::shared_ptr<State> s;
  {
    std::lock_guard<std::mutex> g(mutex_);
    s = window_.lock();
  }
  if (!s) return false;
  // The task shares ownership of the State, so alive can still be read after the window has gone,
  // and a late message is dropped.
  s->loop->Post([s, msg, wParam, lParam, data = std::move(data)] {
    if (s->alive) s->control->OnWindowMessage(msg, wParam, lParam, data.get());
  });
  return true;
}

}  // namespace gctl
