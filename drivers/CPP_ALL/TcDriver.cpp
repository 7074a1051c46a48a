/*
 * Builds C-locale text, answers identity queries and opens a device's port for the driver
 * libraries.
 */
#include "TcDriver.h"

#include <cstdarg>
#include <cstdio>

#include <cctype>

#include "CLocale.h"
#include "DriverLifecycle.h"
#include "PortManager.h"

namespace tc {

std::string FormatC(const char* format, ...) {
  CLocaleScope c;
  char buf[512];
  va_list ap;
  va_start(ap, format);
  // Longer text is cut to 511 characters plus the terminator.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

short IdentifyAs(const char* identityText, short lowestK, short highestK, const char* model, char* identity,
                 short identityLength, short* minimumK, short* maximumK) {
  if (minimumK) *minimumK = lowestK;
  if (maximumK) *maximumK = highestK;
  if (model) {
    const char* a = model;
    const char* b = identityText;
    while (*a && *b && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b)))
      ++a, ++b;
    // Both strings must end together, so a mere prefix does not match.
    if (*a == '\0' && *b == '\0') return -1;
  }
  CopyMessage(identity, identityLength, identityText);
  return 0;
}

bool OpenDevicePort(PortManager& ports, int index, long baudRate, TcControlBlock* cb, char* message) {
  ports.SetLineKind(cb->Rs232 != -1 ? 1 : 0);
  // The rate goes in first because OpenPort applies it while opening; a port already open keeps
  // its earlier rate.
  ports.SetBaudRate(baudRate);
  if (ports.OpenPort(index) == 0) return true;
  Fail(cb, message, "Failed to open port for Device");
  return false;
}

}  // namespace tc
