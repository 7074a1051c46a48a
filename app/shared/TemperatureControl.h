#pragma once
// The temperature-chamber driver as the hardware editor uses it: putting
// the driver of a controller model in place, loading it, and sending a set
// point to one chamber. The chamber-control part installs the program's
// (required).
#include <cstdint>
#include <string>

#include "AppServices.h"

namespace app {

// Where a chamber is reached and what went wrong with the last call: the
// driver's control block, seven 16-bit fields in this order.
struct TcControlBlock {
  int16_t Port = 0;             // serial port as a negative number, -1 COM1
  int16_t Address = 0;          // device address on the line
  int16_t Rs232 = 0;            // -1 RS232, 0 RS485
  int16_t GpibError = 0;
  int16_t GpibErrorCode = 0;
  int16_t InstrumentError = 0;  // 0 no error
  int16_t MessageLength = 255;  // size of the caller's message buffer
};

// The control block of a chamber controller from its serial port code
// (below -100 RS485 on COM -(code + 100), any other code RS232 on COM -code)
// and its slave address.
TcControlBlock GetTemperatureControlBlock(int16_t cardNumber, int32_t address);

class TemperatureControlService {
 public:
  virtual ~TemperatureControlService() = default;
  // Puts the driver and settings file of a controller model in place (a
  // code of the chamber model table; "Other" takes the given driver and
  // settings file).
  // False, with its message shown, when nothing was put in place.
  virtual bool SelectTemperatureController(int16_t model, const std::string& otherDll, const std::string& otherSet) = 0;
  // True once a driver has been loaded: no other can be put in place
  // until the program ends.
  virtual bool TemperatureDllLoaded() const { return false; }
  // Loads and initialises the driver put in place; true when it is loaded
  // (at once when it was loaded before). Shows its own failure messages.
  virtual bool LoadTemperatureDll() = 0;
  // Sends a set point in kelvin to the chamber the block addresses; the
  // errors come back in the block and are shown by the service. False when
  // nothing could be sent.
  virtual bool TcSetTemperature(TcControlBlock& control, float setPointKelvin) = 0;
};

}  // namespace app
