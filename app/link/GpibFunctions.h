#pragma once
// The GPIB board procedures the listener search uses, over the ports they
// are handed.
#include <cstdint>

#include "shared/GpibPorts.h"

namespace GpibFunctions {

// Opens board "GPIB0"-"GPIB3", clears its interface, waits 1.5 s, asserts
// remote enable and gives it primary address 0. The board descriptor, or
// 0 when the board cannot be used (with the driver's or board's message,
// except for a board that is not there).
int16_t GpibInitialiseBoard(const GpibPorts& ports, int16_t iBoardNumber);
// True when a device listens at the primary address (secondary address
// none) on the board; traces what it found.
bool GpibIsListening(const GpibPorts& ports, int16_t iBoardId, int16_t iAddress);

}  // namespace GpibFunctions
