/*
 * Turns what an editor shows or a user types into the values a schedule step stores, and back
 * again. Texts become fixed-width, durations are converted between the shown unit and seconds, and
 * harmonic numbers map to a bit set in which flag i stands for harmonic i + 1. The cursor
 * accessors work on whatever index the caller last set, so the index must be set before the call.
 * The functions for new steps overwrite fields of an existing step in place.
 */
#include "schedule/Step.h"

#include <cmath>
#include <stdexcept>

#include "platform/ErrorReport.h"
#include "shared/Format.h"

std::string FixedWidthText(std::string_view text, size_t width) {
  // Plain ASCII (ids, versions, most names) is the same in the code page:
  // cut or padded as it is, with nothing converted.
  if (cp1252::IsAscii(text)) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
  }
  // Outside ASCII, one character is one byte in the code page but several in UTF-8, so the cut and
  // the padding are done on the encoded form. The returned string can therefore hold more than
  // `width` bytes.
  return cp1252::ToUtf8(binio::EncodeFixed(text, width));
}

void ThrowSubscriptOutOfRange() { throw platform::AppError(9, "Subscript out of range"); }

ExitStepClass& StepClass::ExitStep() {
  if (ExitStepIndex < 0 || ExitStepIndex >= kExitRows) ThrowSubscriptOutOfRange();
  return ExitSteps[static_cast<size_t>(ExitStepIndex)];
}

const ExitStepClass& StepClass::ExitStep() const {
  if (ExitStepIndex < 0 || ExitStepIndex >= kExitRows) ThrowSubscriptOutOfRange();
  return ExitSteps[static_cast<size_t>(ExitStepIndex)];
}

bool StepClass::Harmonic() const {
  // The bit set would raise its own out_of_range; checking first gives the caller the same
  // subscript error as the exit rows.
  if (HarmonicIndex < 0 || HarmonicIndex >= kHarmonicFlags) ThrowSubscriptOutOfRange();
  return Harmonics.test(static_cast<size_t>(HarmonicIndex));
}

void StepClass::Harmonic(bool b) {
  if (HarmonicIndex < 0 || HarmonicIndex >= kHarmonicFlags) ThrowSubscriptOutOfRange();
  Harmonics.set(static_cast<size_t>(HarmonicIndex), b);
}

void StepClass::Copy(StepClass& ClassToCopy) {
  // Copying a step onto itself skips the assignment, but the cursors below still move, including
  // HarmonicIndex.
  if (&ClassToCopy != this) {
    // Everything but this step's own harmonic cursor, the run-time sweep
    // position and the record head is taken over.
    const int16_t harmonicIndex = HarmonicIndex;
    const int16_t sweepPoint = FraSweepPoint;
    const std::string* classId = classId_;
    const std::string* recordVersion = recordVersion_;
    *this = ClassToCopy;
    HarmonicIndex = harmonicIndex;
    FraSweepPoint = sweepPoint;
    classId_ = classId;
    recordVersion_ = recordVersion;
  }
  // The copy walks the source's rows and flags with the source's cursors.
  ClassToCopy.ExitStepIndex = kExitRows - 1;
  ClassToCopy.HarmonicIndex = kHarmonicFlags - 1;
  ExitStepIndex = kExitRows - 1;
}

std::string StepClass::GenerateHarmonicString() const {
  if (AllHarmonics) return {};
  std::string s(kHarmonicFlags, '0');
  // Flag 4095 is kept but never sent: the last character stays "0".
  for (size_t i = 0; i + 1 < kHarmonicFlags; ++i)
    if (Harmonics.test(i)) s[i] = '1';
  return s;
}

void StepClass::SetDefaultHarmonics() {
  Harmonics.reset();
  for (int h : kDefaultHarmonics) Harmonics.set(static_cast<size_t>(h - 1));
}

namespace {
constexpr int kHarmonicListEntries = 50;
constexpr int kHighestListedHarmonic = 4094;
}  // namespace

std::string HarmonicListText(const StepClass& step) {
  std::string out;
  int n = 0;
  for (size_t i = 0; i + 1 < StepClass::kHarmonicFlags && n < kHarmonicListEntries; ++i) {
    if (!step.Harmonics.test(i)) continue;
    if (n++) out += ',';
    out += std::to_string(i + 1);
  }
  return out;
}

// Every comma-separated piece counts towards the limit of 50, including pieces that set nothing.
// The split comes before the decimal character is applied, so a comma ends an entry even when it
// is also the decimal character. For "3,2.5" with a decimal point, 2.5 rounds to 2, and flags 2
// and 1 are set.
void SetHarmonicsFromList(StepClass& step, std::string_view text, char decimal) {
  step.Harmonics.reset();
  int entries = 0;
  size_t pos = 0;
  // The test is <=, so an empty text or one ending in a comma yields one last empty entry; after
  // that, pos is size + 1 and the loop ends.
  while (pos <= text.size() && entries < kHarmonicListEntries) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view entry = text.substr(pos, comma - pos);
    pos = comma + 1;
    ++entries;
    const std::optional<double> v = ParseNumber(entry, decimal);
    // Written as a negated comparison so that a NaN is rejected too.
    if (!v || !(std::fabs(*v) < 1e9)) continue;
    const double h = std::nearbyint(*v);  // a half goes to the even number
    if (h >= 1 && h <= kHighestListedHarmonic) step.Harmonics.set(static_cast<size_t>(h) - 1);
  }
}

// With 3 repetitions the loop runs four times in all.
std::string LoopStartName(int32_t repetitions) {
  return "Loop Start : Run once then repeat " + std::to_string(repetitions) + " times";
}

