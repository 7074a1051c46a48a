/*
 * Holds the state of the impedance step editor and moves it to and from a StepClass. FillNew or
 * Fill loads the boxes, the setters keep dependent boxes and enabled flags in line, ValidEntries
 * checks the texts, and Store parses them into the step. Numbers stay as text in between, read
 * with the user's decimal character. Call order matters when filling, because some setters
 * overwrite texts that the step also supplies. Several list positions are shifted against the
 * stored values, so a change to a shift in Fill needs the opposite change in Store.
 */
#include "stepeditors/ImpedStepForm.h"

#include <cmath>
#include <limits>

#include "schedule/Validate.h"
#include "shared/Conversions.h"

using stepforms::CheckFault;
using stepforms::NumberText;
using stepforms::SingleOf;

namespace {
// Harmonic n is held in flag n - 1, so harmonics 1 to 4095 are exchanged. The loops using this
// bound leave the last flag as it was.
constexpr int kExchangedFlags = StepClass::kHarmonicFlags - 1;  // flags 0-4094 travel
}  // namespace

// Lists the set flags as harmonic numbers in rising order: flags 0, 2 and 4 give "1,3,5", and no
// flags give an empty text.
std::string HarmonicsText(const std::bitset<StepClass::kHarmonicFlags>& flags) {
  std::string out;
  for (int i = 0; i < kExchangedFlags; ++i) {
    if (!flags[static_cast<size_t>(i)]) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(i + 1);
  }
  return out;
}

// Replaces the exchanged flags with those named in the text. Pieces that aren't numbers, or lie
// outside 1 to 4095, are skipped without an error. The text is cut at commas before numbers are
// read, so "2,5" means harmonics 2 and 5 even when the decimal character is a comma.
void SetHarmonicsFromText(std::bitset<StepClass::kHarmonicFlags>& flags, const std::string& text, char decimal) {
  for (int i = 0; i < kExchangedFlags; ++i) flags[static_cast<size_t>(i)] = false;
  size_t from = 0;
  // With from equal to the size, substr still gives a valid empty piece; the step past the assumed
  // comma then ends the loop.
  while (from <= text.size()) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    std::optional<double> v = stepforms::DoubleOf(text.substr(from, comma - from), decimal);
    if (v) {
      const double k = std::nearbyint(*v);  // halves to the even neighbour
      // The range is tested on the double, before the cast, because converting a negative or huge
      // value to size_t would be undefined.
      if (k >= 1 && k <= kExchangedFlags) flags[static_cast<size_t>(k) - 1] = true;
    }
    from = comma + 1;
  }
}

ImpedStepForm::ImpedStepForm(bool gpib, stepforms::UserUnits units, const std::vector<PowerBoosterLimitsType>& boosters)
    : Gpib(gpib), Units(units), Boosters(boosters) {
  VRangeItems = stepforms::VoltageRangeTexts(-1);
  IRangeItems = stepforms::ImpedanceCurrentRangeTexts(-1);
  // The list has to be filled before SetIntegrationMode is called, since that method checks
  // positions against its size.
  if (Gpib)
    IntegrationItems.assign(std::begin(kIntegrationModeGpibTexts), std::end(kIntegrationModeGpibTexts));
  else
    IntegrationItems.assign(std::begin(kIntegrationModeEthernetTexts), std::end(kIntegrationModeEthernetTexts));
  NumDecades = 0;
}

void ImpedStepForm::SetMode(int position) {
  // Choosing the current mode again changes nothing, so VoltageRelAbs and its enabled flag keep
  // what was set since.
  if (position == mode_) return;
  mode_ = position;
  if (mode_ == 0) {
    VoltageRelAbsEnabled = true;
  } else {
    // Resetting to 0 before disabling the box keeps a choice made under mode 0 from staying behind
    // where the user can't change it.
    VoltageRelAbs = 0;
    VoltageRelAbsEnabled = false;
  }
}

