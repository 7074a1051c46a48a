#pragma once
// The GPIB bus the program's own GPIB calls go to: the one installed in the
// current service set, which is the current session's while a session is
// current (the session makes its set current with it). For the program's
// context builders and the tests' fixtures, which hand it on; the model
// libraries are handed it in their contexts.
namespace platform::gpib {
class GpibBus;
}

namespace app {

// platform::MissingPlatformService when the current set has no bus.
platform::gpib::GpibBus& SessionGpibBus();

}  // namespace app
