/*
 * Edits one constant, ramp or pulse step as box texts and list positions, and converts it to and
 * from a StepClass. Choosing a signal or control mode runs rules that enable boxes, fix selections
 * and rebuild the duration unit list, so both must be set before a duration unit that depends on
 * them. FillNew or Fill loads the controls, ValidEntries checks them stage by stage and tidies
 * some of their texts, and Store converts them back. Store reads the boxes again, so it relies on
 * the tidied texts that ValidEntries leaves behind.
 */
#include "stepeditors/NormalStepForm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "schedule/Validate.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"

using stepforms::CheckFault;
using stepforms::NumberText;
using stepforms::SingleOf;

namespace {

// These three tables run parallel to ValueText and ValueEnabled: start, end, amplitude, period,
// dwell. A new value box needs an entry at the same position in each of them.
constexpr const char* kValueBoxes[5] = {"txtStart", "txtEnd", "txtAmplitude", "txtPeriod", "txtDwell"};
constexpr const char* kValueDefaults[5] = {"0", "1", "1", "10", "5"};
constexpr const char* kValueMustEnter[5] = {"You must enter a Start value", "You must enter a End value",
                                            "You must enter an Amplitude value", "You must enter a Period value",
                                            "You must enter a Pulse Width value"};
// Indexed by control mode and also by change unit, in the order of the lo and hi limits in Checks.
// The leading blank lets the word follow a number directly.
constexpr const char* kModeUnitWords[4] = {" volts", " amps", " watts", " ohms"};

std::string Limit(float v, char decimal) { return NumberText(v, decimal); }

bool IsPulseSignal(int signal) { return signal == SignalPulseSquare || signal == SignalPulseTriangular; }

}  // namespace

NormalStepForm::NormalStepForm(stepforms::UserUnits units, const std::vector<PowerBoosterLimitsType>& boosters)
    : Units(units), Boosters(boosters) {
  VRangeItems = stepforms::VoltageRangeTexts(-1);
  IRangeItems = stepforms::NormalCurrentRangeTexts(-1);
  durationItems_.assign(std::begin(kDurationUnitTexts), std::end(kDurationUnitTexts));
  ApplyModeRule();  // nothing chosen yet: only the recording rule applies
}

// ---- Handling of the selections --------------------------------------------------

void NormalStepForm::SetSignal(int position) {
  if (position == signal_) return;
  signal_ = position;
  ApplySignalRule();
}

void NormalStepForm::SetMode(int position) {
  if (position == mode_) return;
  // Stored before the rule runs, because the rule and the ramp rate caption in the duration list
  // both read mode_.
  mode_ = position;
  ApplyModeRule();
}

// Position -1 means no unit is chosen. The upper bound is the list as it stands now: the rate or
// pulse entry exists only while a ramp or pulse signal is selected, so choosing it under a
// constant signal throws.
void NormalStepForm::SetDurationUnit(int position) {
  if (position < -1 || position >= static_cast<int>(durationItems_.size()))
    throw stepforms::StepFormError("Duration unit " + std::to_string(position) + " has no entry in its list");
  durationUnit_ = position;
}

void NormalStepForm::SetNormalMode(bool normal) { normalMode_ = normal; }

void NormalStepForm::ApplyModeRule() {
  if (mode_ < 0) return;
  // Power and resistance control allow a constant signal only, with both ranges and the bandwidth
  // held at position 0. Voltage and current control free the signal and ranges again but keep
  // whatever positions they have.
  const bool fixedSignal = mode_ == ModePower || mode_ == ModeResistance;
  if (fixedSignal) {
    // Goes through SetSignal rather than assigning signal_, so that the value boxes and the
    // duration list follow the forced change.
    SetSignal(SignalConstant);
    SignalEnabled = false;
    VRange = 0;
    IRange = 0;
    RangesEnabled = false;
    Bandwidth = 0;
  } else {
    SignalEnabled = true;
    RangesEnabled = true;
  }
  MinVoltageEnabled = mode_ == ModePower;
  // The relative/absolute choice exists under voltage control only. Any other mode puts it back to
  // position 0, so a caller that loads a stored choice must do so after SetMode.
  if (mode_ == ModeVoltage) {
    VoltageRelAbsEnabled = true;
  } else {
    VoltageRelAbs = 0;
    VoltageRelAbsEnabled = false;
  }
  // The ramp entry reads V/s or A/s depending on the mode, so the list goes stale when the mode
  // changes even if the signal does not.
  if (signal_ >= 0) RebuildDurationList();
}