void ImpedStepForm::SetMeasurement(Measurement m) {
  measurement_ = m;
  switch (m) {
    case Measurement::Fixed:
      // One point without a log sweep is the pair by which Fill recognises a Fixed step, so these
      // two settings belong together.
      NumPointsText.assign(1, '1');
      logSweep_ = false;
      NumPointsEnabled = false;
      LogSweepEnabled = false;
      FreqStartEnabled = true;
      FreqEndEnabled = false;
      MinFreqEnabled = false;
      SelectEnabled = false;
      break;
    case Measurement::Sweep:
      NumPointsEnabled = true;
      LogSweepEnabled = true;
      FreqStartEnabled = true;
      FreqEndEnabled = true;
      MinFreqEnabled = false;
      SelectEnabled = false;
      // Sweep puts the spacing and number of points back to defaults. A caller with its own values
      // must set them after this call, as Fill does.
      logSweep_ = true;
      NumPointsText = std::string("10");
      break;
    case Measurement::Spectral:
      NumPointsEnabled = false;
      LogSweepEnabled = false;
      FreqStartEnabled = false;
      FreqEndEnabled = false;
      MinFreqEnabled = true;
      SelectEnabled = true;
      break;
    case Measurement::None: break;
  }
}

void ImpedStepForm::SetIntegrationMode(int position) {
  // -1 is accepted as "nothing selected"; other positions must exist in the list chosen for the
  // interface.
  if (position < -1 || position >= static_cast<int>(IntegrationItems.size()))
    throw stepforms::StepFormError("Integration mode " + std::to_string(position) + " has no entry in its list");
  integrationMode_ = position;
}

void ImpedStepForm::SetSeconds(bool seconds) {
  seconds_ = seconds;
  if (!seconds_) {
    // Switching to cycles raises a period below 1: "0.5" becomes "1". Text that isn't a number is
    // left for the checks to report.
    std::optional<float> v = SingleOf(IntegrationPeriodText, Units.decimal);
    if (v && *v < 1.0f) IntegrationPeriodText.assign(1, '1');
  }
}

void ImpedStepForm::SetStimulus(Stimulus s) {
  stimulus_ = s;
  // Choosing Custom replaces the present harmonics with the default set. Fill raises
  // SuppressSideEffects around its call so that the harmonics loaded from the step survive.
  if (s == Stimulus::Custom && !SuppressSideEffects) {
    Harmonics.reset();
    for (int h : kDefaultHarmonics) Harmonics[static_cast<size_t>(h - 1)] = true;
  }
  if (s == Stimulus::All) SelectEnabled = false;
  if (s == Stimulus::Custom) SelectEnabled = true;
}

void ImpedStepForm::SetupForBooster(int model) {
  // A model without ranges of its own leaves the lists and the selections as they are.
  if (!stepforms::HasBoosterRanges(model)) return;
  VRangeItems = stepforms::VoltageRangeTexts(model);
  IRangeItems = stepforms::ImpedanceCurrentRangeTexts(model);
  // The old positions refer to the replaced lists, where the same index could be another range, so
  // both selections are cleared.
  VRange = -1;
  IRange = -1;
}

void ImpedStepForm::SetHarmonicState(int index, bool on) {
  // The full flag range is accepted here, including the last flag that the text and the step
  // exchange leave out.
  if (index < 0 || index >= StepClass::kHarmonicFlags) ThrowSubscriptOutOfRange();
  Harmonics[static_cast<size_t>(index)] = on;
}

bool ImpedStepForm::GetHarmonicState(int index) const {
  if (index < 0 || index >= StepClass::kHarmonicFlags) ThrowSubscriptOutOfRange();
  return Harmonics[static_cast<size_t>(index)];
}

void ImpedStepForm::SelectHarmonics(const HarmonicChooser& chooser) {
  // The chooser gets the present selection as text. An empty result leaves both the harmonics and
  // MeasureUnstimulated untouched.
  std::optional<HarmonicChoice> chosen = chooser({HarmonicsText(Harmonics), MeasureUnstimulated});
  if (!chosen) return;
  SetHarmonicsFromText(Harmonics, chosen->text, Units.decimal);
  MeasureUnstimulated = chosen->measureUnstimulated;
}

