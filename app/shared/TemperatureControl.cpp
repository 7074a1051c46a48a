#include "TemperatureControl.h"

#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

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

namespace {
bool SayNotAvailable() {
  platform::ui().MsgBox(kChamberDriverNotAvailable, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
  return false;
}
}  // namespace

bool TemperatureControlService::SelectTemperatureController(int16_t, const std::string&, const std::string&) {
  return SayNotAvailable();
}

bool TemperatureControlService::LoadTemperatureDll() { return SayNotAvailable(); }

bool TemperatureControlService::TcSetTemperature(TcControlBlock&, float) { return SayNotAvailable(); }

}  // namespace app
