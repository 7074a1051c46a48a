#pragma once
// The program's own descriptor of a GPIB instrument, beside the engine's:
// opening it, switching EOI on and reading a reply from it. (Opening boards
// and testing for listeners are in link/GpibFunctions.h.)
//
// A device handle is valid from 1 up: the driver never hands out 0 for a
// device, so 0 and every negative value mean "not opened", wherever a
// handle is tested. Each call speaks on the bus of the ports it is handed
// and shows its failures through their Ui.
#include <cstdint>
#include <string>

#include "shared/GpibPorts.h"

namespace GpibFunctions {

// True when `handle` is a descriptor this layer opened.
inline bool GpibHandleOpen(int16_t handle) { return handle >= 1; }

// Opens a descriptor for (board, primary address): no secondary address,
// 1 s time-out, EOI with the last byte of each write, no end-of-string
// character. The handle (1 up), or -1 when the device could not be opened
// (after its trace line and box).
int16_t GpibInitialiseDevice(const GpibPorts& ports, int16_t iCardNum, int16_t iAddress);

// Makes every write on the descriptor assert EOI with its last byte. A
// handle that is not open is reported and nothing is called.
void GpibAssertEoi(const GpibPorts& ports, int16_t iGpibId);

// How a successful read ended.
struct GpibReadEnd {
  bool end = false;        // the device marked its last byte (END)
  bool bytesLost = false;  // a failed try took bytes of the reply with it
};

// Reads at most iNumBytes bytes. sBuffer shorter than iNumBytes is first
// replaced by iNumBytes NULs. A failed read is tried again at once, six
// tries in all (trace line each, a box after the sixth). On success
// iNumBytes holds the bytes read (never more than asked, never below 0)
// and sBuffer exactly those bytes. `ended` tells whether the reply came
// whole.
bool GpibReadResult(const GpibPorts& ports, int16_t iGpibId, std::string& sBuffer, int16_t& iNumBytes, GpibReadEnd* ended = nullptr);

}  // namespace GpibFunctions
