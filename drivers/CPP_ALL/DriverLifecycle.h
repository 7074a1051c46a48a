#pragma once
// What both drivers' TC_Identify and TC_Initialise do alike: the identity
// answer, and creating the driver context from the settings file.
#include <memory>
#include <new>
#include <string>

#include "TcDriver.h"
#include "TcSettings.h"

namespace tc {

// Stores the temperature range; -1 when `model` is the driver's identity
// (compared without regard to case), else the identity text in the buffer.
short IdentifyAs(const char* identityText, short lowestK, short highestK, const char* model, char* identity,
                 short identityLength, short* minimumK, short* maximumK);

// Creates the context and reads the settings file into it; on any failure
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

}  // namespace tc
