#pragma once
// Values shared by the unit reading-stream decoder, the data files and the
// channels and experiments that drive them: result codes (numerically the
// engine's HRESULTs, so they pass straight through its interface), the
// status codes the decoder raises, the step-change record and the trace hook.
#include <cstdint>
#include <functional>
#include <string>

namespace gctl {
namespace datapath {

// Result codes, equal to the engine's HRESULT values.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFalse = 1;  // decoder: output buffer full, call again
inline constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);

// StatusChange codes raised from the reading stream (same values as the
// engine's STATUS_CHANGE_CODES).
inline constexpr uint32_t kStatusBufferOverflow = 10;
inline constexpr uint32_t kStatusDataOverrun = 11;
inline constexpr uint32_t kStatusInstrumentOverrange = 20;
inline constexpr uint32_t kStatusError8000Current = 72;
inline constexpr uint32_t kStatusErrorNonTed8000 = 73;
inline constexpr uint32_t kStatusErrorDelimiter = 74;
inline constexpr uint32_t kStatusEmergencyStopIndicator = 0x20004;
inline constexpr uint32_t kStatusChannelComplete = 0x2000B;

// Reading indices of a unit channel's value set (REALTIME_READINGS_7350).
inline constexpr int kReadingVoltage = 0;
inline constexpr int kReadingCurrent = 1;
inline constexpr int kReadingVAux1 = 2;
inline constexpr int kReadingAuxT = 6;
inline constexpr int kReadingTime = 7;
inline constexpr int kReadingsPerSet7350 = 8;

// The no-value mark of a reading set: the largest double.
inline constexpr double kNoValue = 1.7976931348623157e308;

// Trace sink: level (1 errors, 2 notes, 3 entry/exit) and the finished text.
using TraceFn = std::function<void(int level, const std::string& text)>;

}  // namespace datapath

// Step-change record of a unit channel. A plain value: it is copied into
// whatever carries it (data file step list, posted host event), so nothing
// has to be freed by a receiver that may no longer exist.
struct SChannel7350Step {
  int32_t scheduleRepeat = 0;
  int32_t stepNumber = 0;  // -1 for the channel-complete record
  int32_t stepRepeat = 0;
  int32_t rate = 0;
  int32_t readingCount = 0;  // completed readings since the previous step change
  int32_t dataOffset = 0;    // output-buffer offset; a file offset once in the .dat file
  int32_t startTime = 0;     // C time (seconds since 1970)
  int32_t startClock = 0;    // process clock ticks
  bool operator==(const SChannel7350Step&) const = default;
};

}  // namespace gctl
