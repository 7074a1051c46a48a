// Opening an analyser and its set-up commands: source, inputs, integration.
#include <optional>

#include "FraDriver.h"
#include "fra/FraFunc.h"
#include "fra/GpibFunc.h"
#include "hardware/System.h"
#include "platform/Gpib.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"
#include "shared/Diagnostics.h"
#include "shared/DbgTrace.h"
#include "shared/Resources.h"
#include "shared/GpibBus.h"

namespace FraFunctions {

using namespace driver;
namespace gp = platform::gpib;

namespace {

constexpr float kLockoutSettleSeconds = 2.0f;

void Progress(float percent) { SetProgressMeter(percent); }

// The status text and progress meter as every end of an initialisation
// that it reports itself leaves them.
bool InitialisationFailed() {
  platform::ui().SetStatusText("");
  Progress(0);
  return false;
}

void RemoteWithLockout(const FraClass& fra) {
  app::SessionGpibBus().RemoteWithLockout(fra.CardNumber(), {static_cast<gp::Addr4882_t>(fra.GpibAddress())});
}

}  // namespace

bool FraInitialise(CommandHost& commands, SystemClass& system, int16_t iFraIndex) {
  FraClass& fra = Select(system, iFraIndex);
  const std::string where = "Card " + std::to_string(fra.CardNumber()) + ", Address " + std::to_string(fra.GpibAddress());
  platform::ui().SetStatusText(" Initialising FRA : " + where);
  DbgBox("Initialising FRA : " + where);

  int16_t handle = fra.GpibId();
  if (!GpibFunctions::GpibHandleOpen(handle)) handle = GpibFunctions::GpibInitialiseDevice(fra.CardNumber(), fra.GpibAddress());
  if (!GpibFunctions::GpibHandleOpen(handle)) return InitialisationFailed();
  fra.SetGpibId(handle);
  DbgBox("FRA device initialised ok : ID = " + std::to_string(handle));
  GpibFunctions::GpibAssertEoi(handle);
  RemoteWithLockout(fra);
  WaitDelay(kLockoutSettleSeconds);

  const int16_t model = fra.Model();
  if (!KnownModel(model)) {
    ErrorBox("Invalid FRA");
    return InitialisationFailed();
  }
  FraSendCommandWithDelay(commands, iFraIndex, " TT2");
  Progress(10);
  RemoteWithLockout(fra);
  WaitDelay(kLockoutSettleSeconds);

  // Every command from here on must be accepted; the first refusal ends
  // the initialisation with nothing further sent.
  auto sent = [&](const char* command) { return Send(commands, iFraIndex, command); };
  if (!EarlyModel(model) && !sent(" *ESE48")) return InitialisationFailed();
  for (const char* command : {"OP2,1", "OS0", "OT3"})
    if (!sent(command)) return InitialisationFailed();
  Progress(20);
  if (!sent(EarlyModel(model) ? "CO0" : "CV0")) return InitialisationFailed();
  Progress(30);

  if (EarlyModel(model)) {
    FraSetAnalyserInput(commands, system, iFraIndex, 12, 2);
  } else {
    FraSetInputs(commands, system, iFraIndex, 40, 52);
    Progress(40);
    FraSetInputs(commands, system, iFraIndex, 41, 52);
    Progress(60);
    FraSetInputs(commands, system, iFraIndex, 40, 53);
    Progress(80);
    FraSetInputs(commands, system, iFraIndex, 41, 53);
    Progress(100);
  }
  if (model == kModel5940 && !sent("RG")) return InitialisationFailed();

  platform::ui().SetStatusText("");
  Progress(0);
  DbgBox("FRA Initialisation complete");
  return true;
}

void FraSetSource(CommandHost& commands, SystemClass& system, int16_t iFraIndex, int16_t Channel) {
  const int16_t model = Select(system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra();
  if (Channel != 1 && Channel != 2) return;
  const std::string n = std::to_string(Channel);
  Send(commands, iFraIndex, EarlyModel(model) ? "SO0" + n + "00" : "SO" + n + ",0");
}

void FraSetAnalyserInput(CommandHost& commands, SystemClass& system, int16_t iFraIndex, uint8_t Channel, uint8_t Location) {
  const int16_t model = Select(system, iFraIndex).Model();
  if (!KnownModel(model)) {
    platform::ui().MsgBox("Unknown FRA");  // this one box has no icon
    return;
  }
  const std::string digit = Location == 2 ? "1" : "0";
  if (model == kModel5940) {
    if (Channel == 10 || Channel == 12) Send(commands, iFraIndex, "IP1," + digit);
    if (Channel == 11 || Channel == 12) Send(commands, iFraIndex, "IP2," + digit);
  } else if (model == kModel5943) {
    Send(commands, iFraIndex, "IP" + digit);
  }
}

namespace {

// The command for an input setting, or nothing after the refusal's box (or
// silently where the model simply has no such command).
std::optional<std::string> InputCommand(int16_t model, int16_t iInputName, int16_t iSetting) {
  const bool currentInput = iInputName == 42;
  int input = 0;
  if (iInputName == 40) input = 1;
  if (iInputName == 41) input = 2;
  if (currentInput) {
    if (model != kModel5960) {
      ErrorBox("Fra doesn't have an 'I' input");
      return std::nullopt;
    }
    input = 3;
    if (iSetting >= 51 && iSetting <= 54) {
      ErrorBox("Can't Setting not supported on 'I' input");
      return std::nullopt;
    }
  }
  if (!KnownModel(model)) {
    UnknownFra();
    return std::nullopt;
  }
  const std::string n = std::to_string(input);
  const bool late = !EarlyModel(model);
  auto refuse = [](const std::string& text) -> std::optional<std::string> {
    ErrorBox(text);
    return std::nullopt;
  };
  switch (iSetting) {
    case 51: return late ? std::optional("IP " + n + ",0") : refuse("Can't Set Input Single");
    case 52: return late ? std::optional("IP " + n + ",1") : refuse("Can't Set Input differential");
    case 53: return late ? std::optional("OU " + n + ",0") : refuse("Can't Set Outer Ground");
    case 54: return late ? std::optional("OU " + n + ",1") : refuse("Can't Set Outer Float");
    case 55:
      if (model == kModel5943) return std::nullopt;
      return "DC " + n + ",0";
    case 56:
      if (model == kModel5943) return refuse("Can't Set Coupling AC");
      return "DC " + n + ",1";
    case 0:
      if (model == kModel5943) return std::nullopt;
      return "RA " + n + ",0";
    case 1:
    case 2:
    case 3: {
      static const char* const names[] = {"", "30mV", "300mV", "3V"};
      if (model == kModel5943 || currentInput) return refuse(std::string("Can't Set Range ") + names[iSetting]);
      return "RA " + n + "," + std::to_string(iSetting);
    }
    case 4:
    case 5:
      if (model != kModel5940) return refuse(iSetting == 4 ? "Can't Set Range 30V" : "Can't Set Range 300V");
      return "RA " + n + "," + std::to_string(iSetting);
    case 71:
    case 72:
    case 73:
    case 74:
    case 75: {
      static const char* const names[] = {"6uA", "60uA", "600uA", "6mA", "60mA"};
      if (model != kModel5960 || !currentInput) return refuse(std::string("Can't Set Range ") + names[iSetting - 71]);
      return "RA " + n + "," + std::to_string(iSetting - 70);
    }
    default:
      return refuse("Input[3] Setup : iSetting Const = " + std::to_string(iSetting));
  }
}

}  // namespace

void FraSetInputs(CommandHost& commands, SystemClass& system, int16_t iFraIndex, int16_t iInputName, int16_t iSetting) {
  const int16_t model = Select(system, iFraIndex).Model();
  if (auto command = InputCommand(model, iInputName, iSetting)) Send(commands, iFraIndex, *command);
}

void FraSetIntegrationAuto(CommandHost& commands, SystemClass& system, int16_t iFraIndex, int16_t mode) {
  const int16_t model = Select(system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra();
  if (model == kModel5943) return;  // it takes no integration mode, and says nothing
  std::string command;
  if (mode >= 1 && mode <= 4) {
    // The 5940 numbers the two short modes the other way round.
    static const int k5940[] = {0, 1, 3, 2, 4};
    command = "AU " + std::to_string(model == kModel5940 ? k5940[mode] : mode);
  } else if ((mode == 5 || mode == 6) && model != kModel5940) {
    if (model != kModel5960) return;  // 5945, 5942: not there, no message
    command = "AU " + std::to_string(mode);
  } else {
    return ErrorBox("Bad FRA integration mode");
  }
  Send(commands, iFraIndex, command);
}

void FraSetIntegrationTime(CommandHost& commands, SystemClass& system, int16_t iFraIndex, float& Seconds) {
  const int16_t model = Select(system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra();
  const float lowest = model == kModel5943 ? 0.1f : 0.01f;
  if (Seconds < lowest) Seconds = lowest;
  if (Seconds > 100000.0f) Seconds = 100000.0f;
  Send(commands, iFraIndex, "IS " + FraCommandNumber(Seconds));
}

}  // namespace FraFunctions
