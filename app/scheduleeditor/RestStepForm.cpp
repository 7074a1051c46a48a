/*
 * Moves a rest step between the schedule and the dialog's boxes and lists, and checks the entries
 * before they go back. The editor calls FillNew or Fill, shows the form, and calls Store when OK
 * was pressed. Durations are shown in the chosen unit but stored in seconds by way of
 * kDurationUnitFactors. Rates and units are held as list positions, which start at -1, none
 * chosen.
 */
#include "scheduleeditor/RestStepForm.h"

#include <cmath>
#include <limits>

#include "schedule/Validate.h"

using stepforms::CheckFault;
using stepforms::NumberText;
using stepforms::SingleOf;

CheckFault RestStepForm::ValidEntries() {
  // BoosterSelection is the model code plus 1, so 0 gives -1, no booster. Range 0 matters only to
  // the charge limits.
  const InstrumentLimits L = GetInstrumentLimits(Boosters, static_cast<int16_t>(BoosterSelection - 1), 0,
                                                Units.temperatureUnit);
  auto fault = [this](std::string message, int tab, std::vector<std::string> controls, bool exclamation = false) {
    return stepforms::Fault(SelectedTab, Yellow, std::move(message), tab, std::move(controls), exclamation);
  };
  std::optional<float> d = SingleOf(DurationText, Units.decimal);
  if (!d) return fault("You must enter a Duration value", General, {"txtDuration"});
  if (*d < 0.001f || *d > 1000.0f)
    return fault("The Duration value must be between " + NumberText(0.001f, Units.decimal) + " and " + "1000", General,
                 {"txtDuration"});
  // The step gets at least 0.001 seconds in every unit (the bounds above
  // already hold for seconds).
  std::optional<float> c = SingleOf(ChangeText, Units.decimal);
  if (NormalMode) {
    // Repaired rather than refused: the box is disabled in normal mode, yet Store needs a number
    // from it in either mode.
    if (!c) ChangeText = NumberText(0.2f, Units.decimal);
  } else {
    if (!c) return fault("You must enter an Amount of Change value", General, {"txtChange"});
    if (!(*c > 0)) return fault("The amount of change value must be positive and non-zero", General, {"txtChange"});
  }
  if (!NormalMode && !RecordingRatesValid(static_cast<int16_t>(BackgroundRate), static_cast<int16_t>(MaxRate)))
    return fault("The background rate must be slower than the maximum rate.", General, {"cboBackground", "cboMax"});
  return stepforms::ExitRowsFault(L, Rows, Termination, SelectedTab, Units);
}

bool RestStepForm::Ok(CheckFault* out) {
  // The final "*" goes with a generated description; the editor's ShownName takes it off again for
  // the step list.
  return stepforms::RunOk(*this, out, [this] { return GeneratedDescription() + "*"; });
}

std::string RestStepForm::GeneratedDescription() const {
  // A position of -1 gives an empty text instead of reading outside the table.
  const std::string unit = DurationUnit >= 0 && DurationUnit < 6 ? kDurationUnitTexts[DurationUnit] : "";
  const std::string rate = NormalRate >= 0 && NormalRate < 9 ? kSampleRateTexts[NormalRate] : "";
  return "Rest for " + DurationText + " " + unit + " " + rate;
}

void RestStepForm::FillNew(bool, int) {
  Comment.clear();
  NormalMode = true;
  NormalRate = 2;
  ChangeText = NumberText(0.2f, Units.decimal);
  BackgroundRate = 3;
  MaxRate = 7;
  // With unit 0 this is 60 seconds, as Store takes that unit's number without a factor.
  DurationText = "60";
  DurationUnit = 0;
  OutputA = OutputB = OutputC = false;
}

void RestStepForm::Fill(const StepClass& step, int) {
  using stepforms::ListPosition;
  Comment = stepforms::ShownComment(step.Name());
  DurationUnit = ListPosition(step.DurationUnit, 6, "Duration unit", true);
  const double d = step.Duration;
  if (DurationUnit == 0) DurationText = NumberText(step.Duration, Units.decimal);
  if (DurationUnit == 1 || DurationUnit == 2)
    DurationText = NumberText(static_cast<float>(d / kDurationUnitFactors[DurationUnit]), Units.decimal);
  if (DurationUnit >= 3) DurationText = NumberText(d / kDurationUnitFactors[DurationUnit], Units.decimal);
  NormalMode = step.NormalMode;
  NormalRate = ListPosition(step.NormalRate, 9, "Sample rate", true);
  ChangeText = NumberText(step.Change, Units.decimal);
  BackgroundRate = ListPosition(step.BackgroundRate, 5, "Minimum rate", true);
  MaxRate = ListPosition(step.MaxMocRate, 9, "Maximum rate", true);
  stepforms::FillExitRows(Rows, step, Units);
  OutputA = step.ControlOutputAStatus;
  OutputB = step.ControlOutputBStatus;
  OutputC = step.ControlOutputCStatus;
}

void RestStepForm::Store(StepClass& step) const {
  // Works on a copy, so a conversion that throws leaves the caller's step as it was; the last line
  // hands over the finished copy.
  StepClass s = step;
  s.Name(Comment);
  s.UseFra = false;
  s.DurationUnit = static_cast<int16_t>(DurationUnit);
  // Position -1 shares the branch for seconds because it must not index the factor table.
  if (DurationUnit <= 0) {
    s.Duration = stepforms::RequireSingle(DurationText, "The duration", Units.decimal);
  } else {
    const double seconds =
        stepforms::RequireDouble(DurationText, "The duration", Units.decimal) * kDurationUnitFactors[DurationUnit];
    // Tested before the cast, since converting a double beyond single's range is undefined; the
    // negated form refuses NaN as well.
    if (!(std::fabs(seconds) <= std::numeric_limits<float>::max()))
      throw stepforms::StepFormError("The duration of the step is out of range");
    s.Duration = static_cast<float>(seconds);
  }
  s.NormalMode = NormalMode;
  s.NormalRate = static_cast<int16_t>(NormalRate);
  s.Change = stepforms::RequireSingle(ChangeText, "The amount of change", Units.decimal);
  s.ChangeUnit = 0;
  s.BackgroundRate = static_cast<int16_t>(BackgroundRate);
  s.MaxMocRate = static_cast<int16_t>(MaxRate);
  stepforms::StoreExitRows(Rows, s, Units);
  s.ControlOutputAStatus = OutputA;
  s.ControlOutputBStatus = OutputB;
  s.ControlOutputCStatus = OutputC;
  step = std::move(s);
}
