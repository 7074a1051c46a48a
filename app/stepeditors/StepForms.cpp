/*
 * Turns a stored step into the texts and list positions a step dialog holds, and turns them back.
 * Reading and storing the exit rows mirror each other, with temperatures crossing between kelvin
 * and the user's unit on the way. Trouble is reported in two ways: a code or text that cannot be
 * bound throws StepFormError, while an entry that fails a check comes back as a CheckFault for the
 * dialog to show. Apart from constant tables nothing is kept here; rows, selected tab and coloured
 * names belong to the caller.
 */
#include "stepeditors/StepForms.h"

#include <cmath>
#include <limits>

#include "shared/Format.h"
#include "shared/Temperature.h"
#include "shared/TextHelpers.h"

namespace stepforms {

std::string NumberText(float value, char decimal) { return SingleText(value, decimal); }
std::string NumberText(double value, char decimal) { return DoubleText(value, decimal); }

std::optional<double> DoubleOf(const std::string& text, char decimal) {
  std::optional<double> v = ParseNumber(text, decimal);
  // An infinity or NaN counts as no number, so callers receive finite values or nothing.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<float> SingleOf(const std::string& text, char decimal) {
  std::optional<double> v = DoubleOf(text, decimal);
  // The range is tested while the value is still a double, because casting one beyond float's
  // range is undefined. 1e39 exceeds the limit of about 3.4e38 and gives nothing.
  if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(*v);
}

float RequireSingle(const std::string& text, const char* what, char decimal) {
  std::optional<float> v = SingleOf(text, decimal);
  if (!v) throw StepFormError(std::string(what) + " is not a number: '" + text + "'");
  return *v;
}

double RequireDouble(const std::string& text, const char* what, char decimal) {
  std::optional<double> v = DoubleOf(text, decimal);
  if (!v) throw StepFormError(std::string(what) + " is not a number: '" + text + "'");
  return *v;
}

std::string ShownComment(const std::string& name) {
  std::string t = TrimString(name);
  // The empty test must come first, since back() on an empty string is undefined. Just the last
  // character after trimming counts: "Rest * " gives an empty box, "a*b" is shown whole.
  if (!t.empty() && t.back() == '*') return {};
  return t;
}

bool IsBlank(const std::string& comment) { return TrimString(comment).empty(); }

int ListPosition(int code, int count, const char* what, bool allowNone) {
  // Without allowNone, -1 falls through to the range test and throws like other bad codes. With
  // count 7, codes 0 to 6 pass and 7 throws.
  if (allowNone && code == -1) return -1;
  if (code < 0 || code >= count)
    throw StepFormError(std::string(what) + " " + std::to_string(code) + " has no entry in its list");
  return code;
}

ExitRows NewExitRows() {
  ExitRows rows{};
  for (ExitRowInput& r : rows) {
    r.Enabled = 0;
    r.Quantity = -1;
    r.QuantityListCount = 7;
    r.Condition = -1;
    // One character, the text "0". It has to be a number because StoreExitRows parses the
    // threshold of unticked rows too.
    r.Threshold.assign(1, '0');
    r.ThresholdEnabled = false;
  }
  return rows;
}

// Keeps the tick and the enabled state of the value controls together; StoreExitRows reads a row
// as ticked when Enabled is exactly 1.
void SetRowEnabled(ExitRowInput& row, bool ticked) {
  row.Enabled = ticked ? 1 : 0;
  row.ThresholdEnabled = ticked;
}

void FillExitRows(ExitRows& rows, const StepClass& step, const UserUnits& units) {
  for (int i = 0; i < StepClass::kExitRows; ++i) {
    const ExitStepClass& e = step.ExitSteps[static_cast<size_t>(i)];
    ExitRowInput& r = rows[static_cast<size_t>(i)];
    r.Quantity = ListPosition(e.Quantity, 7, "Exit quantity", true);
    r.Condition = ListPosition(e.Condition, 2, "Exit condition", true);
    // The stored quantity decides the conversion, so a value of another kind is shown as stored.
    const float shown = e.Quantity == ExitQuantityTemperature
                            ? KelvinToPreferedTemperatureUnits(e.Value, units.temperatureUnit)
                            : e.Value;
    r.Threshold = NumberText(shown, units.decimal);
    SetRowEnabled(r, e.Enabled);
  }
}

// Rows are written in order, so when a threshold throws, the rows before it are already in the
// step.
void StoreExitRows(const ExitRows& rows, StepClass& step, const UserUnits& units) {
  for (int i = 0; i < StepClass::kExitRows; ++i) {
    const ExitRowInput& r = rows[static_cast<size_t>(i)];
    ExitStepClass& e = step.ExitSteps[static_cast<size_t>(i)];
    e.Quantity = static_cast<int16_t>(r.Quantity);
    e.Condition = static_cast<int16_t>(r.Condition);
    const float v = RequireSingle(r.Threshold, "An exit-step threshold", units.decimal);
    // Relies on e.Quantity having been set from the row just above; the old quantity would pick
    // the wrong conversion.
    e.Value = e.Quantity == ExitQuantityTemperature ? PreferedTemperatureUnitsToKelvin(v, units.temperatureUnit) : v;
    e.Enabled = r.Enabled == 1;
  }
}

std::vector<std::string> QuantityTexts(bool withTemperatureUnit, int16_t temperatureUnit) {
  std::vector<std::string> out(std::begin(kExitQuantityTexts), std::end(kExitQuantityTexts));
  if (withTemperatureUnit) out[5] = "Temperature (" + GetTemperatureUnits(temperatureUnit) + ")";
  return out;
}

// Names are added to the yellow set without clearing it, so earlier ones stay until the caller
// removes them. They are read from f.yellow because controls has been moved from by then.
CheckFault Fault(int& selectedTab, std::set<std::string>& yellow, std::string message, int tab,
                 std::vector<std::string> controls, bool exclamation) {
  CheckFault f;
  f.message = std::move(message);
  f.tab = tab;
  f.yellow = std::move(controls);
  f.exclamation = exclamation;
  selectedTab = tab;
  for (const auto& c : f.yellow) yellow.insert(c);
  return f;
}

// An empty message from the validation means the rows pass, and the selected tab is left alone.
// Unlike Fault, this returns the control names in the result without adding them to a set.
CheckFault ExitRowsFault(const InstrumentLimits& limits, ExitRows& rows, int tab, int& selectedTab,
                         const UserUnits& units) {
  ExitRowsCheck check = ValidateTerminationConditions(limits, rows, units.temperatureUnit, units.decimal);
  CheckFault f;
  if (check.Message.empty()) return f;
  f.message = check.Message;
  f.tab = tab;
  f.noIcon = true;
  selectedTab = tab;
  static constexpr const char* kRowControls[] = {"", "cboQuantity", "cboCondition", "txtThreshold"};
  // A negative FaultRow means the message belongs to no single control. Otherwise row 3 with
  // control value 1 gives "cboQuantity(3)".
  if (check.FaultRow >= 0)
    f.yellow.push_back(std::string(kRowControls[static_cast<int>(check.FaultControl)]) + "(" +
                       std::to_string(check.FaultRow) + ")");
  return f;
}

// ---- Booster ranges ------------------------------------------------------------

namespace {

using V4 = std::array<const char*, 4>;
using C7 = std::array<const char*, 7>;

// The first index is the booster model and the second the list position, with auto-ranging at
// position 0.
constexpr V4 kVoltage[9] = {
    {"Auto-range", "100V (50V max)", "10V", "1V"}, {"Auto-range", "100V (12V max)", "10V", "1V"},
    {"Auto-range", "100V (24V max)", "10V", "1V"}, {"Auto-range", "100V (50V max)", "10V", "1V"},
    {"Auto-range", "100V (50V max)", "10V", "1V"}, {"Auto-range", "10V (6V max)", "1V", "100mV"},
    {"Auto-range", "10V (8V max)", "1V", "100mV"}, {"Auto-range", "10V", "1V", "100mV"},
    {"Auto-range", "100V", "10V", "1V"},
};

// "-" fills the places of ranges a booster lacks, so that each list keeps seven positions.
constexpr C7 kCurrent[9] = {
    {"Auto-range", "50kA (25A max)", "5kA (25A max)", "500A (25A max)", "50A (25A max)", "5A", "500mA"},
    {"Auto-range", "5kA (20A max)", "500A (20A max)", "50A (20A max)", "5A", "500mA", "50mA"},
    {"Auto-range", "5kA (10A max)", "500A (10A max)", "50A (10A max)", "5A", "500mA", "50mA"},
    {"Auto-range", "5kA (5A max)", "500A (5A max)", "50A (5A max)", "5A", "500mA", "50mA"},
    {"Auto-range", "5kA (-25A max)", "500A (-25A max)", "50A (-25A max)", "5A", "500mA", "50mA"},
    {"Auto-range (500A)", "50kA (100A max)", "5kA (100A max)", "500A (100A max)", "50A", "-", "-"},
    {"Auto-range (50A)", "50kA (50A max)", "5kA (50A max)", "500A (50A max)", "50A", "-", "-"},
    {"Auto-range (500A)", "50kA (60A max)", "5kA (60A max)", "500A (60A max)", "50A", "-", "-"},
    {"Auto-range", "5kA (3A max)", "500A (3A max)", "50A (3A max)", "5A (3A max)", "500mA", "50mA"},
};

}  // namespace

// Guards the index into both tables above; accepting another model needs a new row in each.
bool HasBoosterRanges(int model) { return model >= 0 && model <= 8; }

std::vector<std::string> VoltageRangeTexts(int model) {
  if (!HasBoosterRanges(model)) return {std::begin(kVoltageRangeTexts), std::end(kVoltageRangeTexts)};
  const V4& v = kVoltage[model];
  return {v.begin(), v.end()};
}

std::vector<std::string> NormalCurrentRangeTexts(int model) {
  if (!HasBoosterRanges(model)) return {std::begin(kCurrentRangeTexts), std::begin(kCurrentRangeTexts) + 7};
  const C7& c = kCurrent[model];
  return {c.begin(), c.end()};
}

std::vector<std::string> ImpedanceCurrentRangeTexts(int model) {
  std::vector<std::string> out = NormalCurrentRangeTexts(model);
  // Positions 7-11 choose auto-ranging down to the range of positions 2-6.
  for (size_t k = 2; k <= 6; ++k) {
    const std::string& lowest = out[k];
    // For model 0, position 2 "5kA (25A max)" yields position 7 "Auto-range, minimum 5kA (25A
    // max)". The new string is complete before push_back can reallocate the vector that lowest
    // refers into.
    out.push_back(lowest == "-" ? std::string("-") : "Auto-range, minimum " + lowest);
  }
  return out;
}

}  // namespace stepforms
