// Opening an analyser and its set-up commands: source, inputs, integration.
#include <optional>

#include "FraDriver.h"
#include "fra/FraFunc.h"
#include "fra/GpibFunc.h"
#include "hardware/System.h"
#include "platform/Gpib.h"
#include "platform/Ui.h"
#include "shared/Diagnostics.h"
#include "shared/DbgTrace.h"
#include "shared/Resources.h"

namespace FraFunctions {

using namespace driver;
namespace gp = platform::gpib;

namespace {

// Brings an analyser under remote control and turns set-up choices into the command text its model
// takes. FraInitialise opens or reuses the device, then sends the opening commands and finishes
// with the input setters further down. Each setter gets the model through Select, picks a command
// or refuses, and hands the text to Send with the analyser's index. The device handle is the one
// thing stored on the FraClass here, and a later initialisation picks it up again.
constexpr float kLockoutSettleSeconds = 2.0f;

void Progress(platform::Ui& ui, float percent) { SetProgressMeter(ui, percent); }

// The status text and progress meter as every end of an initialisation
// that it reports itself leaves them.
bool InitialisationFailed(platform::Ui& ui) {
  ui.SetStatusText("");
  Progress(ui, 0);
  return false;
}

// Addresses one device on the analyser's own card. FraInitialise calls it twice, after opening the
// device and again after TT2, and each time waits kLockoutSettleSeconds before sending more.
void RemoteWithLockout(gp::GpibBus& bus, const FraClass& fra) {
  bus.RemoteWithLockout(fra.CardNumber(), {static_cast<gp::Addr4882_t>(fra.GpibAddress())});
}

}  // namespace

// Returns true only when the run through the commands reaches its end; the sequencer moves from
// status 0 to 1 on that result. It blocks for at least the two settle waits. Each failure exit
// goes through InitialisationFailed, so the status text and meter are cleared either way.
bool FraInitialise(const AnalyserContext& analyser, int16_t iFraIndex) {
  FraClass& fra = Select(analyser.system, iFraIndex);
  const std::string where = "Card " + std::to_string(fra.CardNumber()) + ", Address " + std::to_string(fra.GpibAddress());
  analyser.gpib.ui().SetStatusText(" Initialising FRA : " + where);
  DbgBox("Initialising FRA : " + where);

  // A handle left by an earlier initialisation is reused if it still counts as open; otherwise a
  // new one is asked for by card and address.
  int16_t handle = fra.GpibId();
  if (!GpibFunctions::GpibHandleOpen(handle))
    handle = GpibFunctions::GpibInitialiseDevice(analyser.gpib, fra.CardNumber(), fra.GpibAddress());
  // Tested before SetGpibId, so a failed open never overwrites the stored id.
  if (!GpibFunctions::GpibHandleOpen(handle)) return InitialisationFailed(analyser.gpib.ui());
  fra.SetGpibId(handle);
  DbgBox("FRA device initialised ok : ID = " + std::to_string(handle));
  GpibFunctions::GpibAssertEoi(analyser.gpib, handle);
  RemoteWithLockout(analyser.gpib.bus(), fra);
  WaitDelay(CommandClock(analyser.commands), kLockoutSettleSeconds);

  const int16_t model = fra.Model();
  // The model is checked before the first command goes out, because the choices below split on
  // EarlyModel and need a known model. The handle is already stored here, so a retry finds it.
  if (!KnownModel(model)) {
    ErrorBox(analyser.gpib.ui(), "Invalid FRA");
    return InitialisationFailed(analyser.gpib.ui());
  }
  FraSendCommandWithDelay(analyser.commands, iFraIndex, " TT2");
  Progress(analyser.gpib.ui(), 10);
  // Remote with lockout is asserted a second time once TT2 has had its delay, with the same settle
  // time before the next command.
  RemoteWithLockout(analyser.gpib.bus(), fra);
  WaitDelay(CommandClock(analyser.commands), kLockoutSettleSeconds);

  // Every command from here on must be accepted; the first refusal ends
  // the initialisation with nothing further sent.
  auto sent = [&](const char* command) { return Send(analyser.commands, iFraIndex, command); };
  if (!EarlyModel(model) && !sent(" *ESE48")) return InitialisationFailed(analyser.gpib.ui());
  for (const char* command : {"OP2,1", "OS0", "OT3"})
    if (!sent(command)) return InitialisationFailed(analyser.gpib.ui());
  Progress(analyser.gpib.ui(), 20);
  // The same step has a different mnemonic on the two model groups: CO0 on early models, CV0 on
  // the others.
  if (!sent(EarlyModel(model) ? "CO0" : "CV0")) return InitialisationFailed(analyser.gpib.ui());
  Progress(analyser.gpib.ui(), 30);

  if (EarlyModel(model)) {
    FraSetAnalyserInput(analyser, iFraIndex, 12, 2);
  } else {
    // With settings 52 and 53 on inputs 40 and 41, InputCommand yields "IP 1,1", "IP 2,1", "OU
    // 1,0" and "OU 2,0", in that order.
    FraSetInputs(analyser, iFraIndex, 40, 52);
    Progress(analyser.gpib.ui(), 40);
    FraSetInputs(analyser, iFraIndex, 41, 52);
    Progress(analyser.gpib.ui(), 60);
    FraSetInputs(analyser, iFraIndex, 40, 53);
    Progress(analyser.gpib.ui(), 80);
    FraSetInputs(analyser, iFraIndex, 41, 53);
    Progress(analyser.gpib.ui(), 100);
  }
  if (model == kModel5940 && !sent("RG")) return InitialisationFailed(analyser.gpib.ui());

  analyser.gpib.ui().SetStatusText("");
  Progress(analyser.gpib.ui(), 0);
  DbgBox("FRA Initialisation complete");
  return true;
}

// Channels other than 1 and 2 are ignored without a message, after the model check. Channel 2
// gives "SO0200" on an early model and "SO2,0" on the others.
void FraSetSource(const AnalyserContext& analyser, int16_t iFraIndex, int16_t Channel) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra(analyser.gpib.ui());
  if (Channel != 1 && Channel != 2) return;
  const std::string n = std::to_string(Channel);
  Send(analyser.commands, iFraIndex, EarlyModel(model) ? "SO0" + n + "00" : "SO" + n + ",0");
}