void NormalStepForm::ApplySignalRule() {
  // A start, B end, C amplitude, D period, E dwell.
  static constexpr bool kOn[4][5] = {{true, false, false, false, false},
                                     {true, true, false, false, true},
                                     {true, false, true, true, true},
                                     {true, false, true, true, true}};
  if (signal_ >= 0 && signal_ < 4)
    for (int v = 0; v < 5; ++v) ValueEnabled[static_cast<size_t>(v)] = kOn[signal_][v];
  RebuildDurationList();
}

// Starts again from the plain time units and adds at most one last entry, whose meaning depends on
// the signal: a rate for a ramp, a count for a pulse. The selected position is carried over where
// it still makes sense.
void NormalStepForm::RebuildDurationList() {
  int keep = durationUnit_;
  durationItems_.assign(std::begin(kDurationUnitTexts), std::end(kDurationUnitTexts));
  if (signal_ == SignalConstant) {
    // A constant signal has no rate or count, so that selection falls back to the first unit
    // instead of being left empty.
    if (keep == kDurationUnitRate) keep = 0;
  } else if (signal_ == SignalRamp) {
    durationItems_.push_back(mode_ == ModeVoltage ? "V/s Ramp rate" : "A/s Ramp rate");
  } else if (IsPulseSignal(signal_)) {
    durationItems_.push_back("Pulses");
  }
  // Ramp rate and pulses share the last position, so changing from a pulse to a ramp keeps it
  // selected with its new meaning. A position beyond the rebuilt list becomes -1, which keeps
  // durationUnit_ usable as an index wherever it is not negative.
  durationUnit_ = keep < static_cast<int>(durationItems_.size()) ? keep : -1;
}

// A model without ranges of its own leaves the lists and selections untouched. Otherwise both
// selections are cleared, since a position in the old list may mean another range in the new one.
// Call it before Fill, which checks stored ranges against the list sizes and sets the positions.
void NormalStepForm::SetupForBooster(int model) {
  if (!stepforms::HasBoosterRanges(model)) return;
  VRangeItems = stepforms::VoltageRangeTexts(model);
  IRangeItems = stepforms::NormalCurrentRangeTexts(model);
  VRange = -1;
  IRange = -1;
}

std::string NormalStepForm::ValueLabel(int value) const {
  // The unit is looked up only for a chosen mode. Without one the captions use their neutral
  // wording, and period and dwell are in seconds in either case.
  const std::string unit = mode_ >= 0 ? GetModeUnit(static_cast<uint8_t>(mode_)) : "";
  switch (value) {
    case Start: return mode_ < 0 ? "A : Start value" : "A: Start (" + unit + ")";
    case End: return mode_ < 0 ? "B : End value" : "B: End (" + unit + ")";
    case Amplitude: return mode_ < 0 ? "C : Pulse amplitude" : "C: Pulse Amplitude (" + unit + ")";
    case Period: return mode_ < 0 ? "D : Period (s)" : "D: Period (s)";
    default: return mode_ < 0 ? "E : Dwell (s)" : "E: Dwell (s)";
  }
}

// ---- Checks --------------------------------------------------------------------

