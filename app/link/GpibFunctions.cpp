#include "GpibFunctions.h"

#include <string>

#include "platform/Gpib.h"
#include "platform/Timer.h"
#include "platform/Ui.h"
#include "shared/GnrlFunc.h"

namespace GpibFunctions {

namespace gp = platform::gpib;

namespace {
void ErrorBox(const std::string& text) {
  platform::ui().MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
}
// The status word as the driver's signed 16-bit word reads.
std::string Ibsta() { return std::to_string(static_cast<int16_t>(gp::ThreadIbsta())); }
bool Failed() { return (gp::ThreadIbsta() & gp::ERR) != 0; }
}  // namespace

int16_t GpibInitialiseBoard(int16_t iBoardNumber) {
  if (!gp::DriverPresent()) {
    // The box says only that the driver is missing; the trace names the
    // library that was looked for and why it could not be loaded.
    DbgBox(gp::DriverProblem().empty() ? "GPIB driver library " + gp::DriverLibrary() + " not loaded"
                                       : gp::DriverProblem());
    ErrorBox("Could not find Gpib DLL (GpibInitialiseBoard)");
    return 0;
  }
  const int board = gp::ibfind(gp::BoardName(iBoardNumber).c_str());
  if (board == -1) return 0;
  gp::ibsic(board);
  if (Failed()) {
    ErrorBox("Error initialising GPIB board (GpibInitialiseBoard) ibsta = " + Ibsta());
    return 0;
  }
  platform::WaitDelay(1500);
  gp::ibsre(board, -1);
  if (Failed()) {
    ErrorBox("Error setting board 'Remote Enable' with 'ibsre' (GpibInitialiseBoard)\r\nIbSta = " + Ibsta());
    return 0;
  }
  gp::ibpad(board, 0);
  if (Failed()) {
    ErrorBox("Error initialising GPIB board (GpibInitialiseBoard) : Ibsta = " + Ibsta());
    return 0;
  }
  return static_cast<int16_t>(board);
}

bool GpibIsListening(int16_t iBoardId, int16_t iAddress) {
  short listening = 0;
  gp::ibln(iBoardId, iAddress, gp::NO_SAD, &listening);
  const bool found = !Failed() && listening != 0;
  DbgBox((found ? "Listener Found at Address " : "No Listener at Address ") + std::to_string(iAddress));
  return found;
}

}  // namespace GpibFunctions
