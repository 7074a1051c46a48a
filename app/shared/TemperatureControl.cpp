/*
 * Turns a serial port code and a slave address into a control block: -103 becomes port -3, RS485.
 */
#include "TemperatureControl.h"

namespace app {

TcControlBlock GetTemperatureControlBlock(int16_t cardNumber, int32_t address) {
  TcControlBlock b;
  if (cardNumber < -100) {
    b.Rs232 = 0;
    b.Port = static_cast<int16_t>(cardNumber + 100);
  } else {
    b.Rs232 = -1;
    b.Port = cardNumber;
  }
  b.Address = static_cast<int16_t>(address);
  return b;
}

}  // namespace app