// The checks share what earlier ones found: the limits of the booster and
// range, the start and end levels, the amplitude, the period and the
// duration as typed. Each stage returns its first fault (empty when its
// boxes pass); the stages run in the order the boxes stand.
struct NormalStepForm::Checks {
  // BoosterSelection counts from 1 with 0 for none, while the limits lookup gets an index from 0,
  // so selection 2 becomes 1 and no booster becomes -1. An unchosen current range (-1) is looked
  // up as position 0.
  explicit Checks(NormalStepForm& form)
      : f(form),
        L(GetInstrumentLimits(form.Boosters, static_cast<int16_t>(form.BoosterSelection - 1),
                              static_cast<int16_t>(std::max(form.IRange, 0)), form.Units.temperatureUnit)),
        lo{L.VoltageMin, L.CurrentMin, L.PowerMin, L.ResistanceMin},
        hi{L.VoltageMax, L.CurrentMax, L.PowerMax, L.ResistanceMax} {}

  NormalStepForm& f;
  // L must stay declared before lo and hi: members are initialised in declaration order, and both
  // arrays are filled from L.
  const InstrumentLimits L;
  const float lo[4];
  const float hi[4];
  float duration = 0;
  // Holds start and end under the indexes Start and End. Levels fills it for disabled boxes too,
  // because later stages read both entries.
  float level[2] = {0, 0};
  float amplitude = 0;
  float period = 0;

  CheckFault Fault(std::string message, int tab, std::vector<std::string> controls, bool exclamation = false) {
    return stepforms::Fault(f.SelectedTab, f.Yellow, std::move(message), tab, std::move(controls), exclamation);
  }
  std::string Between(const char* what, float low, float high, const char* unit = "") const {
    return std::string("The ") + what + " value must be between " + Limit(low, f.Units.decimal) + " and " +
           Limit(high, f.Units.decimal) + unit;
  }
  // The entry box rule: a disabled box without a number takes its default;
  // an enabled one must hold a number a single can hold.
  struct Entry {
    std::optional<float> value;
    CheckFault fault;
  };
  // An empty value without a fault means the box is disabled and its limits need no check. A
  // number in a disabled box is kept, and only unreadable text is replaced, so that a later read
  // of the text finds a number. Callers that need the number of a disabled box read it from the
  // text again.
  Entry Box(std::string& text, bool enabled, const char* def, const char* mustEnter, const char* box, int tab) {
    std::optional<float> v = SingleOf(text, f.Units.decimal);
    if (!enabled) {
      if (!v) text = def;
      return {std::nullopt, {}};
    }
    if (!v) return {std::nullopt, Fault(mustEnter, tab, {box})};
    return {v, {}};
  }
  Entry ValueBox(int v) {
    const size_t i = static_cast<size_t>(v);
    return Box(f.ValueText[i], f.ValueEnabled[i], kValueDefaults[v], kValueMustEnter[v], kValueBoxes[v], General);
  }

  // Duration, in whatever the unit list shows.
  CheckFault Duration() {
    Entry d = Box(f.DurationText, true, "60", "You must enter a Duration value", "txtDuration", General);
    if (!d.fault.empty()) return d.fault;
    duration = *d.value;
    // The limits apply to the number as typed, before any unit is taken into account. StepLength
    // later judges the resulting time.
    if (duration < L.DurationMin || duration > L.DurationMax)
      return Fault(Between("Duration", L.DurationMin, L.DurationMax), General, {"txtDuration"});
    return {};
  }

  // Start and end levels, by the control mode.
  CheckFault Levels() {
    const int mode = f.mode_;
    for (int v = Start; v <= End; ++v) {
      const char* name = v == Start ? "Start" : "End";
      Entry e = ValueBox(v);
      if (!e.fault.empty()) return e.fault;
      if (!e.value) {
        // A disabled level is recorded but not range-checked, as when the end box is closed for a
        // constant signal.
        level[v] = SingleOf(f.ValueText[static_cast<size_t>(v)], f.Units.decimal).value_or(0);
        continue;
      }
      level[v] = *e.value;
      // Power and resistance levels must be above zero whatever the lower limit in lo says, so
      // this test comes before the range test and gives its own message.
      if ((mode == ModePower || mode == ModeResistance) && !(level[v] > 0))
        return Fault(std::string("The ") + name + " value must be positive and non-zero", General, {kValueBoxes[v]});
      if (mode >= 0 && mode < 4 && (level[v] < lo[mode] || level[v] > hi[mode]))
        return Fault(Between(name, lo[mode], hi[mode], kModeUnitWords[mode]), General, {kValueBoxes[v]});
    }
    return {};
  }

