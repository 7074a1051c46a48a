/*
 * Looks up the current session's HardwareState at each call, so no list is cached here.
 */
#include "hardware/SessionSystem.h"

#include "hardware/HardwareState.h"
#include "session/Session.h"

namespace {
HardwareState& State() { return app::CurrentSession().State<HardwareState>(); }
}  // namespace

SystemClass& TheSystem() { return *State().list; }
void ResetTheSystem() { State().Reset(); }
