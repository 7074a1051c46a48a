#pragma once
// The hardware windows' context from the current session, and what the
// program's hardware windows hand the editor: the engine host, the type
// last stored with OK and the editor's context.
#include <cstdint>

#include "hardwareeditor/HardwareWindowsContext.h"

HardwareWindowsContext ProgramHardwareeditorWindowsContext();

namespace hwedit {

HardwareEngine& ProgramEngine();
int16_t& LastHardwareType();
HardwareEditorContext ProgramEditorContext();

}  // namespace hwedit
