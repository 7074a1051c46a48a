#pragma once
// What the program's hardware windows hand the editor, from the session:
// the engine host, the type last stored with OK and the editor's context.
#include <cstdint>

#include "HardwareEditorContext.h"
#include "HardwareEngine.h"

namespace hwedit {

HardwareEngine& ProgramEngine();
int16_t& LastHardwareType();
HardwareEditorContext ProgramEditorContext();

}  // namespace hwedit
