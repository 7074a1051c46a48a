#pragma once
// What both chamber driver libraries share at their C boundary: the control
// block by which the caller names a device and receives its errors, the
// export attribute, and the message rule (texts cut to the caller's
// capacity less one and terminated).
#include <cstdint>
#include <string>

namespace tc {

// Seven 16-bit signed integers, passed by address to every per-device call.
struct TcControlBlock {
  int16_t Port;             // -1 - port index: -1 is COM1
  int16_t Address;          // Modbus slave address or chamber number
  int16_t Rs232;            // -1 for an RS-232 line
  int16_t GpibError;        // cleared on entry, never set otherwise
  int16_t GpibErrorCode;    // never touched
  int16_t InstrumentError;  // -1 when the call failed
  int16_t MessageLength;    // capacity of the message buffer, terminator included
};
static_assert(sizeof(TcControlBlock) == 14, "the control block is seven 16-bit integers");

// Copies text into a caller's buffer of the given capacity, cut to
// capacity - 1 characters and terminated; a capacity below 1 writes nothing.
inline void CopyMessage(char* buffer, int capacity, const std::string& text) {
  if (!buffer || capacity < 1) return;
  size_t n = text.size();
  if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
  text.copy(buffer, n);
  buffer[n] = '\0';
}

// A per-device failure: InstrumentError -1 and the text in the message.
inline void Fail(TcControlBlock* cb, char* message, const std::string& text) {
  if (!cb) return;
  cb->InstrumentError = -1;
  CopyMessage(message, cb->MessageLength, text);
}

// The exports every driver library offers, as its callers bind them
// (TC_SetPoint exists in Kestrova only and forwards to TC_SetPointTemperature).
using TC_IdentifyFn = short (*)(const char* model, char* identity, short identityLength, short* minimumK,
                                short* maximumK);
using TC_InitialiseFn = short (*)(const char* settingsPath, char* message, short messageLength);
using TC_SetPointTemperatureFn = short (*)(TcControlBlock* cb, char* message, float kelvin);
using TC_TemperatureIsFn = short (*)(TcControlBlock* cb, char* message, float* control, float* sample);
using TC_SetPointHumidityFn = short (*)(TcControlBlock* cb, char* message, float percent);
using TC_HumidityIsFn = short (*)(TcControlBlock* cb, char* message, float* percent);
using TC_TerminateFn = short (*)(short heatersOff, char* message, short messageLength);

// The clock a caller may hand a driver through its optional TC_SetClock
// entry: monotonic milliseconds and a pause, with the caller's context.
// The stability test's time stamps and the drivers' own pauses follow it;
// the serial line's reply time-outs stay on the line's real time. The
// driver copies the record; the context must outlive the hand-over (a
// caller hands in null, the driver's own real clock, before it goes).
// A driver without the entry runs on its own real clock.
struct TcClock {
  void* context;
  int64_t (*NowMs)(void* context);
  void (*PauseMs)(void* context, int32_t ms);
};
using TC_SetClockFn = void (*)(const TcClock* clock);
inline constexpr char kSetClockEntry[] = "TC_SetClock";

// printf-style text in the C locale (a decimal point whatever the program's
// locale says).
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tc

#define TC_EXPORT extern "C" __attribute__((visibility("default")))