  // Pulse amplitude and the pulse's top level.
  CheckFault PulseAmplitude() {
    Entry a = ValueBox(Amplitude);
    if (!a.fault.empty()) return a.fault;
    // Recorded before the early return below, so the field is set even when the box is disabled or
    // the mode has no amplitude limits.
    amplitude = SingleOf(f.ValueText[Amplitude], f.Units.decimal).value_or(0);
    const int mode = f.mode_;
    if (!a.value || (mode != ModeVoltage && mode != ModeCurrent)) return {};
    const bool volts = mode == ModeVoltage;
    const float aLo = volts ? L.VoltageAmplitudeMin : L.CurrentAmplitudeMin;
    const float aHi = volts ? L.VoltageAmplitudeMax : L.CurrentAmplitudeMax;
    if (amplitude < aLo || amplitude > aHi)
      return Fault(Between("Amplitude", aLo, aHi, kModeUnitWords[mode]), General, {"txtAmplitude"});
    // An amplitude within its own limits can still push the pulse too far: start 3 and amplitude 4
    // reach 7, and it is this 7 that must lie within the limits of the mode. The finite test
    // catches a sum that overflows a single.
    const float top = level[Start] + amplitude;
    if (!std::isfinite(top) || top < lo[mode] || top > hi[mode])
      return Fault(Between("Start+Amplitude", lo[mode], hi[mode], kModeUnitWords[mode]), General, {"txtAmplitude"});
    return {};
  }

  // Period and dwell, taken as their absolute values.
  CheckFault PeriodAndDwell() {
    Entry p = ValueBox(Period);
    if (!p.fault.empty()) return p.fault;
    if (p.value) {
      // The sign is dropped in the box itself, so -10 becomes 10. Store reads the period without
      // taking its absolute value and depends on this rewrite.
      f.ValueText[Period] = NumberText(std::fabs(*p.value), f.Units.decimal);
      if (std::fabs(*p.value) < L.PeriodMin || std::fabs(*p.value) > L.PeriodMax)
        return Fault(Between("Period", L.PeriodMin, L.PeriodMax, " seconds"), General, {"txtPeriod"});
    }
    // Read from the text so that a disabled period also yields a number. StepLength multiplies by
    // it for a pulse count.
    period = std::fabs(SingleOf(f.ValueText[Period], f.Units.decimal).value_or(0));
    Entry w = ValueBox(Dwell);
    if (!w.fault.empty()) return w.fault;
    if (!w.value) return {};
    const float dwell = std::fabs(*w.value);
    f.ValueText[Dwell] = NumberText(dwell, f.Units.decimal);
    if (dwell < L.DwellMin || dwell > L.DwellMax)
      return Fault(Between("Dwell", L.DwellMin, L.DwellMax, " seconds"), General, {"txtDwell"});
    // Compares the text as shown, so a dwell that is formatted as 0 is refused as well. Ramps are
    // exempt here.
    if (IsPulseSignal(f.signal_) && f.ValueText[Dwell] == "0")
      return Fault("Dwell must be non-zero for triangular or square waves", General, {"txtDwell"});
    // The dwell must be strictly shorter than the period: 5 in a period of 10 passes, 10 in 10
    // does not.
    if (IsPulseSignal(f.signal_) && !(period > dwell))
      return Fault("Dwell must be less than the wave period", General, {"txtDwell"});
    return {};
  }

