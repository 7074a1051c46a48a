/*
 * Turns a unit's reply into words for the user. GetInstrumentErrorCodeText reads the code at the
 * front, finds its text by position and, for the codes that echo a command, passes the echo to
 * DecodeCommand. That function looks up the first two letters in the mnemonic table and builds the
 * text for CD itself, because it depends on the argument.
 */
#include "UnitCommands.h"

#include <cmath>
#include <cstring>

#include "Format.h"
#include "TextHelpers.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

namespace {

// Indexed directly by reply code, so the order carries the meaning. Adding or removing an entry
// also means changing the 0 to 16 test in GetInstrumentErrorCodeText.
const char* const kReplyTexts[] = {
    "Command received ok",
    "The command was not recognised by the instrument",
    "The number of parameters sent was incorrect",
    "One or more of the parameters sent was out of bounds",
    "The action was not allowed on this channel",
    "An error occurred when inputing the Gpib",
    "The RAM has failed",
    "The FLASH memory has failed",
    "The EEPROM has failed",
    "The pending output has been deleted",
    "The pending input has been deleted",
    "The channel has been reset",
    "The channel has been disabled",
    "The internal FIFO has overflowed",
    "The instrument is too hot",
    "The amplifier has shut down",
    "Calibration string received ok",
};

struct Mnemonic {
  const char* code;
  const char* text;
};

const Mnemonic kMnemonics[] = {
    {"CD", "Thermocouple type"},
    {"UR", "Loop repeat"},
    {"US", "Schedule repeat"},
    {"LV", "Safety limit Voltage upper"},
    {"LW", "Safety limit Voltage lower"},
    {"LI", "Safety limit Current upper"},
    {"LJ", "Safety limit Current lower"},
    {"LS", "Safety limit Temperature upper (Kelvin)"},
    {"LT", "Safety limit Temperature lower (Kelvin)"},
    {"LC", "Safety limit Charge upper"},
    {"LD", "Safety limit Charge lower"},
    {"PV", "D.C. potential that is applied across RE1 and RE2 for the potentiostat ."},
    {"PC", "D.C. current that is to flow through the cell for the galvanostat"},
    {"PP", "Power put into or taken from the cell in constant power mode"},
    {"PR", "Resistance to be used to discharge the cell in constant resistance mode"},
    {"MC", "Measure on change of volts"},
    {"MD", "Measure on change of amperes"},
    {"ME", "Measure on change of watts"},
    {"MF", "Measure on change of ohms"},
    {"QA", "Waveform DC offset 1"},
    {"QB", "Waveform DC offset 2"},
    {"QC", "Waveform Gradient 1"},
    {"QD", "Waveform Gradient 2"},
    {"QE", "Waveform time 1"},
    {"QF", "Waveform time 2"},
    {"QG", "Waveform update period"},
    {"SD", "Step durationd"},
    {"SN", "Step number"},
    {"XA", "Step termination Voltage <="},
    {"XB", "Step termination Voltage >="},
    {"XC", "Step termination Current <="},
    {"XD", "Step termination Current >="},
    {"XE", "Step termination Power <="},
    {"XF", "Step termination Power >="},
    {"XG", "Step termination Resistance <="},
    {"XH", "Step termination Resistance >="},
    {"XI", "Step termination dV/dt <="},
    {"XJ", "Step termination dV/dt >="},
    {"XK", "Step termination dI/dt <="},
    {"XL", "Step termination dI/dt >="},
    {"XM", "Step termination d2V/dt2 <="},
    {"XN", "Step termination d2V/dt2 >="},
    {"XO", "Step termination (1 second updates) Temperature <="},
    {"XP", "Step termination (1 second updates) Temperature >="},
    {"XQ", "Step termination (1 second updates) dT/dt <="},
    {"XR", "Step termination (1 second updates) dT/dt >="},
    {"XS", "Step termination Time <="},
    {"XT", "Step termination Time >="},
    {"XU", "Step termination Charge <="},
    {"XV", "Step termination Charge >="},
};

}  // namespace

std::string GetInstrumentErrorCodeText(platform::Ui& ui, std::string& sResponse) {
  // Trimming in place makes the fixed offsets below count from the first digit of the code.
  if (TrimStringInOut(sResponse).empty()) return {};
  // A code that is not a number reads as 0.
  int code = 0;
  if (auto v = ParseNumber(sResponse.substr(0, 2)); v && std::fabs(*v) < 32768) code = RoundToInt16(*v);
  if (code < 0 || code > 16) {
    ui.MsgBox("Invalid instrument response code\r\n\r\nResponse = '" + sResponse + "'", platform::MsgButtons::OK,
              platform::MsgIcon::Exclamation);
    return {};
  }
  std::string text = kReplyTexts[code];
  // Position 2 holds the colon, so the echo starts at 3. "03:LS300;" gives the out-of-bounds text
  // and, on a second line, "Safety limit Temperature upper (Kelvin)". The size test skips a reply
  // with nothing after the colon.
  if (code >= 1 && code <= 3 && sResponse.size() > 3) {
    text += "\r\n    ";
    text += DecodeCommand(sResponse.substr(3));
  }
  return text;
}

std::string DecodeCommand(const std::string& sCommand) {
  // The lookup needs two letters; a shorter command has no description.
  if (sCommand.size() < 2) return {};
  const Mnemonic* found = nullptr;
  // The loop runs to the end of the table, so a later entry with the same code would win. The
  // codes are distinct now and should stay so. Letter case counts.
  for (const auto& m : kMnemonics)
    if (sCommand.compare(0, 2, m.code) == 0) found = &m;
  if (!found) return {};
  if (std::strcmp(found->code, "CD") != 0) return found->text;
  std::string arg = sCommand.substr(2);
  std::string text = "Thermocouple type ";
  auto v = ParseNumber(arg);
  // These tests come before the cast and keep the index below within 0 to 5. Argument 3 picks
  // index 2, "K"; 2.5 or 7 is not accepted.
  if (v && *v >= 1 && *v <= 6 && std::trunc(*v) == *v) {
    int n = static_cast<int>(*v);
    text += "EJKTNR"[n - 1];
    if (n >= 5) text += "\r\nA Firemware update may be required to support this thermocouple type";
    return text;
  }
  // An argument that picks no letter is shown as the unit echoed it.
  return text + arg;
}
