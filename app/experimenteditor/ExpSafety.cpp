/*
 * Carries six limits from an experiment into editable text and back again. Filling turns the
 * stored limits into text in the user's units, checking parses that text against ranges that
 * depend on whether boosters are present, and writing back parses it once more. The form is the
 * only state passed between these steps, so the check has to succeed on the same form before it is
 * written.
 */
#include "experimenteditor/ExpSafety.h"

#include <cstdio>
#include <optional>

#include "experiment/Exp.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "schedule/Validate.h"
#include "shared/Format.h"
#include "shared/Resources.h"
#include "shared/Temperature.h"
#include "shared/ViewOptions.h"

namespace expedit {
namespace {

// Indexed by SafetyRow, so the order must follow that enum; the pair check also relies on each
// upper limit standing directly before its lower one.
const char* const kNames[kSafetyRows] = {"upper voltage", "lower voltage", "upper current",
                                         "lower current", "upper temperature", "lower temperature"};

void Refuse(platform::Ui& ui, SafetyForm& form, int row, const std::string& message) {
  form.yellow[static_cast<size_t>(row)] = true;
  ui.Beep();
  ui.MsgBox(message, platform::MsgButtons::OK, platform::MsgIcon::Information);
}

}  // namespace

// Keeps at most seven significant digits and drops trailing zeros: 4.5f with a comma as separator
// gives "4,5", and 100.0f gives "100".
std::string NumberText(float v, char decimal) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", static_cast<double>(v));
  std::string s = b;
  for (char& ch : s)
    if (ch == '.') ch = decimal;
  return s;
}

SafetyForm SafetyFromExperiment(const ExperimentClass& e, const UserUnits& units) {
  SafetyForm f;
  // This array and the next are read by row number, so their entries must stay in SafetyRow order
  // or a limit would land in another limit's box.
  const bool on[] = {e.SafetyVoltageUpperEnabled() != 0, e.SafetyVoltageLowerEnabled() != 0,
                     e.SafetyCurrentUpperEnabled() != 0, e.SafetyCurrentLowerEnabled() != 0,
                     e.SafetyTemperatureUpperEnabled() != 0, e.SafetyTemperatureLowerEnabled() != 0};
  const float value[] = {e.SafetyVoltageUpperLimit(),
                         e.SafetyVoltageLowerLimit(),
                         e.SafetyCurrentUpperLimit(),
                         e.SafetyCurrentLowerLimit(),
                         KelvinToPreferedTemperatureUnits(e.SafetyTemperatureUpperLimit(), units.temperatureUnit),
                         KelvinToPreferedTemperatureUnits(e.SafetyTemperatureLowerLimit(), units.temperatureUnit)};
  for (int r = 0; r < kSafetyRows; ++r) {
    f.on[static_cast<size_t>(r)] = on[r];
    f.text[static_cast<size_t>(r)] = NumberText(value[r], units.decimal);
  }
  f.haveBoosters = e.PowerBoosterCount() > 0;
  return f;
}

bool ValidSafetyEntries(platform::Ui& ui, SafetyForm& form, const UserUnits& units) {
  const int16_t unit = units.temperatureUnit;
  const float tLow = GetTemperatureLowerSafetyLimit(unit), tHigh = GetTemperatureUpperSafetyLimit(unit);
  const float vLow = form.haveBoosters ? -5.0f : -4.0f, vHigh = form.haveBoosters ? 100.0f : 12.5f;
  const float iLow = form.haveBoosters ? -100.0f : -4.5f, iHigh = form.haveBoosters ? 100.0f : 4.5f;
  const float low[] = {vLow, vLow, iLow, iLow, tLow, tLow};
  const float high[] = {vHigh, vHigh, iHigh, iHigh, tHigh, tHigh};

  // A box without a number lets the loop go on, so several such boxes are reported in one pass,
  // while a value out of range returns at once.
  bool allNumbers = true;
  std::array<std::optional<float>, kSafetyRows> values{};
  for (int r = 0; r < kSafetyRows; ++r) {
    const auto parsed = ParseNumber(form.text[static_cast<size_t>(r)], units.decimal);
    if (!parsed) {
      allNumbers = false;
      Refuse(ui, form, r, std::string("You must enter a number for the ") + kNames[r] + " limit");
      continue;
    }
    const float v = static_cast<float>(*parsed);
    // Tested even for a limit that is switched off, because its value is written to the experiment
    // too. The bounds themselves pass: without boosters 12.5 is accepted as a voltage and 12.6
    // refused.
    if (v < low[r] || v > high[r]) {
      Refuse(ui, form, r,
             std::string("The ") + kNames[r] + " limit must be between " + NumberText(low[r], units.decimal) +
                 " and " + NumberText(high[r], units.decimal));
      return false;
    }
    values[static_cast<size_t>(r)] = v;
  }
  // Must come before the pair check, which dereferences the parsed values without testing that
  // they are there.
  if (!allNumbers) return false;

  // Both limits of a quantity on: the lower must not lie above the upper.
  for (int r = kVHi; r < kSafetyRows; r += 2) {
    const size_t up = static_cast<size_t>(r), lo = up + 1;
    // Equal limits pass. With both switched on, an upper limit of 4 and a lower of 4.2 are
    // refused; with either off, the same values go through.
    if (!form.on[up] || !form.on[lo] || *values[lo] <= *values[up]) continue;
    form.yellow[lo] = true;
    Refuse(ui, form, r + 1, std::string("The ") + kNames[r + 1] + " limit (" + form.text[lo] + ") must not be above the " +
                            kNames[r] + " limit (" + form.text[up] + ")");
    return false;
  }
  return true;
}

void SafetyToExperiment(const SafetyForm& f, ExperimentClass& e, const UserUnits& units) {
  auto flag = [&](int r) -> int16_t { return f.on[static_cast<size_t>(r)] ? -1 : 0; };
  auto value = [&](int r) {
    // Text that does not parse becomes 0 here without any message.
    return static_cast<float>(ParseNumber(f.text[static_cast<size_t>(r)], units.decimal).value_or(0.0));
  };
  e.SetSafetyVoltageUpperEnabled(flag(kVHi));
  e.SetSafetyVoltageUpperLimit(value(kVHi));
  e.SetSafetyVoltageLowerEnabled(flag(kVLo));
  e.SetSafetyVoltageLowerLimit(value(kVLo));
  e.SetSafetyCurrentUpperEnabled(flag(kIHi));
  e.SetSafetyCurrentUpperLimit(value(kIHi));
  e.SetSafetyCurrentLowerEnabled(flag(kILo));
  e.SetSafetyCurrentLowerLimit(value(kILo));
  e.SetSafetyTemperatureUpperEnabled(flag(kTHi));
  e.SetSafetyTemperatureUpperLimit(PreferedTemperatureUnitsToKelvin(value(kTHi), units.temperatureUnit));
  e.SetSafetyTemperatureLowerEnabled(flag(kTLo));
  e.SetSafetyTemperatureLowerLimit(PreferedTemperatureUnitsToKelvin(value(kTLo), units.temperatureUnit));
}

}  // namespace expedit