// ---- Checks ------------------------------------------------------------------

// The checks share the limits of the booster and range and the DC level;
// each stage returns its first fault (empty when its boxes pass), in the
// order the boxes stand.
struct ImpedStepForm::Checks {
  // Limits are fetched once, so an object serves a single run and must not be kept across a change
  // of booster or range. BoosterSelection is passed one lower, and a cleared current range (-1) is
  // looked up as range 0.
  explicit Checks(ImpedStepForm& form)
      : f(form),
        L(GetInstrumentLimits(form.Boosters, static_cast<int16_t>(form.BoosterSelection - 1),
                              static_cast<int16_t>(std::max(form.IRange, 0)), form.Units.temperatureUnit)) {}

  ImpedStepForm& f;
  const InstrumentLimits L;
  float dc = 0;

  CheckFault Fault(std::string message, int tab, std::vector<std::string> controls) {
    return stepforms::Fault(f.SelectedTab, f.Yellow, std::move(message), tab, std::move(controls));
  }
  std::string Range(float lo, float hi, const char* unit) const {
    return NumberText(lo, f.Units.decimal) + " and " + NumberText(hi, f.Units.decimal) + unit;
  }

  CheckFault DcLevel() {
    std::optional<float> v = SingleOf(f.DcLevelText, f.Units.decimal);
    if (!v) return Fault("You must enter a DC level value", DcSetup, {"txtDcLevel"});
    // Kept for AcLevel, which adds the AC peak to it.
    dc = *v;
    return {};
  }

  CheckFault IntegrationPeriod() {
    std::optional<float> period = SingleOf(f.IntegrationPeriodText, f.Units.decimal);
    if (!period) return Fault("You must enter an integration period value", FraSetup, {"txtIntegrationPeriod"});
    // The negated form also refuses NaN, which a plain "<= 0" would let through.
    if (!(*period > 0))
      return Fault("You must enter a positive, non-zero integration period value", FraSetup, {"txtIntegrationPeriod"});
    // The limits and the unit in the message follow the seconds or cycles choice, so the same
    // number can pass in one and fail in the other.
    const float lo = f.seconds_ ? L.IntegrationSecondsMin : L.IntegrationCyclesMin;
    const float hi = f.seconds_ ? L.IntegrationSecondsMax : L.IntegrationCyclesMax;
    if (*period < lo || *period > hi)
      return Fault("The integration period must be between " + Range(lo, hi, f.seconds_ ? " seconds" : " cycles"),
                   FraSetup, {"txtIntegrationPeriod"});
    return {};
  }

  // The delay before the measurement reaches the step: it must be a time.
  CheckFault PreDelay() {
    std::optional<float> delay = SingleOf(f.PreDelayText, f.Units.decimal);
    if (!delay || *delay < 0)
      return Fault("You must enter a Pre-measurement delay value of 0 or more seconds", FraSetup,
                   {"txtPreMeasurementDelay"});
    return {};
  }

  // A frequency box: a disabled one without a number takes its default.
  CheckFault Frequency(std::string& text, bool enabled, const char* def, const char* mustEnter, const char* positive,
                       const char* box) {
    std::optional<float> v = SingleOf(text, f.Units.decimal);
    // Store parses the frequency boxes for each kind of measurement, so a disabled one must still
    // hold a number. A number already there is kept without a range check.
    if (!enabled) {
      if (!v) text = def;
      return {};
    }
    if (!v) return Fault(mustEnter, FraSetup, {box});
    if (!(*v > 0)) return Fault(positive, FraSetup, {box});
    if (*v < L.FrequencyMin || *v > L.FrequencyMax)
      return Fault("You must enter a frequency between " + Range(L.FrequencyMin, L.FrequencyMax, " Hz"), FraSetup,
                   {box});
    return {};
  }
  CheckFault StartAndEnd() {
    CheckFault fault = Frequency(f.FreqStartText, f.FreqStartEnabled, "10000", "You must enter a Frequency Start value",
                                 "You must enter a positive, non-zero Start Frequency value", "txtFreqStart");
    if (!fault.empty()) return fault;
    return Frequency(f.FreqEndText, f.FreqEndEnabled, "1", "You must enter a Frequency End value",
                     "You must enter a positive, non-zero End Frequency value", "txtFreqEnd");
  }
  CheckFault MinimumFrequency() {
    return Frequency(f.MinFreqText, f.MinFreqEnabled, "1000", "You must enter a Frequency Minimum Frequency value",
                     "You must enter a positive, non-zero Minimum Frequency value", "txtMinFreq");
  }

