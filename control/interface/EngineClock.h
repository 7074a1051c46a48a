#pragma once
// Time in the engine: one 64-bit monotonic millisecond clock for command
// ordering, reply time-outs and purging (nothing wraps), and the engine's
// time constants. Each engine is given both in its context (EngineContext.h)
// when it is made, so that a test gives its engine a fake clock and short
// timings without waiting for real seconds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Clock.h"

namespace gctl {

// The steady system clock: the engine's clock unless its context says
// otherwise.
std::shared_ptr<platform::Clock> SteadyEngineClock();
// A clock the caller keeps alive for as long as the engine that reads it.
std::shared_ptr<platform::Clock> BorrowedClock(platform::Clock& clock);

// Time constants of the engine, in milliseconds.
struct EngineTimings {
  int64_t tickMs = 500;                // supervision tick of every enabled worker thread
  int64_t unitReplyTimeoutMs = 3000;   // unit command without reply fails
  // A readings request past its reply time-out stays on the wire this long
  // (from its send) for its late reply before it fails: the unit has taken
  // those readings out of its buffer and will not send them again.
  int64_t overdueReplyMs = 30000;
  int64_t genericReplyTimeoutMs = 5000;
  int64_t purgeMs = 30000;             // finished commands are dropped
  int64_t connectWaitMs = 1000;        // instrument creation waits for the connection
  int64_t infoWaitMs = 2000;           // information and address requests
  int64_t lockTimeoutMs = 2000;        // every engine lock
  int64_t sectionPauseMs = 300;        // between sections of one unit command over TCP
  int64_t gpibSectionPauseMs = 1000;   // between sections of one command over GPIB
  int64_t sendTimeoutMs = 2000;        // a frame must be accepted by the socket within this
  // A unit channel whose last reply left the unit nothing more to send is
  // asked for its readings again once this period has passed since its
  // last request (0: at once). The program's fastest readings tick is as
  // long, so the live view loses nothing.
  int64_t readingsRequestPeriodMs = 200;
  // Not a time: the bytes of an experiment's data-file blocks kept in
  // memory while the disk refuses them (see CDataFile).
  size_t dataFileHoldBytes = 32u << 20;

  bool operator==(const EngineTimings&) const = default;
};

}  // namespace gctl
