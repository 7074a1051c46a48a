#pragma once
// The bridge from the engine's worker threads to the host's thread: in
// place of a window, messages are posted as tasks on the host's HostLoop
// and handled there by the control. Each control has one window handle,
// which it hands to its instruments and experiments; a message posted
// while the control has no window is lost, as a window message would be.
// Two controls never see each other's messages.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "control/datafiles/DataPathTypes.h"
#include "control/interface/HostLoop.h"

namespace gctl {

class CGalvoraCtrl;

// MSG_STEP_CHANGE carries a SChannel7350Step as its data.

class CControlWindow;

// The handle worker threads post to: the control's window while it has
// one. Shared by the control, its instruments and its experiments.
class ControlWindowHandle {
 public:
  // Posting from any thread; false when no window exists.
  bool Post(uint32_t msg, uint32_t wParam, int64_t lParam, std::shared_ptr<const void> data = nullptr);
  bool Exists();

 private:
  friend class CControlWindow;
  struct State;
  std::mutex mutex_;
  std::weak_ptr<State> window_;
};

class CControlWindow {
 public:
  CControlWindow(HostLoop& loop, CGalvoraCtrl& control);
  ~CControlWindow();
  CControlWindow(const CControlWindow&) = delete;
  CControlWindow& operator=(const CControlWindow&) = delete;

  HostLoop& Loop() { return loop_; }
  // Makes this the window of `handle` (the handle worker threads post to).
  void Publish(const std::shared_ptr<ControlWindowHandle>& handle);

 private:
  HostLoop& loop_;
  std::shared_ptr<ControlWindowHandle::State> state_;
  std::weak_ptr<ControlWindowHandle> handle_;
};

}  // namespace gctl