  CheckFault Points() {
    std::optional<float> n = SingleOf(f.NumPointsText, f.Units.decimal);
    // As with the frequencies, a disabled box needs a number for Store but isn't checked further.
    if (!f.NumPointsEnabled) {
      if (!n) f.NumPointsText = std::string("10");
      return {};
    }
    if (!n) return Fault("You must enter a Number of Points value", FraSetup, {"txtNumFreqPoints"});
    // Fractions are cut off and the box is rewritten: "10.7" becomes "10", and "0.5" becomes "0",
    // which the next test refuses. The size is compared as a double because Store converts the
    // count to 32 bits.
    const double whole = std::floor(static_cast<double>(*n));
    if (whole > std::numeric_limits<int32_t>::max())
      return Fault("You must enter a Number of Points value", FraSetup, {"txtNumFreqPoints"});
    f.NumPointsText = NumberText(whole, f.Units.decimal);
    if (!(whole > 0))
      return Fault("You must enter a positive, non-zero Number of Frequency Points value", FraSetup,
                   {"txtNumFreqPoints"});
    // A log sweep counts points per decade, so 1 is acceptable there; a linear sweep needs at
    // least two.
    if (f.measurement_ == Measurement::Sweep && whole <= 1 && !f.logSweep_)
      return Fault("You must have more that 1 frequency point in a sweep", FraSetup, {"txtNumFreqPoints"});
    return {};
  }

  CheckFault AcLevel() {
    std::optional<float> ac = SingleOf(f.AcLevelText, f.Units.decimal);
    if (!ac) return Fault("You must enter an AC Level value", FraSetup, {"txtACLevel"});
    if (!(*ac > 0)) return Fault("You must enter a positive, non-zero AC Level value", FraSetup, {"txtACLevel"});
    const bool volts = f.mode_ == 0;
    // The box holds millivolts or milliamperes as an RMS value, while the limits are in volts or
    // amperes. An entry of 10 gives A = 0.01 and a peak P of about 0.01414.
    const float A = *ac / 1000.0f;
    const float P = A * std::sqrt(2.0f);
    const float acLo = volts ? L.AcVoltageMin : L.AcCurrentMin, acHi = volts ? L.AcVoltageMax : L.AcCurrentMax;
    const float lo = volts ? L.VoltageMin : L.CurrentMin, hi = volts ? L.VoltageMax : L.CurrentMax;
    const char* unit = volts ? " V" : " A";
    if (A < acLo || A > acHi)
      return Fault("The AC level must be between " + Range(acLo, acHi, unit), FraSetup, {"txtACLevel"});
    // Both extremes of the wave must fit the range: with dc = 1 and an AC entry of 10, about
    // 0.98586 and 1.01414 are tested.
    if (dc - P < lo || dc + P > hi)
      return Fault("The DC + peak AC level must be between " + Range(lo, hi, unit), FraSetup, {"txtACLevel"});
    return {};
  }

  CheckFault SweepEnds() {
    if (f.measurement_ == Measurement::Sweep && f.FreqStartText == f.FreqEndText)
      return Fault("The Start and End Frequency values must be different", FraSetup, {"txtFreqStart", "txtFreqEnd"});
    return {};
  }
};