  // The duration in seconds the step will get: a rate or a pulse count
  // that gives no time (or no end) is refused here, not stored.
  CheckFault StepLength() {
    const double n = duration;
    const int unit = f.durationUnit_;
    double seconds = n;
    // Only whole pulses count: a period of 10 and an entry of 2.7 give 20 seconds, and an entry of
    // 0.9 gives 0, which the lower limit below refuses.
    if (unit == kDurationUnitRate && IsPulseSignal(f.signal_)) seconds = period * std::trunc(std::fabs(n));
    else if (unit == kDurationUnitRate) seconds = std::fabs((static_cast<double>(level[End]) - level[Start]) / n);
    else if (unit > 0 && unit < kDurationUnitRate) seconds = n * kDurationUnitFactors[unit];
    // The upper bound is the largest single because the step keeps its duration as one.
    if (!std::isfinite(seconds) || seconds > std::numeric_limits<float>::max())
      return Fault("The step would never end: please enter another Duration value", General, {"txtDuration"});
    if (static_cast<float>(seconds) < 0.001f)
      return Fault("The step would last less than 0.001 seconds: please enter another Duration value", General,
                   {"txtDuration"});
    // A ramp's dwell is judged against the length in seconds, so this check has to wait until the
    // unit has been resolved.
    if (f.signal_ == SignalRamp) {
      std::string m = ValidateRampDwell(static_cast<float>(seconds),
                                        SingleOf(f.ValueText[Dwell], f.Units.decimal).value_or(0), f.Units.decimal);
      if (!m.empty()) return Fault(std::move(m), General, {"txtDwell"});
    }
    return {};
  }

  // The signal's peak within the chosen range.
  CheckFault PeakInRange() {
    float peak = std::fabs(level[Start]);
    if (f.signal_ == SignalRamp) peak = level[End] > level[Start] ? std::fabs(level[End]) : std::fabs(level[Start]);
    else if (IsPulseSignal(f.signal_)) peak = std::fabs(level[Start] + amplitude);
    // Only positions with a full-scale value to compare are checked. Position 0 and an unchosen
    // range pass, and the bounds also guard the table index.
    const int vr = f.VRange, ir = f.IRange;
    if (f.mode_ == ModeVoltage && vr >= 1 && vr <= 3 && peak > L.VoltageRangeFullScale[static_cast<size_t>(vr)])
      return Fault("The voltage signal that you have requested will exceed this range.\r\n\r\nPlease select a higher range.",
                   General, {"cboVRange"}, true);
    if (f.mode_ == ModeCurrent && ir >= 1 && ir <= 6 && peak > L.CurrentRangeFullScale[static_cast<size_t>(ir)])
      return Fault("The current signal that you have requested will exceed this range.\r\n\r\nPlease select a higher range.",
                   General, {"cboIRange"}, true);
    return {};
  }

  // Minimum discharge voltage (power control); a disabled box gets its default.
  CheckFault MinimumVoltage() {
    // The box is open under power control only, as set by ApplyModeRule.
    Entry mv = Box(f.MinVoltageText, f.MinVoltageEnabled, "0", "You must enter a Minimum Discharge Voltage value",
                   "txtMinVoltage", General);
    if (!mv.fault.empty()) return mv.fault;
    if (mv.value && (*mv.value < L.MinDischargeVoltageMin || *mv.value > L.MinDischargeVoltageMax))
      return Fault(Between("Minimum Discharge Voltage", L.MinDischargeVoltageMin, L.MinDischargeVoltageMax), General,
                   {"txtMinVoltage"});
    return {};
  }

