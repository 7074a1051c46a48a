#pragma once
// The safety limits dialog's form: six limits (upper and lower voltage,
// current and temperature), each switched on or off with the text of its
// value box, filled from an experiment and written back to it, and the
// checks made on OK.
#include <array>
#include <string>

class ExperimentClass;

namespace expedit {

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
std::string NumberText(float v);

// The experiment's limits, temperatures in the preferred unit.
SafetyForm SafetyFromExperiment(const ExperimentClass& e);
// The checks of OK, each failure with its message (first range failure
// ends the checks). A lower limit above its upper limit is refused when
// both are switched on.
bool ValidSafetyEntries(SafetyForm& form);
// Writes the form back (temperatures converted to kelvin). Call only
// after ValidSafetyEntries passed.
void SafetyToExperiment(const SafetyForm& form, ExperimentClass& e);

}  // namespace expedit
