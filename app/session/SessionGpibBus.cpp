/*
 * Looks the GPIB bus up in the current service set on every call and throws when there is none.
 */
#include "session/SessionGpibBus.h"

#include "platform/Gpib.h"
#include "platform/ServiceSet.h"

namespace app {

platform::gpib::GpibBus& SessionGpibBus() {
  platform::gpib::GpibBus* bus = platform::CurrentServices().gpibBus.load().get();
  if (!bus) throw platform::MissingPlatformService("platform::gpib::GpibBus");
  return *bus;
}

}  // namespace app