  // Amount of change, and the recording rates of measure-on-change.
  CheckFault Measurements() {
    // The change box counts as enabled only when normal recording is off. The tab name is
    // qualified here because inside Checks the plain name Measurements means this method.
    Entry c = Box(f.ChangeText, !f.normalMode_, "0.2", "You must enter an Amount of Change value", "txtChange",
                  NormalStepForm::Measurements);
    if (!c.fault.empty()) return c.fault;
    if (c.value) {
      if (!(*c.value > 0))
        return Fault("The amount of change value must be positive and non-zero", NormalStepForm::Measurements,
                     {"txtChange"});
      const int unit = f.ChangeUnit;
      // A change can be no larger than the whole span of its quantity: limits of -10 and 10 would
      // allow up to 20. The quantity comes from the change unit, which may differ from the control
      // mode.
      if (unit >= 0 && unit < 4 && *c.value > hi[unit] - lo[unit])
        return Fault("The amount of change value must be between 0 and " + Limit(hi[unit] - lo[unit], f.Units.decimal) +
                         kModeUnitWords[unit],
                     NormalStepForm::Measurements, {"txtChange"});
    }
    if (!f.normalMode_ && !RecordingRatesValid(static_cast<int16_t>(f.BackgroundRate), static_cast<int16_t>(f.MaxRate)))
      return Fault("The background rate must be slower than the maximum rate.", NormalStepForm::Measurements,
                   {"cboBackground", "cboMax"});
    return {};
  }
};

CheckFault NormalStepForm::ValidEntries() {
  // Built anew for each call, so the limits match the booster and current range selected at that
  // moment.
  Checks checks(*this);
  using Stage = CheckFault (Checks::*)();
  // The order is binding: StepLength needs the levels, period and duration found before it, and
  // PeakInRange needs the levels and amplitude. The first fault ends the run, so later boxes are
  // not tidied until it is cleared.
  for (Stage stage : {&Checks::Duration, &Checks::Levels, &Checks::PulseAmplitude, &Checks::PeriodAndDwell,
                      &Checks::StepLength, &Checks::PeakInRange, &Checks::MinimumVoltage, &Checks::Measurements}) {
    CheckFault fault = (checks.*stage)();
    if (!fault.empty()) return fault;
  }
  return stepforms::ExitRowsFault(checks.L, Rows, Termination, SelectedTab, Units);
}

bool NormalStepForm::Ok(CheckFault* out) {
  // Cutting at 63 characters leaves room for the asterisk, so the generated text never exceeds 64.
  return stepforms::RunOk(*this, out, [this] { return GeneratedDescription().substr(0, 63) + "*"; });
}

// Built from the box texts as they stand, with an unreadable level counted as 0. Without a chosen
// signal the result is empty.
std::string NormalStepForm::GeneratedDescription() const {
  if (signal_ < 0 || signal_ > 3) return {};
  const std::string unit = mode_ >= 0 ? GetModeUnit(static_cast<uint8_t>(mode_)) : "";
  const float start = SingleOf(ValueText[Start], Units.decimal).value_or(0);
  const std::string A = GenerateEngineeringNumberString(start, Units.decimal);
  const std::string duration =
      DurationText + " " + (durationUnit_ >= 0 ? durationItems_[static_cast<size_t>(durationUnit_)] : "");
  const std::string recording =
      normalMode_ ? (NormalRate >= 0 && NormalRate < 9 ? kSampleRateTexts[NormalRate] : "")
                  : "Measure on " + ChangeText + (ChangeUnit >= 0 && ChangeUnit < 4 ? kChangeUnitTexts[ChangeUnit] : "") +
                        " change";
  const std::string shape = kSignalTypeTexts[signal_];
  if (signal_ == SignalConstant) return shape + " " + A + unit + " for " + duration + " " + recording;
  // A ramp names its end level, a pulse the level it reaches: start 2 and amplitude 3 are
  // described as 2 to 5.
  const float endValue =
      signal_ == SignalRamp ? SingleOf(ValueText[End], Units.decimal).value_or(0)
                            : start + SingleOf(ValueText[Amplitude], Units.decimal).value_or(0);
  // A ramp given by its rate runs "at" that rate, while a time or a pulse count reads "for".
  const std::string joint = signal_ == SignalRamp && durationUnit_ == kDurationUnitRate ? " at " : " for ";
  return shape + " " + A + unit + " to " + GenerateEngineeringNumberString(endValue, Units.decimal) + unit + joint + duration + " " +
         recording;
}

