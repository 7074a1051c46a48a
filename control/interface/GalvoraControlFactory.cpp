// The one exported entry point of the engine library: the object factory
// that platform::CreateObject finds for ProgID "GalvoraControl.GalvoraCtrl".
// The control it makes runs with the program's engine context: the steady
// clock, the default timings, real TCP and the system's GPIB driver. The
// library is a module of its own: no service set of the loading program is
// current in it, so its GPIB calls go to the driver library directly.
#include <cstring>
#include <memory>

#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "platform/Gpib.h"

extern "C" __attribute__((visibility("default"))) platform::ComObject* GalvoraCreateObject(const char* progId) {
  if (!progId) return nullptr;
  if (std::strcmp(progId, gctl::kProgId) != 0 && std::strcmp(progId, gctl::kProgIdVersioned) != 0) return nullptr;
  try {
    gctl::EngineContext context = gctl::DefaultEngineContext();
    context.gpibBus = platform::gpib::SystemBus();
    return std::make_unique<gctl::CGalvoraCtrl>(std::make_shared<const gctl::EngineContext>(std::move(context)))
        .release();  // owned by the caller from here
  } catch (...) {
    // No control could be made: the caller's object creation fails and
    // reports it; the engine's trace says why.
    gctl::COutputDebug().Output("GalvoraCreateObject() - the control could not be made\n", 1);
    return nullptr;
  }
}
