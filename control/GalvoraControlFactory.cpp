// The one exported entry point of the engine library: the object factory
// that platform::CreateObject finds for ProgID "GalvoraControl.GalvoraCtrl".
// The control it makes runs with the program's engine context: the steady
// clock, the default timings, real TCP and the GPIB service.
#include <cstring>
#include <memory>

#include "control/CGalvoraCtrl.h"

extern "C" __attribute__((visibility("default"))) platform::ComObject* GalvoraCreateObject(const char* progId) {
  if (!progId) return nullptr;
  if (std::strcmp(progId, gctl::kProgId) != 0 && std::strcmp(progId, gctl::kProgIdVersioned) != 0) return nullptr;
  try {
    return std::make_unique<gctl::CGalvoraCtrl>(gctl::MakeDefaultEngineContext()).release();  // owned by the caller from here
  } catch (...) {
    // No control could be made: the caller's object creation fails and
    // reports it; the engine's trace says why.
    gctl::COutputDebug().Output("GalvoraCreateObject() - the control could not be made\n", 1);
    return nullptr;
  }
}