// ---- Binding -----------------------------------------------------------------

void NormalStepForm::FillNew(bool boosterChosen, int) {
  Comment.clear();
  // Signal and mode come first because their rules overwrite selections and rebuild the unit list
  // that SetDurationUnit checks against.
  SetSignal(SignalConstant);
  SetMode(ModeVoltage);
  DurationText = std::string("60");
  SetDurationUnit(0);
  ValueText = {"0", "1", "1", "10", "5"};
  VoltageRelAbs = 0;
  SetNormalMode(true);
  NormalRate = 2;
  // Formatted rather than written as a literal, so that it shows the user's decimal character.
  ChangeText = NumberText(0.2f, Units.decimal);
  ChangeUnit = 1;
  BackgroundRate = 3;
  MaxRate = 7;
  VRange = 0;
  IRange = 0;
  Bandwidth = boosterChosen ? 2 : 0;
  MinVoltageText.assign(1, '0');
  OutputA = OutputB = OutputC = false;
}

void NormalStepForm::Fill(const StepClass& step, int iStepNum) {
  using stepforms::ListPosition;
  Comment = stepforms::ShownComment(step.Name());
  // The signal is set before the mode, so a stored power or resistance step ends up with a
  // constant signal whatever its stored signal type. Both precede the unit, which may need the
  // rate or pulse entry in the list.
  SetSignal(ListPosition(step.SubType, 4, "Signal type"));
  SetMode(ListPosition(step.mode, 4, "Control mode"));
  SetDurationUnit(step.DurationUnit);
  // The step keeps its duration in seconds. Each time unit divides by the factor that Store
  // multiplies with, and the rate entry works back to a rate or count through ShownDuration.
  const double d = step.Duration;
  switch (step.DurationUnit) {
    case 0: DurationText = NumberText(step.Duration, Units.decimal); break;
    case 1:
    case 2:
      DurationText = NumberText(static_cast<float>(d / kDurationUnitFactors[step.DurationUnit]), Units.decimal);
      break;
    case 3:
    case 4:
    case 5: DurationText = NumberText(d / kDurationUnitFactors[step.DurationUnit], Units.decimal); break;
    case kDurationUnitRate:
      // A stored duration of 0 has no rate or count: it shows 0 and must
      // be entered again.
      DurationText = NumberText(static_cast<float>(ShownDuration(step)), Units.decimal);
      break;
    default: break;
  }
  const char dec = Units.decimal;
  ValueText = {NumberText(step.StartLevel, dec), NumberText(step.EndLevel, dec), NumberText(step.Amplitude, dec),
               NumberText(step.Period, dec), NumberText(step.Dwell, dec)};
  // The first step has its voltage relationship fixed at position 0 and the choice closed. This
  // must follow SetMode, whose rule opens the choice under voltage control.
  if (iStepNum == 0) {
    VoltageRelAbs = 0;
    VoltageRelAbsEnabled = false;
  } else {
    VoltageRelAbs = ListPosition(step.VoltageRelationship, 2, "Voltage relationship");
  }
  SetNormalMode(step.NormalMode);
  NormalRate = ListPosition(step.NormalRate, 9, "Sample rate");
  ChangeText = NumberText(step.Change, Units.decimal);
  ChangeUnit = ListPosition(step.ChangeUnit, 4, "Change unit");
  BackgroundRate = ListPosition(step.BackgroundRate, 5, "Minimum rate");
  MaxRate = ListPosition(step.MaxMocRate, 9, "Maximum rate");
  stepforms::FillExitRows(Rows, step, Units);
  // The valid positions depend on the range lists now loaded, which differ between boosters.
  // Setting the ranges after SetMode also keeps the mode rule from overwriting them.
  VRange = ListPosition(step.VoltageRange, static_cast<int>(VRangeItems.size()), "Voltage range");
  IRange = ListPosition(step.CurrentRange, static_cast<int>(IRangeItems.size()), "Current range");
  // The step stores the bandwidth one higher than its list position, with 0 for no choice: a
  // stored 3 selects position 2, and Store turns 2 back into 3.
  Bandwidth = step.BandWidth == 0 ? -1 : ListPosition(step.BandWidth - 1, 6, "Bandwidth");
  MinVoltageText = NumberText(step.MinVoltage, Units.decimal);
  OutputA = step.ControlOutputAStatus;
  OutputB = step.ControlOutputBStatus;
  OutputC = step.ControlOutputCStatus;
}

