#pragma once
// What the step dialogs share: the texts of numbers in their boxes, the
// shown comment of a step, the sixteen termination rows and the step
// dialog protocol (OK, Cancel, Next, Previous), the failure a binding
// reports, and the range lists of the power boosters.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "schedule/Step.h"
#include "schedule/Validate.h"

namespace stepforms {

// The one message of every step binding that cannot fill or store a step.
inline constexpr const char* kStepLoadError =
    "An error occured whilst loading the step information. This is probably due to a corrupt schedule file. "
    "Try removing this step and adding it again.";

// A stored code that a list has no place for, or a box whose text is no
// number: the binding stops with kStepLoadError.
class StepFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's decimal character and preferred temperature unit (0 'C, 1 'F,
// 2 K), in which a step dialog shows and reads numbers; handed in by
// whoever makes the dialog.
struct UserUnits {
  char decimal = '.';
  int16_t temperatureUnit = 0;
};

// A number as a box shows it: the short general form (7 significant digits
// for single, 15 for double precision) with the user's decimal character.
std::string NumberText(float value, char decimal);
std::string NumberText(double value, char decimal);
// A box's text as a number in the user's format; nothing when it is empty,
// not a number, or (for single precision) beyond the range of a single.
std::optional<double> DoubleOf(const std::string& text, char decimal);
std::optional<float> SingleOf(const std::string& text, char decimal);
// The same, but a text that is no number stops the binding.
float RequireSingle(const std::string& text, const char* what, char decimal);
double RequireDouble(const std::string& text, const char* what, char decimal);

// The comment box for a step's name: the trimmed name, or empty when it
// ends in "*" (a generated description, made afresh at the next OK).
std::string ShownComment(const std::string& name);
// A comment of nothing but blanks.
bool IsBlank(const std::string& comment);
// A list position read from a stored code: refused when the list has no
// such position (count entries), except -1 (nothing chosen) when allowed.
int ListPosition(int code, int count, const char* what, bool allowNone = false);

// ---- Termination rows ----------------------------------------------------------

using ExitRows = std::array<ExitRowInput, StepClass::kExitRows>;

// Fresh rows as a dialog loads them: unticked, nothing chosen, "0", disabled.
ExitRows NewExitRows();
// Ticking a row enables its three value controls, clearing disables them;
// their contents stay.
void SetRowEnabled(ExitRowInput& row, bool ticked);
// Quantity, condition, threshold (temperature in the user's unit), then
// the tick. A quantity or condition the lists lack stops the binding.
void FillExitRows(ExitRows& rows, const StepClass& step, const UserUnits& units);
// Every row into the step's exit conditions (temperature back to kelvin).
// Throws StepFormError when a threshold is no number.
void StoreExitRows(const ExitRows& rows, StepClass& step, const UserUnits& units);
// The quantity list's texts with the temperature entry in the user's unit.
std::vector<std::string> QuantityTexts(bool withTemperatureUnit, int16_t temperatureUnit);

// ---- Protocol ------------------------------------------------------------------

// What a failed check asks the dialog to show.
struct CheckFault {
  std::string message;
  int tab = 0;                    // 0-based page to bring forward
  std::vector<std::string> yellow;  // control names to colour
  bool exclamation = false;       // exclamation icon instead of information
  bool noIcon = false;            // the exit-row messages show no icon
  bool empty() const { return message.empty(); }
};

// A failed check: brings page `tab` forward and colours the controls.
CheckFault Fault(int& selectedTab, std::set<std::string>& yellow, std::string message, int tab,
                 std::vector<std::string> controls, bool exclamation = false);
// The last check of every step dialog: the termination rows against the
// limits; on a fault page `tab` comes forward and the box has no icon.
CheckFault ExitRowsFault(const InstrumentLimits& limits, ExitRows& rows, int tab, int& selectedTab,
                         const UserUnits& units);

// The state every step dialog keeps of its buttons.
struct DialogFlags {
  bool OkPressed = false;
  bool WantNextStep = false;
  bool WantPreviousStep = false;
};

// The buttons every step dialog has beside OK, over the form's own Ok: Next
// and Previous are OK that also asks the schedule editor for the step after
// or before; Cancel leaves the step as it was.
template <class Form>
class StepButtons {
 public:
  DialogFlags Flags;

  bool Next(CheckFault* fault = nullptr) {
    Flags.WantNextStep = true;
    return static_cast<Form&>(*this).Ok(fault);
  }
  bool Previous(CheckFault* fault = nullptr) {
    Flags.WantPreviousStep = true;
    return static_cast<Form&>(*this).Ok(fault);
  }
  void Cancel() { Flags.OkPressed = false; }
};

// ---- Power booster range lists --------------------------------------------------

// Voltage range texts: the instrument's own list, or a booster's (model 0-8).
std::vector<std::string> VoltageRangeTexts(int model);
// Current range texts of the normal step dialog (7 entries).
std::vector<std::string> NormalCurrentRangeTexts(int model);
// Current range texts of the impedance step dialog: twelve for every model,
// positions 7-11 the auto-range minima of positions 2-6 of the same list,
// "-" where the booster lacks that range.
std::vector<std::string> ImpedanceCurrentRangeTexts(int model);
// True for a model code with range lists of its own (0-8).
bool HasBoosterRanges(int model);

// OK of a step dialog: the checks (the fault into `out`), then a blank
// comment takes the dialog's description and OK counts as pressed.
template <class Form, class Describe>
bool RunOk(Form& form, CheckFault* out, Describe describe) {
  CheckFault f = form.ValidEntries();
  if (!f.empty()) {
    if (out) *out = std::move(f);
    return false;
  }
  if (IsBlank(form.Comment)) form.Comment = describe();
  form.Flags.OkPressed = true;
  return true;
}

}  // namespace stepforms