namespace {
bool IsPulse(const StepClass& s) { return s.SubType == SignalPulseSquare || s.SubType == SignalPulseTriangular; }
}  // namespace

// Examples: 7200 s in hours shows 2; a ramp from 0 to 1 over 20 s shows a rate of 0.05; 60 s of
// pulses with period 10 shows 6. A zero duration or period shows 0 instead of being divided by.
// The rate unit on any other signal falls through to plain seconds.
double ShownDuration(const StepClass& step) {
  const double d = step.Duration;
  if (step.DurationUnit == kDurationUnitRate) {
    if (step.SubType == SignalRamp)
      return d == 0 ? 0 : std::fabs(static_cast<double>(step.EndLevel) - step.StartLevel) / d;
    if (IsPulse(step)) return step.Period == 0 ? 0 : d / step.Period;
  }
  if (step.DurationUnit >= 0 && step.DurationUnit < kDurationUnitRate)
    return d / kDurationUnitFactors[step.DurationUnit];
  return d;
}

// Reverses ShownDuration: a rate of 0.05 from 0 to 1 gives 20 s. A pulse count loses its sign and
// fraction, so 6.7 pulses of period 10 store 60 s. Levels and period must be set before the call,
// and changing them later does not update the stored duration.
float StoredDuration(const StepClass& step, double entered) {
  if (step.DurationUnit == kDurationUnitRate) {
    if (step.SubType == SignalRamp)
      return static_cast<float>(std::fabs((static_cast<double>(step.EndLevel) - step.StartLevel) / entered));
    if (IsPulse(step)) return static_cast<float>(step.Period * std::trunc(std::fabs(entered)));
  }
  if (step.DurationUnit >= 0 && step.DurationUnit < kDurationUnitRate)
    return static_cast<float>(entered * kDurationUnitFactors[step.DurationUnit]);
  return static_cast<float>(entered);
}

// Outputs A and C on give 1 + 4 = 5.
int ControlOutputMask(const StepClass& s) {
  return (s.ControlOutputAStatus ? 1 : 0) | (s.ControlOutputBStatus ? 2 : 0) | (s.ControlOutputCStatus ? 4 : 0);
}

int FraControlOutputMask(const StepClass& s) {
  return (s.FraControlOutputAStatus ? 1 : 0) | (s.FraControlOutputBStatus ? 2 : 0) |
         (s.FraControlOutputCStatus ? 4 : 0);
}

namespace {
void RecordingDefaults(StepClass& s) {
  s.Duration = 60;
  s.DurationUnit = 0;
  s.NormalMode = true;
  s.NormalRate = 2;
  s.Change = 0.2f;
  s.BackgroundRate = 3;
  s.MaxMocRate = 7;
  s.ControlOutputAStatus = s.ControlOutputBStatus = s.ControlOutputCStatus = false;
  s.UseFra = false;
}
}  // namespace

// Name, the exit rows and other fields not assigned here keep what the step held.
void ApplyNewNormalStepDefaults(StepClass& s, bool withBooster) {
  s.StepType = StepTypeNormal;
  s.SubType = SignalConstant;
  s.mode = ModeVoltage;
  RecordingDefaults(s);
  s.StartLevel = 0;
  s.EndLevel = 1;
  s.Amplitude = 1;
  s.Period = 10;
  s.Dwell = 5;
  s.ChangeUnit = 1;
  s.VoltageRange = 0;
  s.CurrentRange = 0;
  // Stored as list index plus 1: 3 is "10kHz" and 1 is "1MHz".
  s.BandWidth = withBooster ? 3 : 1;
  s.VoltageRelationship = 0;
  s.MinVoltage = 0;
}

void ApplyNewRestStepDefaults(StepClass& s) {
  s.StepType = StepTypeRest;
  s.SubType = 0;
  RecordingDefaults(s);
  s.ChangeUnit = 0;
}

void ApplyNewImpedanceStepDefaults(StepClass& s, bool withBooster, bool firstStep) {
  s.StepType = StepTypeImpedance;
  s.mode = ModeVoltage;
  // For an impedance step SubType carries the control mode, so mode must be assigned first.
  s.SubType = s.mode;
  s.StartLevel = 0;
  s.NormalMode = true;
  s.NormalRate = 2;
  s.VoltageRange = 0;
  s.CurrentRange = 0;
  s.BandWidth = withBooster ? 3 : 1;
  // A first step has no previous end level to be relative to, so it starts as absolute.
  s.VoltageRelationship = firstStep ? 0 : 1;
  s.ControlOutputAStatus = s.ControlOutputBStatus = s.ControlOutputCStatus = false;
  s.UseFra = true;
  s.AcLevel = 0.01f;
  // With LogSweep on, the point count is per decade; 10000 down to 1 spans four decades at 10
  // points each.
  s.FreqStart = 10000;
  s.FreqEnd = 1;
  s.NumFreqPoints = 10;
  s.LogSweep = true;
  s.ImpedanceChannelSelection = 0;
  s.PreMeasurementDelay = 0;
  s.SpectralAnalysis = false;
  s.BaseFreq = 1000;
  s.NumDecades = 3;
  s.SetDefaultHarmonics();
  // Must be off for the default flags to count, since GenerateHarmonicString returns an empty text
  // when it is on.
  s.AllHarmonics = false;
  s.MeasureUnstimulated = false;
  s.IntegrationMode = 0;
  s.IntegrationPeriod = 1;
  s.IntegrationSeconds = true;
  s.MainInputRange = 0;
  s.RefInputRange = 0;
  s.VoltageBiasRejectMode = 1;
  s.VoltageBiasRejectLevel = 0;
  s.CurrentBiasRejectMode = 1;
  s.CurrentBiasRejectLevel = 0;
}
