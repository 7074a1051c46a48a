#pragma once
// The safety limits dialog's form: six limits (upper and lower voltage,
// current and temperature), each switched on or off with the text of its
// value box, filled from an experiment and written back to it, and the
// checks made on OK.
#include <array>
#include <cstdint>
#include <string>

class ExperimentClass;
namespace platform {
class Ui;
}

namespace expedit {

// The user's decimal character and preferred temperature unit (0 'C,
// 1 'F, 2 K), in which the editor's dialogs show and read numbers; handed
// in by the window at each call.
struct UserUnits {
  char decimal = '.';
  int16_t temperatureUnit = 0;
};

enum SafetyRow { kVHi, kVLo, kIHi, kILo, kTHi, kTLo, kSafetyRows };

struct SafetyForm {
  std::array<bool, kSafetyRows> on{};
  std::array<std::string, kSafetyRows> text{};
  std::array<bool, kSafetyRows> yellow{};  // boxes a check refused
  // Wider voltage and current ranges while the experiment uses boosters;
  // decided on every fill from the experiment's booster count.
  bool haveBoosters = false;
};

// A single-precision number in general format with the user's decimal
// separator, as the editor's dialogs show numbers.
std::string NumberText(float v, char decimal);

// The experiment's limits, temperatures in the preferred unit.
SafetyForm SafetyFromExperiment(const ExperimentClass& e, const UserUnits& units);
// The checks of OK, each failure with its message (first range failure
// ends the checks), told on `ui`. A lower limit above its upper limit is
// refused when both are switched on.
bool ValidSafetyEntries(platform::Ui& ui, SafetyForm& form, const UserUnits& units);
// Writes the form back (temperatures converted to kelvin). Call only
// after ValidSafetyEntries passed.
void SafetyToExperiment(const SafetyForm& form, ExperimentClass& e, const UserUnits& units);

}  // namespace expedit
