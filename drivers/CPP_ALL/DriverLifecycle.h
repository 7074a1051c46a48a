#pragma once
// What both drivers do alike: the identity answer, creating the driver
// context from the settings file, the start of every device call and
// opening a device's port.
#include <memory>
#include <new>
#include <string>

#include "TcDriver.h"

namespace tc {

class PortManager;

inline constexpr char kNotInitialised[] = "DLL is not initialised";

// Stores the temperature range; -1 when `model` is the driver's identity
// (compared without regard to case), else the identity text in the buffer.
short IdentifyAs(const char* identityText, short lowestK, short highestK, const char* model, char* identity,
                 short identityLength, short* minimumK, short* maximumK);

// Creates the context and reads the settings file into it (the driver's
// LoadSettings for its Context::settings); on any failure
// the driver stays uninitialised and the message says why.
template <typename Context>
short InitialiseContext(std::unique_ptr<Context>& slot, const char* settingsPath, char* message, short length) {
  if (slot) {
    CopyMessage(message, length, "DLL is already initialised");
    return 0;
  }
  std::unique_ptr<Context> ctx(new (std::nothrow) Context);
  if (!ctx) {
    CopyMessage(message, length, "Memory Allocation Failed");
    return 0;
  }
  std::string why;
  if (!LoadSettings(settingsPath ? settingsPath : "", ctx->settings, why)) {
    CopyMessage(message, length, why);
    return 0;
  }
  slot = std::move(ctx);
  return -1;
}

// The start of every device call: a control block is needed and the driver
// must be initialised; the block's errors are cleared. Answers the driver
// context, or none (the message says why when there is a block).
template <typename Context>
Context* EnterCall(const std::unique_ptr<Context>& slot, TcControlBlock* cb, char* message) {
  if (!cb) return nullptr;
  if (!slot) {
    Fail(cb, message, kNotInitialised);
    return nullptr;
  }
  cb->GpibError = 0;
  cb->InstrumentError = 0;
  return slot.get();
}

// Opens the port of a device first addressed (the line kind from the
// control block, the settings' baud rate); false, with the call failed,
// when the port does not open.
bool OpenDevicePort(PortManager& ports, int index, long baudRate, TcControlBlock* cb, char* message);

}  // namespace tc
