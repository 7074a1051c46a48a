/*
 * Routes time and pauses to the caller's clock functions when both were supplied, otherwise to
 * monotonic time and poll.
 */
#include "DriverClock.h"

#include <poll.h>

#include "COMLINK.h"

namespace tc {

void DriverClock::Set(const TcClock* clock) {
  if (clock && clock->NowMs && clock->PauseMs)
    clock_ = *clock;
  else
    clock_ = {nullptr, nullptr, nullptr};
}

int64_t DriverClock::NowMs() const { return clock_.NowMs ? clock_.NowMs(clock_.context) : MonotonicMs(); }

void DriverClock::PauseMs(int32_t ms) const {
  if (clock_.PauseMs) {
    clock_.PauseMs(clock_.context, ms);
    return;
  }
  // poll ignores a negative descriptor, so only the timeout acts.
  pollfd none{-1, 0, 0};
  ::poll(&none, 0, ms);
}

}  // namespace tc
