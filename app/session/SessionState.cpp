/*
 * Wires the session's trace, window registry and command host to its options and services.
 */
#include "session/SessionState.h"

#include "platform/ServicesOf.h"
#include "shared/Options.h"

namespace app {

SessionState::SessionState(OptionsType& options, platform::Services& services)
    : trace(debugWindowLoaded, services),
      windows([&services]() -> platform::Ui& { return platform::UiOf(services); }) {
  // An address, not a copy: later option changes are seen.
  commandHost.showCommsErrors = &options.ShowCommsErrors;
  commandHost.services = &services;
}

}  // namespace app
