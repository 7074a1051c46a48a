#pragma once
// The bridge from the engine's worker threads to the host's thread: in
// place of a window, messages are posted as tasks on the host's HostLoop
// and handled there by the control. One control window per process; a
// message posted while none exists is lost, as a window message would be.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "control/DataPathTypes.h"
#include "control/HostLoop.h"

namespace gctl {

class CGalvoraCtrl;

// MSG_STEP_CHANGE carries a SChannel7350Step as its data.

class CControlWindow {
 public:
  CControlWindow(HostLoop& loop, CGalvoraCtrl& control);
  ~CControlWindow();
  CControlWindow(const CControlWindow&) = delete;
  CControlWindow& operator=(const CControlWindow&) = delete;

  HostLoop& Loop() { return loop_; }
  // Makes this the process's control window (the handle worker threads post to).
  void Publish();
  // Posting from any thread; false when no window exists.
  static bool Post(uint32_t msg, uint32_t wParam, int64_t lParam, std::shared_ptr<const void> data = nullptr);
  static bool Exists();

 public:
  struct State;

 private:
  HostLoop& loop_;
  std::shared_ptr<State> state_;
};

inline bool PostControlMessage(uint32_t msg, uint32_t wParam, int64_t lParam,
                               std::shared_ptr<const void> data = nullptr) {
  return CControlWindow::Post(msg, wParam, lParam, std::move(data));
}

}  // namespace gctl