void NormalStepForm::Store(StepClass& step) const {
  using stepforms::RequireDouble;
  using stepforms::RequireSingle;
  // All changes go into a copy that replaces the step on the last line, so an exception on the way
  // leaves the caller's step as it was.
  StepClass s = step;
  s.Name(Comment);
  s.UseFra = false;
  s.SubType = static_cast<int16_t>(signal_);
  s.mode = static_cast<int16_t>(mode_);
  s.DurationUnit = static_cast<int16_t>(durationUnit_);
  const double n = RequireDouble(DurationText, "The duration", Units.decimal);
  double seconds = n;
  // These cases mirror Checks::StepLength and must change together with it, or an entry that
  // passes the checks could be refused or stored with another length here.
  if (durationUnit_ == kDurationUnitRate && IsPulseSignal(signal_)) {
    seconds = RequireDouble(ValueText[Period], "The period", Units.decimal) * std::trunc(std::fabs(n));
  } else if (durationUnit_ == kDurationUnitRate) {
    seconds = std::fabs((RequireDouble(ValueText[End], "The end value", Units.decimal) -
                         RequireDouble(ValueText[Start], "The start value", Units.decimal)) / n);
  } else if (durationUnit_ > 0 && durationUnit_ < kDurationUnitRate) {
    seconds = n * kDurationUnitFactors[durationUnit_];
  }
  // Written as a negated range so that not-a-number fails too, as does the infinity from a rate of
  // 0.
  if (!(seconds >= 0.001 && seconds <= std::numeric_limits<float>::max()))
    throw stepforms::StepFormError("The duration of the step is out of range");
  s.Duration = static_cast<float>(seconds);
  // All five values are read whether or not the signal uses them. Disabled boxes hold a number
  // because the checks replaced unreadable text with defaults.
  s.StartLevel = RequireSingle(ValueText[Start], "The start value", Units.decimal);
  s.EndLevel = RequireSingle(ValueText[End], "The end value", Units.decimal);
  s.Amplitude = RequireSingle(ValueText[Amplitude], "The amplitude", Units.decimal);
  s.Period = RequireSingle(ValueText[Period], "The period", Units.decimal);
  s.Dwell = RequireSingle(ValueText[Dwell], "The dwell", Units.decimal);
  s.VoltageRelationship = static_cast<int16_t>(VoltageRelAbs);
  s.NormalMode = normalMode_;
  s.NormalRate = static_cast<int16_t>(NormalRate);
  s.Change = RequireSingle(ChangeText, "The amount of change", Units.decimal);
  s.ChangeUnit = static_cast<int16_t>(ChangeUnit);
  s.BackgroundRate = static_cast<int16_t>(BackgroundRate);
  s.MaxMocRate = static_cast<int16_t>(MaxRate);
  stepforms::StoreExitRows(Rows, s, Units);
  s.VoltageRange = static_cast<int16_t>(VRange);
  s.CurrentRange = static_cast<int16_t>(IRange);
  // No selection (-1) is stored as 0 and position 0 as 1, the reverse of the reading in Fill.
  s.BandWidth = static_cast<int16_t>(Bandwidth < 0 ? 0 : Bandwidth + 1);
  s.MinVoltage = RequireSingle(MinVoltageText, "The minimum discharge voltage", Units.decimal);
  s.ControlOutputAStatus = OutputA;
  s.ControlOutputBStatus = OutputB;
  s.ControlOutputCStatus = OutputC;
  step = std::move(s);
}