CheckFault ImpedStepForm::ValidEntries() {
  Checks checks(*this);
  using Stage = CheckFault (Checks::*)();
  // The run stops at the first fault, so the user sees one message at a time. DcLevel must stay
  // ahead of AcLevel, which relies on the dc it stores.
  for (Stage stage : {&Checks::DcLevel, &Checks::IntegrationPeriod, &Checks::PreDelay, &Checks::StartAndEnd,
                      &Checks::Points, &Checks::MinimumFrequency, &Checks::AcLevel, &Checks::SweepEnds}) {
    CheckFault fault = (checks.*stage)();
    if (!fault.empty()) return fault;
  }
  // The exit rows come last, tested against the limits already fetched for the other boxes.
  return stepforms::ExitRowsFault(checks.L, Rows, Termination, SelectedTab, Units);
}

bool ImpedStepForm::Ok(CheckFault* out) {
  // The description is passed as a callable, so it is built from the boxes as they stand when
  // RunOk calls it.
  return stepforms::RunOk(*this, out, [this] { return GeneratedDescription(); });
}

std::string ImpedStepForm::GeneratedDescription() const {
  auto E = [this](const std::string& text) {
    // A text that can't be read counts as 0, so building a description doesn't fail on a bad box.
    return GenerateEngineeringNumberString(SingleOf(text, Units.decimal).value_or(0), Units.decimal);
  };
  if (measurement_ == Measurement::Spectral) {
    // NumDecades is a list position: 2 reads as "3", and -1, nothing selected, leaves the number
    // out.
    const std::string decades = NumDecades >= 0 ? std::to_string(NumDecades + 1) : "";
    return "Impedance multisine " + decades + " decades starting at " + E(MinFreqText) + "Hz" + " * ";
  }
  if (measurement_ == Measurement::Fixed) return "Impedance at " + E(FreqStartText) + "Hz" + "*";
  return "Impedance sweep " + E(FreqStartText) + "Hz" + " to " + E(FreqEndText) + "Hz" + " in " + NumPointsText +
         (logSweep_ ? " steps/decade" : " steps") + "*";
}

// ---- Binding -----------------------------------------------------------------

void ImpedStepForm::FillNew(bool boosterChosen, int iStepNum) {
  Comment.clear();
  SetMode(0);
  FreqStartText = std::string("10000");
  FreqEndText.assign(1, '1');
  NumPointsText = std::string("10");
  logSweep_ = true;
  SetMeasurement(Measurement::Sweep);
  AcLevelText = std::string("10");
  DcLevelText.assign(1, '0');
  VoltageRelAbs = iStepNum == 0 ? 0 : 1;
  VRange = 0;
  IRange = 0;
  Bandwidth = boosterChosen ? 2 : 0;
  Rate = 2;
  SetIntegrationMode(0);
  IntegrationPeriodText.assign(1, '1');
  SetSeconds(true);
  PreDelayText.assign(1, '0');
  OutputA = OutputB = OutputC = false;
  FraOutputA = FraOutputB = FraOutputC = false;
  Aux = 0;
  MinFreqText = std::string("1000");
  NumDecades = 2;
  // Must be false before the next call, or the default harmonics would not be set for the new
  // step.
  SuppressSideEffects = false;
  SetStimulus(Stimulus::Custom);
  MainInputRange = 0;
  RefInputRange = 0;
}

