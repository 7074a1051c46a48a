/*
 * Brings a GPIB board into a usable state and asks it whether a device listens at an address. Both
 * functions work on the bus from the ports they are handed, so the descriptor returned by
 * GpibInitialiseBoard is what GpibIsListening expects as its board. Failures are told by the error
 * bit in the status word of each call, not by exceptions.
 */
#include "GpibFunctions.h"

#include <string>

#include "platform/Gpib.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Timer.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"

namespace GpibFunctions {

namespace gp = platform::gpib;

namespace {
void ErrorBox(platform::Ui& ui, const std::string& text) {
  ui.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
}
// The status word as the driver's signed 16-bit word reads.
std::string Ibsta(const gp::CallResult& r) { return std::to_string(static_cast<int16_t>(r.sta)); }
// The error bit decides alone; other bits may be set in a successful status. In the messages the
// word is shown signed, so 0x8100 reads as -32512.
bool Failed(const gp::CallResult& r) { return (r.sta & gp::ERR) != 0; }
}  // namespace

int16_t GpibInitialiseBoard(const GpibPorts& ports, int16_t iBoardNumber) {
  gp::GpibBus& bus = ports.bus();
  if (!bus.Present()) {
    // The box says only that the driver is missing; the trace names the
    // library that was looked for and why it could not be loaded.
    DbgBox(gp::DriverProblem().empty() ? "GPIB driver library " + gp::DriverLibrary() + " not loaded"
                                       : gp::DriverProblem());
    ErrorBox(ports.ui(), "Could not find Gpib DLL (GpibInitialiseBoard)");
    return 0;
  }
  gp::CallResult r;
  const int board = bus.Find(gp::BoardName(iBoardNumber), r);
  // Zero is the failure result of this function, so the -1 for a board not found is turned into 0
  // here.
  if (board == -1) return 0;
  r = bus.InterfaceClear(board);
  if (Failed(r)) {
    ErrorBox(ports.ui(), "Error initialising GPIB board (GpibInitialiseBoard) ibsta = " + Ibsta(r));
    return 0;
  }
  platform::WaitDelay(1500);
  // Any nonzero value asserts the Remote Enable line; 0 would release it.
  r = bus.RemoteEnable(board, -1);
  if (Failed(r)) {
    ErrorBox(ports.ui(), "Error setting board 'Remote Enable' with 'ibsre' (GpibInitialiseBoard)\r\nIbSta = " + Ibsta(r));
    return 0;
  }
  r = bus.PrimaryAddress(board, 0);
  if (Failed(r)) {
    ErrorBox(ports.ui(), "Error initialising GPIB board (GpibInitialiseBoard) : Ibsta = " + Ibsta(r));
    return 0;
  }
  return static_cast<int16_t>(board);
}

bool GpibIsListening(const GpibPorts& ports, int16_t iBoardId, int16_t iAddress) {
  // Starts at 0, so only an answer from the bus can report a listener, and a failed call counts as
  // none.
  short listening = 0;
  const gp::CallResult r = ports.bus().Listeners(iBoardId, iAddress, gp::NO_SAD, &listening);
  const bool found = !Failed(r) && listening != 0;
  DbgBox((found ? "Listener Found at Address " : "No Listener at Address ") + std::to_string(iAddress));
  return found;
}

}  // namespace GpibFunctions