// Channel 10 is the first input, 11 the second and 12 both. On a 5940, channel 12 with location 2
// sends "IP1,1" and then "IP2,1". A 5943 has one setting for the whole analyser, so Channel plays
// no part there; other known models send nothing.
void FraSetAnalyserInput(const AnalyserContext& analyser, int16_t iFraIndex, uint8_t Channel, uint8_t Location) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  if (!KnownModel(model)) {
    analyser.gpib.ui().MsgBox("Unknown FRA");  // this one box has no icon
    return;
  }
  const std::string digit = Location == 2 ? "1" : "0";
  if (model == kModel5940) {
    if (Channel == 10 || Channel == 12) Send(analyser.commands, iFraIndex, "IP1," + digit);
    if (Channel == 11 || Channel == 12) Send(analyser.commands, iFraIndex, "IP2," + digit);
  } else if (model == kModel5943) {
    Send(analyser.commands, iFraIndex, "IP" + digit);
  }
}

namespace {

// The command for an input setting, or nothing after the refusal's box (or
// silently where the model simply has no such command).
std::optional<std::string> InputCommand(platform::Ui& ui, int16_t model, int16_t iInputName, int16_t iSetting) {
  // Input 42 exists only on the 5960, so it is refused for other models before the general model
  // check, and an unknown model gets the 'I' input message here.
  const bool currentInput = iInputName == 42;
  int input = 0;
  if (iInputName == 40) input = 1;
  if (iInputName == 41) input = 2;
  if (currentInput) {
    if (model != kModel5960) {
      ErrorBox(ui, "Fra doesn't have an 'I' input");
      return std::nullopt;
    }
    input = 3;
    if (iSetting >= 51 && iSetting <= 54) {
      ErrorBox(ui, "Can't Setting not supported on 'I' input");
      return std::nullopt;
    }
  }
  if (!KnownModel(model)) {
    UnknownFra(ui);
    return std::nullopt;
  }
  const std::string n = std::to_string(input);
  // Settings 51 to 54 have commands only on the models that are not early; the others get the
  // refusal box.
  const bool late = !EarlyModel(model);
  auto refuse = [&ui](const std::string& text) -> std::optional<std::string> {
    ErrorBox(ui, text);
    return std::nullopt;
  };
  switch (iSetting) {
    case 51: return late ? std::optional("IP " + n + ",0") : refuse("Can't Set Input Single");
    case 52: return late ? std::optional("IP " + n + ",1") : refuse("Can't Set Input differential");
    case 53: return late ? std::optional("OU " + n + ",0") : refuse("Can't Set Outer Ground");
    case 54: return late ? std::optional("OU " + n + ",1") : refuse("Can't Set Outer Float");
    case 55:
      // Silent, unlike setting 56: the 5943 has no coupling command, and only the request for AC
      // is reported as refused.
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
      // The empty first entry lets iSetting index the names directly: 2 gives "300mV".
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
      // The current ranges are numbered from 1 in the command, so setting 73 on input 42 becomes
      // "RA 3,3", while its name is entry 2, "600uA".
      return "RA " + n + "," + std::to_string(iSetting - 70);
    }
    default:
      return refuse("Input[3] Setup : iSetting Const = " + std::to_string(iSetting));
  }
}

}  // namespace

// An empty result means InputCommand has already shown any message that is due, so nothing is sent
// and the caller isn't told.
void FraSetInputs(const AnalyserContext& analyser, int16_t iFraIndex, int16_t iInputName, int16_t iSetting) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  if (auto command = InputCommand(analyser.gpib.ui(), model, iInputName, iSetting)) Send(analyser.commands, iFraIndex, *command);
}

// Modes 1 to 4 are accepted on each known model but the 5943, 5 and 6 only on the 5960. A 5940
// answers 5 and 6 with the bad-mode box, as it does for numbers outside 1 to 6.
void FraSetIntegrationAuto(const AnalyserContext& analyser, int16_t iFraIndex, int16_t mode) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra(analyser.gpib.ui());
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
    return ErrorBox(analyser.gpib.ui(), "Bad FRA integration mode");
  }
  Send(analyser.commands, iFraIndex, command);
}

void FraSetIntegrationTime(const AnalyserContext& analyser, int16_t iFraIndex, float& Seconds) {
  const int16_t model = Select(analyser.system, iFraIndex).Model();
  if (!KnownModel(model)) return UnknownFra(analyser.gpib.ui());
  const float lowest = model == kModel5943 ? 0.1f : 0.01f;
  if (Seconds < lowest) Seconds = lowest;
  if (Seconds > 100000.0f) Seconds = 100000.0f;
  Send(analyser.commands, iFraIndex, "IS " + FraCommandNumber(Seconds));
}

}  // namespace FraFunctions