void ImpedStepForm::Fill(const StepClass& step, int iStepNum) {
  using stepforms::ListPosition;
  Comment = stepforms::ShownComment(step.Name());
  SetMode(ListPosition(step.SubType, 2, "Control mode"));
  // Spectral takes precedence over the point count. A single point with log spacing is still a
  // Sweep, because it means one point per decade.
  if (step.SpectralAnalysis)
    SetMeasurement(Measurement::Spectral);
  else if (step.NumFreqPoints == 1 && !step.LogSweep)
    SetMeasurement(Measurement::Fixed);
  else
    SetMeasurement(Measurement::Sweep);
  // These texts and logSweep_ are set after SetMeasurement, which would otherwise overwrite the
  // step's values with its defaults.
  FreqStartText = NumberText(step.FreqStart, Units.decimal);
  FreqEndText = NumberText(step.FreqEnd, Units.decimal);
  NumPointsText = std::to_string(step.NumFreqPoints);
  logSweep_ = step.LogSweep;
  // The step holds volts or amperes and the box thousandths of them: 0.01 shows as 10. Store
  // divides by 1000 again.
  AcLevelText = NumberText(step.AcLevel * 1000.0f, Units.decimal);
  DcLevelText = NumberText(step.StartLevel, Units.decimal);
  // The first step is held at position 0 with the box disabled, whatever the step has stored.
  if (iStepNum == 0) {
    VoltageRelAbs = 0;
    VoltageRelAbsEnabled = false;
  } else {
    VoltageRelAbs = ListPosition(step.VoltageRelationship, 2, "Voltage relationship");
  }
  stepforms::FillExitRows(Rows, step, Units);
  VRange = ListPosition(step.VoltageRange, static_cast<int>(VRangeItems.size()), "Voltage range");
  IRange = ListPosition(step.CurrentRange, static_cast<int>(IRangeItems.size()), "Current range");
  // A stored 0 means no selection, and stored 1 to 6 become positions 0 to 5. NumDecades below
  // follows the same scheme.
  Bandwidth = step.BandWidth == 0 ? -1 : ListPosition(step.BandWidth - 1, 6, "Bandwidth");
  Rate = ListPosition(step.NormalRate, 9, "Measurement rate");
  // Throws when the stored mode has no entry in this interface's list; the boxes filled before
  // that point keep their new values.
  SetIntegrationMode(step.IntegrationMode);
  IntegrationPeriodText = NumberText(step.IntegrationPeriod, Units.decimal);
  // Comes after the period text because it may correct it: a step with 0.5 cycles is shown with 1.
  SetSeconds(step.IntegrationSeconds);
  PreDelayText = NumberText(step.PreMeasurementDelay, Units.decimal);
  OutputA = step.ControlOutputAStatus;
  OutputB = step.ControlOutputBStatus;
  OutputC = step.ControlOutputCStatus;
  FraOutputA = step.FraControlOutputAStatus;
  FraOutputB = step.FraControlOutputBStatus;
  FraOutputC = step.FraControlOutputCStatus;
  Aux = ListPosition(step.ImpedanceChannelSelection, 2, "Channel selection");
  MinFreqText = NumberText(step.BaseFreq, Units.decimal);
  NumDecades = step.NumDecades == 0 ? -1 : ListPosition(step.NumDecades - 1, 9, "Number of decades");
  for (int i = 0; i < kExchangedFlags; ++i) Harmonics[static_cast<size_t>(i)] = step.Harmonics[static_cast<size_t>(i)];
  if (step.AllHarmonics) {
    SetStimulus(Stimulus::All);
  } else {
    // The step's own harmonics were just copied in; without this flag SetStimulus would replace
    // them with the defaults.
    SuppressSideEffects = true;
    SetStimulus(Stimulus::Custom);
    SuppressSideEffects = false;
  }
  MeasureUnstimulated = step.MeasureUnstimulated;
  // A stored 1 is "30mV" as well: the list has no place of its own for it.
  auto input = [](int16_t v, const char* what) { return ListPosition(v > 1 ? v - 1 : v, 4, what); };
  // Stored 0, 2, 3 and 4 become positions 0 to 3. Store adds the one back from position 1 upwards,
  // so a step loaded with 1 is written as 2.
  MainInputRange = input(step.MainInputRange, "Main input range");
  RefInputRange = input(step.RefInputRange, "Reference input range");
}

void ImpedStepForm::Store(StepClass& step) const {
  using stepforms::RequireSingle;
  // Work goes on in a copy that is moved into place at the end, so an exception from a bad box
  // leaves the caller's step unchanged.
  StepClass s = step;
  s.Name(Comment);
  s.UseFra = true;
  // With another mode the step keeps its former mode, SubType and StartLevel, and the DC box isn't
  // read.
  if (mode_ == 0 || mode_ == 1) {
    s.mode = static_cast<int16_t>(mode_);
    s.SubType = static_cast<int16_t>(mode_);
    s.StartLevel = RequireSingle(DcLevelText, "The DC level", Units.decimal);
  }
  s.FreqStart = RequireSingle(FreqStartText, "The start frequency", Units.decimal);
  s.FreqEnd = RequireSingle(FreqEndText, "The end frequency", Units.decimal);
  const double points = stepforms::RequireDouble(NumPointsText, "The number of points", Units.decimal);
  // The bound is tested before the cast, which would be undefined for a larger value; the negated
  // form catches NaN too.
  if (!(std::fabs(points) <= std::numeric_limits<int32_t>::max()))
    throw stepforms::StepFormError("The number of points is out of range");
  s.NumFreqPoints = static_cast<int32_t>(std::nearbyint(points));
  s.LogSweep = logSweep_;
  s.AcLevel = static_cast<float>(stepforms::RequireDouble(AcLevelText, "The AC level", Units.decimal) / 1000.0);
  s.VoltageRelationship = static_cast<int16_t>(VoltageRelAbs);
  stepforms::StoreExitRows(Rows, s, Units);
  s.VoltageRange = static_cast<int16_t>(VRange);
  s.CurrentRange = static_cast<int16_t>(IRange);
  // Reverses the shift in Fill: -1 is stored as 0, and position 2 as 3.
  s.BandWidth = static_cast<int16_t>(Bandwidth < 0 ? 0 : Bandwidth + 1);
  // The bias reject settings and NormalMode are set to fixed values, replacing whatever the step
  // held before.
  s.VoltageBiasRejectMode = 1;
  s.VoltageBiasRejectLevel = 0;
  s.CurrentBiasRejectMode = 1;
  s.CurrentBiasRejectLevel = 0;
  s.NormalMode = true;
  s.NormalRate = static_cast<int16_t>(Rate);
  s.IntegrationMode = static_cast<int16_t>(integrationMode_);
  s.IntegrationPeriod = RequireSingle(IntegrationPeriodText, "The integration period", Units.decimal);
  s.IntegrationSeconds = seconds_;
  const float delay = RequireSingle(PreDelayText, "The pre-measurement delay", Units.decimal);
  // Tested here as well as in the checks, so Store refuses a negative delay even when ValidEntries
  // wasn't run.
  if (delay < 0) throw stepforms::StepFormError("The pre-measurement delay is below 0");
  s.PreMeasurementDelay = delay;
  s.ControlOutputAStatus = OutputA;
  s.ControlOutputBStatus = OutputB;
  s.ControlOutputCStatus = OutputC;
  s.FraControlOutputAStatus = FraOutputA;
  s.FraControlOutputBStatus = FraOutputB;
  s.FraControlOutputCStatus = FraOutputC;
  s.ImpedanceChannelSelection = static_cast<int16_t>(Aux);
  s.SpectralAnalysis = measurement_ == Measurement::Spectral;
  s.BaseFreq = RequireSingle(MinFreqText, "The minimum frequency", Units.decimal);
  s.NumDecades = static_cast<int16_t>(NumDecades < 0 ? 0 : NumDecades + 1);
  for (int i = 0; i < kExchangedFlags; ++i) s.Harmonics[static_cast<size_t>(i)] = Harmonics[static_cast<size_t>(i)];
  // The individual flags are stored even when All is chosen, so the custom selection isn't lost
  // from the step.
  s.AllHarmonics = stimulus_ == Stimulus::All;
  s.MeasureUnstimulated = MeasureUnstimulated;
  s.MainInputRange = static_cast<int16_t>(MainInputRange >= 1 ? MainInputRange + 1 : MainInputRange);
  s.RefInputRange = static_cast<int16_t>(RefInputRange >= 1 ? RefInputRange + 1 : RefInputRange);
  step = std::move(s);
}
