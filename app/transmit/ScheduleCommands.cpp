/*
 * Turns a schedule into the text commands sent to a unit, each a mnemonic, an optional number and
 * a semicolon. GetScheduleString wraps the whole: channel, run count, safety limits, then the
 * steps from GetStepSequenceCommands, which joins each unit step's loop, kind, termination and
 * output commands. Range choice and booster scaling write into the StepClass objects, so the order
 * of calls matters and the schedule passed in does not keep its original levels. Messages for the
 * user gather in TransmitNotes, while a value that cannot be sent throws NonFiniteValue, which
 * becomes a ScheduleRefused naming the channel or step.
 */
#include "transmit/ScheduleCommands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/ErrorReport.h"
#include "schedule/StepKind.h"
#include "shared/CodeTables.h"
#include "shared/Format.h"
#include "shared/PowerBoosterTable.h"

namespace transmit {
namespace {

// 80 % of the full scale of current ranges 6 down to 2, in amperes.
constexpr int16_t kLadderRanges[5] = {6, 5, 4, 3, 2};
// Entry i belongs to kLadderRanges[i]. The bases rise with i, so the first one above a current
// marks the smallest range that holds it; 0.04 is 80 % of the 50 mA of range 3.
constexpr double kLadderBase[5] = {0.00004, 0.0004, 0.004, 0.04, 0.4};

void Trace(TransmitNotes& notes, std::string text) { notes.push_back({TransmitNote::Kind::Trace, std::move(text)}); }
// Adds a note and does not stop the transmission: callers leave out the bad command and go on
// building the rest.
void ErrorBox(TransmitNotes& notes, std::string text) {
  notes.push_back({TransmitNote::Kind::ErrorBox, std::move(text)});
}
void WarningBox(TransmitNotes& notes, std::string text) {
  notes.push_back({TransmitNote::Kind::WarningBox, std::move(text)});
}

// A NaN or infinity throws NonFiniteValue from CommandNumber, so a command with a float is either
// complete or not made at all.
std::string Cmd(const char* mnemonic, float value) { return mnemonic + CommandNumber(value) + ";"; }
// Integers are passed as long{...} because a plain int would be ambiguous between the two
// overloads. Cmd("RI", 3L) gives "RI3;".
std::string Cmd(const char* mnemonic, long value) { return mnemonic + std::to_string(value) + ";"; }

float VoltageFactor(const std::vector<PowerBoosterLimitsType>& boosters, int16_t model) {
  return GetPowerBoosterVoltageScalingFactor(boosters, model);
}
// Narrowed to float, so levels and thresholds are divided in 32-bit arithmetic.
float CurrentFactor(const std::vector<PowerBoosterLimitsType>& boosters, int16_t model, int16_t range) {
  return static_cast<float>(GetPowerBoosterCurrentScalingFactor(boosters, model, range));
}

// Booster threshold of a ladder range: factor x base, multiplied in double
// and held as a 32-bit float.
float BoosterThreshold(const std::vector<PowerBoosterLimitsType>& boosters, int16_t model, int i) {
  // With a factor of 10, range 3 has a threshold of 10 x 0.04 = 0.4 A on the booster's side.
  return static_cast<float>(GetPowerBoosterCurrentScalingFactor(boosters, model, kLadderRanges[i]) * kLadderBase[i]);
}

std::string FitTrace(int16_t r) {
  switch (r) {
    case 6: return "Fits in 50uA range, so acurate scaling factor is ";
    case 5: return "Fits in 500uA range, so acurate scaling factor is ";
    case 4: return "Fits in 5mA range, so acurate scaling factor is ";
    case 3: return "Fits in 50mA range, so acurate scaling factor is ";
    case 2: return "Fits in 500mA range, so acurate scaling factor is ";
    default: return "Fits in 5A range, so acurate scaling factor is ";
  }
}

// "MI" carries NormalRate in normal mode but MaxMocRate in the on-change mode, where "MG" adds the
// background rate. ChangeUnit picks the mnemonic, so 2 sends "ME". A unit outside 0 to 3 drops
// only that command and leaves an error note.
std::string SamplingCommands(const StepClass& step, TransmitNotes& notes) {
  std::string out;
  if (step.NormalMode) {
    out += "MM0;" + Cmd("MI", long{step.NormalRate});
    return out;
  }
  out += "MM1;";
  static constexpr const char* kChange[4] = {"MC", "MD", "ME", "MF"};
  if (step.ChangeUnit >= 0 && step.ChangeUnit <= 3)
    out += Cmd(kChange[step.ChangeUnit], step.Change);
  else
    ErrorBox(notes, "Invalid signal mode : MC/D/E/F n command failed");
  out += Cmd("MG", long{step.BackgroundRate}) + Cmd("MI", long{step.MaxMocRate});
  return out;
}

// "QA" to "QG" of a step; a zero divisor of the waveform is a value that
// cannot be sent.
std::string WaveformCommands(const StepClass& step) {
  WaveformInfoType w;
  try {
    GetWaveformInfo(step, w);
  } catch (const platform::AppError& e) {
    // Number 11 is the zero divisor; other errors are reported as out of range. The step's signal
    // type then decides which wording tells the user what to change.
    if (e.Number() != 11) throw NonFiniteValue("a waveform value is beyond the range of a 32-bit number");
    if (step.SubType == SignalRamp) throw NonFiniteValue("its ramp dwell equals its duration");
    throw NonFiniteValue("its pulse dwell is 0 or equals its period");
  }
  return Cmd("QA", w.Offset1) + Cmd("QB", w.Offset2) + Cmd("QC", w.Gradient1) + Cmd("QD", w.Gradient2) +
         Cmd("QE", w.Time1) + Cmd("QF", w.Time2) + Cmd("QG", w.UpdatePeriod);
}

// The digit is inverted: a grounded electrode sends 0.
std::string GroundCommand(bool weGrounded) { return weGrounded ? "AE0;" : "AE1;"; }

// The digit is not the stored value: relationship 1 sends "PM2;". Other values leave a note and an
// empty string, so the remaining commands still go out.
std::string VoltageReference(const StepClass& step, TransmitNotes& notes) {
  if (step.VoltageRelationship == 0) return "PM0;";
  if (step.VoltageRelationship == 1) return "PM2;";
  ErrorBox(notes, "Invalid voltage rel/abs : PMx command failed");
  return {};
}

}  // namespace

// The gate for floats in commands: Cmd calls it for every float it formats. The '.' is given
// explicitly so that the decimal separator in a command is fixed, while the trace texts call
// SingleText without one.
std::string CommandNumber(float value) {
  if (!std::isfinite(value)) throw NonFiniteValue("a value is not a finite number");
  return SingleText(value, '.');
}

// Picks a range from the magnitude of a value on the booster's side. The threshold must be
// strictly greater, so with a factor of 1 a current of 0.03 gives range 3, but exactly 0.04 moves
// on to range 2. Whatever no threshold exceeds gets range 1, the widest.
int16_t BoosterCurrentRange(float value, const std::vector<PowerBoosterLimitsType>& boosters, int16_t model) {
  const float v = std::fabs(value);
  for (int i = 0; i < 5; ++i)
    if (BoosterThreshold(boosters, model, i) > v) return kLadderRanges[i];
  return 1;
}

// A negative model means no booster, and peak is then compared with the bare bases: 0.3 gives
// range 2 and 0.5 gives range 1. With a booster, peak must still be the unscaled level, because
// the thresholds already include the factor.
int16_t CurrentRangeLadder(float peak, const std::vector<PowerBoosterLimitsType>& boosters, int16_t model) {
  if (model >= 0) {
    for (int i = 0; i < 5; ++i)
      if (BoosterThreshold(boosters, model, i) > peak) return kLadderRanges[i];
    return 1;
  }
  for (int i = 0; i < 5; ++i)
    if (static_cast<float>(kLadderBase[i]) > peak) return kLadderRanges[i];
  return 1;
}

// Fits the user's range to what the booster allows. Range numbers run against current, so
// minRange, the smallest current, is the larger number. With limits 3 and 1, a user range of 5
// becomes 3, while 0 or anything above 6 counts as automatic and becomes 1.
int16_t GetCurrentRangeNumber(int16_t userRange, int16_t minRange, int16_t maxRange) {
  // Without limits the user's value passes through, so 0 can still come back and callers have to
  // handle automatic themselves.
  if (minRange <= 0 && maxRange <= 0) return userRange;
  if (minRange <= 0) minRange = 6;
  if (maxRange <= 0) maxRange = 1;
  if (userRange > 6) userRange = 0;
  if (userRange == 0) return maxRange;
  if (userRange > minRange) return minRange;
  return userRange;
}

// Settles both ranges in the step itself, working from the levels as entered. It has to run before
// ScaleStepLevelsForBooster, which divides those levels and looks up its current factor by the
// range chosen here.
void ChooseNormalStepRanges(StepClass& step, const std::vector<PowerBoosterLimitsType>& boosters, int16_t model) {
  step.CurrentRange = GetCurrentRangeNumber(step.CurrentRange, GetPowerBoosterMinCurrentRange(boosters, model),
                                            GetPowerBoosterMaxCurrentRange(boosters, model));
  const bool pulseSquare = step.SubType == SignalPulseSquare;
  // The larger magnitude of the two pulse levels. A start of 1 with an amplitude of -3 swings to
  // -2, so peak is 2.
  const float peak = std::fabs(step.StartLevel) >= std::fabs(step.StartLevel + step.Amplitude)
                         ? std::fabs(step.StartLevel)
                         : std::fabs(step.StartLevel + step.Amplitude);
  if (pulseSquare && step.VoltageRange == 0) {
    if (step.mode == ModeVoltage) {
      // The peak as the unit sees it, behind the booster. A peak of 1 with a factor of 2 gives
      // 0.5, which is below 0.8 and selects range 2.
      const double q = static_cast<double>(peak) / VoltageFactor(boosters, model);
      step.VoltageRange = q < 0.08 ? 3 : q < 0.8 ? 2 : 1;
    } else if (step.mode == ModeCurrent) {
      step.VoltageRange = 1;
    }
  }
  if (pulseSquare && step.CurrentRange == 0) {
    if (step.mode == ModeVoltage)
      step.CurrentRange = 1;
    else if (step.mode == ModeCurrent)
      step.CurrentRange = CurrentRangeLadder(peak, boosters, model);
  }
  // For power and resistance the range is always worked out here and replaces what the step held,
  // including a range fixed by the user.
  if (step.mode == ModePower) {
    // A minimum of 0 sets no upper bound on the current and would be a zero divisor, so the widest
    // range is taken.
    if (step.MinVoltage == 0) {
      step.CurrentRange = 1;
    } else {
      // At constant power the current is highest at the lowest voltage: 0.5 over 2.5 gives 0.2,
      // which is range 2 without a booster.
      const float p = step.StartLevel / step.MinVoltage;
      if (!std::isfinite(p)) throw NonFiniteValue("its power level over its minimum voltage is not a finite number");
      step.CurrentRange = CurrentRangeLadder(p, boosters, model);
    }
  } else if (step.mode == ModeResistance) {
    if (step.StartLevel == 0) throw NonFiniteValue("its resistance start level is 0");
    // A level of 1000 gives 0.01, which is range 3 without a booster. The zero test above keeps
    // this division defined, and a NaN level is caught just below.
    const float p = 10.0f / step.StartLevel;
    if (!std::isfinite(p)) throw NonFiniteValue("its resistance start level is not a finite number");
    step.CurrentRange = CurrentRangeLadder(p, boosters, model);
  }
}

// Divides the step's levels by the booster's factor, so that the unit is told what to put out
// ahead of the booster: 12 with a voltage factor of 2 becomes 6. A negative model keeps the factor
// at 1. The levels are overwritten, so a second call on the same step would scale them again.
void ScaleStepLevelsForBooster(StepClass& step, const std::vector<PowerBoosterLimitsType>& boosters, int16_t model, TransmitNotes& notes) {
  float factor = 1.0f;
  if (model >= 0) {
    switch (step.mode) {
      case ModeVoltage:
        Trace(notes, "Channel has booster : Scaling down step voltage info");
        factor = VoltageFactor(boosters, model);
        break;
      case ModeCurrent:
        Trace(notes, "Channel has booster : Scaling down step current info");
        // The current factor depends on the range, so with model 0 an automatic range has to be
        // settled before scaling. Other models look up their factor with the range as it stands, 0
        // included.
        if (step.CurrentRange == 0 && model == 0) {
          Trace(notes, "Current range selected by user is Auto-Range, so need to choose a range");
          const float s = std::fabs(step.StartLevel);
          float peak;
          if (step.SubType == SignalConstant) {
            peak = s;
            Trace(notes, "Constant waveform, max level is " + SingleText(peak));
          } else if (step.SubType == SignalRamp) {
            const float e = std::fabs(step.EndLevel);
            peak = e > s ? e : s;
            Trace(notes, "Ramp waveform, max level is " + SingleText(peak));
          } else {
            const float a = std::fabs(step.StartLevel + step.Amplitude);
            peak = a > s ? a : s;
            Trace(notes, "Sqr/Tri waveform, max level is " + SingleText(peak));
          }
          const int16_t r = BoosterCurrentRange(peak, boosters, 0);
          factor = CurrentFactor(boosters, 0, r);
          Trace(notes, FitTrace(r) + SingleText(factor));
          // Stored so that the "RI" command and the scaling of exit values use the same range as
          // the levels.
          step.CurrentRange = r;
        } else {
          factor = CurrentFactor(boosters, model, step.CurrentRange);
          Trace(notes, "New booster or User chose fixed range, so acurate scaling factor is " + SingleText(factor));
        }
        break;
      case ModePower:
        Trace(notes, "Channel has booster : Scaling down step power info");
        // Power is voltage times current, so the factors multiply: 2 and 10 give 20.
        factor = VoltageFactor(boosters, model) * CurrentFactor(boosters, model, step.CurrentRange);
        break;
      case ModeResistance:
        Trace(notes, "Channel has booster : Scaling down step resistance info");
        // Resistance is voltage over current, so the factors divide. With 2 and 10 the factor is
        // 0.2, and a level of 5 is sent as 25.
        factor = VoltageFactor(boosters, model) / CurrentFactor(boosters, model, step.CurrentRange);
        break;
      default:
        break;
    }
  }
  step.StartLevel = step.StartLevel / factor;
  step.EndLevel = step.EndLevel / factor;
  step.Amplitude = step.Amplitude / factor;
}

// The step is const here: the resolved range goes into the command only and is not written back,
// so the termination commands still see the step's own range. There is no level to scale, and a
// fixed "QA0;" stands where other kinds send a waveform.
std::string GetRestStepCommands(const StepClass& step, bool weGrounded, bool firmware7360, const std::vector<PowerBoosterLimitsType>& boosters,
                                int16_t model, TransmitNotes& notes) {
  std::string out = firmware7360 ? "PO6;" : "PO1;";
  out += GroundCommand(weGrounded);
  const int16_t r = GetCurrentRangeNumber(step.CurrentRange, GetPowerBoosterMinCurrentRange(boosters, model),
                                          GetPowerBoosterMaxCurrentRange(boosters, model));
  // A range still 0 after the booster limits sends no "RI" at all, unlike the other step kinds.
  if (r != 0) out += Cmd("RI", long{r});
  out += SamplingCommands(step, notes);
  out += "QA0;";
  out += Cmd("SD", step.Duration);
  return out;
}

// Builds the commands in the fixed order of mode, reference, ground, ranges, sampling, waveform
// and duration. It changes the step's ranges and levels on the way, which the termination commands
// then build on.
std::string GetNormalStepCommands(StepClass& step, bool weGrounded, const std::vector<PowerBoosterLimitsType>& boosters, int16_t model,
                                  TransmitNotes& notes) {
  std::string out;
  // Indexed by step mode; the digits have gaps, so mode 2 sends "PO3;" and mode 3 sends "PO5;".
  static constexpr const char* kModes[4] = {"PO0;", "PO1;", "PO3;", "PO5;"};
  if (step.mode >= 0 && step.mode <= 3)
    out += kModes[step.mode];
  else
    ErrorBox(notes, "Invalid signal mode : POx command failed");
  out += VoltageReference(step, notes);
  out += GroundCommand(weGrounded);
  // Ranges first, scaling second, and both before the commands below, since "RV", "RI" and the
  // waveform are read from the changed step.
  ChooseNormalStepRanges(step, boosters, model);
  ScaleStepLevelsForBooster(step, boosters, model, notes);
  out += Cmd("BW", long{step.BandWidth}) + Cmd("RV", long{step.VoltageRange}) + Cmd("RI", long{step.CurrentRange});
  out += SamplingCommands(step, notes);
  out += WaveformCommands(step);
  out += Cmd("SD", step.Duration);
  return out;
}

// Only modes 0 (voltage) and 1 (current) have a command here. Start and AC levels are scaled in
// place for the booster, but the final range code is worked out in a local variable, so the step
// keeps the range it had after the booster limits.
std::string GetImpedanceStepCommands(StepClass& step, bool weGrounded, const std::vector<PowerBoosterLimitsType>& boosters, int16_t model,
                                     int16_t commsMode, TransmitNotes& notes) {
  std::string out;
  if (step.mode == 0 || step.mode == 1)
    out += step.mode == 0 ? "PO0;" : "PO1;";
  else
    ErrorBox(notes, "Invalid signal mode : POx command failed");
  out += VoltageReference(step, notes);
  out += GroundCommand(weGrounded);

  step.CurrentRange = GetCurrentRangeNumber(step.CurrentRange, GetPowerBoosterMinCurrentRange(boosters, model),
                                            GetPowerBoosterMaxCurrentRange(boosters, model));
  if (model >= 0) {
    float scale = 1.0f;
    if (step.mode == 0) {
      Trace(notes, "Channel has booster : Scaling down step voltage info");
      scale = VoltageFactor(boosters, model);
    } else if (step.mode == 1) {
      Trace(notes, "Channel has booster : Scaling down step current info");
      if (step.CurrentRange == 0 && model == 0) {
        Trace(notes, "Current range selected by user is Auto-Range, so need to choose a range");
        // The AC level is an RMS value, so its peak is sqrt(2) times larger and rides on the DC
        // level: 0.1 DC with 0.1 AC peaks at about 0.241.
        const float maxLevel = static_cast<float>(std::fabs(step.StartLevel) + step.AcLevel * std::sqrt(2.0));
        Trace(notes, "Constant waveform, max level is " + SingleText(maxLevel));
        const int16_t r = BoosterCurrentRange(maxLevel, boosters, 0);
        scale = CurrentFactor(boosters, 0, r);
        Trace(notes, FitTrace(r) + SingleText(scale));
        step.CurrentRange = r;
      } else {
        scale = CurrentFactor(boosters, model, step.CurrentRange);
        Trace(notes, "New booster or User chose fixed range, so acurate scaling factor is " + SingleText(scale));
      }
    }
    Trace(notes, "Start level was " + SingleText(step.StartLevel));
    step.StartLevel = step.StartLevel / scale;
    Trace(notes, "Start level is now " + SingleText(step.StartLevel));
    Trace(notes, "AC level was " + SingleText(step.AcLevel));
    step.AcLevel = step.AcLevel / scale;
    Trace(notes, "AC level is now " + SingleText(step.AcLevel));
  }

  // An automatic voltage range is sent as 1, without changing the step.
  out += Cmd("BW", long{step.BandWidth}) + Cmd("RV", long{step.VoltageRange == 0 ? 1 : step.VoltageRange});

  int16_t code = step.CurrentRange;
  if (step.mode == 0) {
    // In voltage mode codes above 6 fall back to 0. Comms mode 1 does not send 0 either and uses
    // range 1 instead.
    if (code > 6) code = 0;
    if (commsMode == 1 && code == 0) code = 1;
  } else if (code == 0 || code > 6) {
    const int16_t requested = code;
    Trace(notes, "Requested DC current is " + SingleText(step.StartLevel));
    Trace(notes, "Requested RMS AC current is " + SingleText(step.AcLevel));
    // Both levels have already been divided by the booster factor, so this sum is the current at
    // the unit itself.
    const float peak = static_cast<float>(step.AcLevel * 1.414214);
    Trace(notes, "Peak requested AC current is " + SingleText(peak) + " A");
    const float total = std::fabs(step.StartLevel) + std::fabs(peak);
    Trace(notes, "Requested DC + Peak AC current is " + SingleText(total) + " A");
    static constexpr const char* kBest[7] = {"",
                                             "Best current range to use is 5A",
                                             "Best current range to use is 500mA",
                                             "Best current range to use is 50mA",
                                             "Best current range to use is 5mA",
                                             "Best current range to use is 500uA",
                                             "Best current range to use is 50uA"};
    // Model -1 compares with the bare bases, because the booster factor has already been taken out
    // of the levels.
    code = CurrentRangeLadder(total, boosters, -1);
    Trace(notes, kBest[code]);
    // Codes above 6 mean automatic with a smallest range allowed, stored as that range plus 5.
    // Code 8 stands for range 3: if the ladder picks 5, range 3 is sent, but if it picks 2, that
    // stays, being wider already.
    if (requested > 6) {
      const int16_t minimum = static_cast<int16_t>(requested - 5);
      if (minimum < code) code = minimum;
    }
  }
  out += Cmd("RI", long{code});
  // Impedance steps sample in normal mode whatever the step's NormalMode says.
  out += "MM0;" + Cmd("MI", long{step.NormalRate});
  out += WaveformCommands(step);
  // A fixed duration is sent; the step's own Duration is not read for this kind.
  out += Cmd("SD", 31536000.0f);
  return out;
}

// Walks the exit rows in groups of four and scales each enabled value the way the step's levels
// were scaled. It has to run after the step's kind commands, which may have settled CurrentRange.
// The mnemonic comes from the quantity and the condition, so quantity 1 with condition 0 sends
// "XD" and with condition 1 "XC".
std::string GetStepTerminationCommands(StepClass& step, const std::vector<PowerBoosterLimitsType>& boosters, int16_t model, TransmitNotes& notes) {
  static constexpr const char* kLetters[7][2] = {{"XB", "XA"}, {"XD", "XC"}, {"XF", "XE"}, {"XH", "XG"},
                                                 {"XV", "XU"}, {"XP", "XO"}, {"XT", "XS"}};
  std::string result;
  bool groupStart = false;
  bool firstEnabled = true;
  std::array<std::string, 4> slots;
  const bool booster = model >= 0;
  // Current range for scaling a step value: the step's own fixed range,
  // else the factor function's default.
  const int16_t stepRange = step.CurrentRange != 0 ? step.CurrentRange : static_cast<int16_t>(-1);
  for (int row = 0; row < StepClass::kExitRows; ++row) {
    const int slot = row % 4;
    if (slot == 0) {
      groupStart = true;
      // Emptied for each group, or rows of the group before would be sent again.
      slots = {};
    }
    // ExitStep() takes no argument and returns the row set here, which is why the step cannot be
    // const. The index is left at the last row afterwards.
    step.ExitStepIndex = static_cast<int16_t>(row);
    const ExitStepClass& exit = step.ExitStep();
    if (exit.Enabled) {
      if (groupStart && !firstEnabled) {
        result += "SS;";
        groupStart = false;
      }
      firstEnabled = false;
      float v = exit.Value;
      switch (exit.Quantity) {
        case ExitQuantityVoltage:
          if (booster) v = v / VoltageFactor(boosters, model);
          break;
        case ExitQuantityCurrent:
          if (booster) {
            // With an automatic range the exit value itself picks the range, so two current rows
            // of one step can be divided by different factors.
            const int16_t r = step.CurrentRange != 0 ? step.CurrentRange : BoosterCurrentRange(v, boosters, model);
            v = v / CurrentFactor(boosters, model, r);
          }
          break;
        case ExitQuantityPower:
          // Scaled like the step's own power level, so the threshold is in
          // the unit's terms as the level is.
          if (booster) v = v / (VoltageFactor(boosters, model) * CurrentFactor(boosters, model, stepRange));
          break;
        case ExitQuantityResistance:
          if (booster) v = v / (VoltageFactor(boosters, model) / CurrentFactor(boosters, model, stepRange));
          break;
        case ExitQuantityCharge:
          if (booster) v = v / CurrentFactor(boosters, model, stepRange);
          // Charge follows the current factor only and is then multiplied by 3600: 2 with a factor
          // of 10 is sent as 720.
          v = v * 3600.0f;
          break;
        default:
          break;
      }
      // A bad condition leaves a note and an empty slot. A quantity outside 0 to 6 is passed over
      // without a note, and the range test also guards the table index.
      if (exit.Condition != 0 && exit.Condition != 1) {
        ErrorBox(notes, "Bad Exit-Step Condition");
      } else if (exit.Quantity >= 0 && exit.Quantity <= 6) {
        slots[slot] = Cmd(kLetters[exit.Quantity][exit.Condition], v);
      }
    }
    // Groups are written out at their fourth row, so kExitRows has to stay a multiple of 4 or the
    // last rows would be lost.
    if (slot == 3) {
      // Sorting is by text, so commands line up by mnemonic, not by row. Empty slots sort to the
      // front and add nothing: "XD" in the first row and "XA" in the third go out as "XA" then
      // "XD".
      std::sort(slots.begin(), slots.end());
      std::string joined;
      for (const auto& s : slots) joined += s;
      result += joined;
    }
  }
  return result;
}

// Packs the three outputs into one number, A as 1, B as 2 and C as 4, so A with C sends "NS5;".
// With no output on, nothing is sent, not even a zero.
std::string GetControlOutputCommands(const StepClass& step, int16_t optionCard, TransmitNotes& notes) {
  auto tf = [](bool b) { return b ? std::string("True") : std::string("False"); };
  Trace(notes, "Control Outputs");
  Trace(notes, "Output A = " + tf(step.ControlOutputAStatus));
  Trace(notes, "Output B = " + tf(step.ControlOutputBStatus));
  Trace(notes, "Output C = " + tf(step.ControlOutputCStatus));
  if (!step.ControlOutputAStatus && !step.ControlOutputBStatus && !step.ControlOutputCStatus) return {};
  Trace(notes, "At least 1 output is ON");
  // Without an option card the outputs are dropped with a warning, and the rest of the step is
  // still sent.
  if (optionCard <= 0) {
    WarningBox(notes,
               "You have enabled a control output, but have not specified that an option card is installed.\r\n\r\n"
               "Check that the 'Number of auxiliary channels fitted' setting is correct for this unit in the "
               "hardware setup window.");
    return {};
  }
  uint8_t mask = 0;
  if (step.ControlOutputAStatus) {
    mask += 1;
    Trace(notes, "A = ON so Bit 1 set");
  }
  if (step.ControlOutputBStatus) {
    mask += 2;
    Trace(notes, "B = ON so Bit 2 set");
  }
  if (step.ControlOutputCStatus) {
    mask += 4;
    Trace(notes, "C = ON so Bit 3 set");
  }
  std::string command = Cmd("NS", long{mask});
  Trace(notes, "Command = " + command);
  return command;
}

// Sends only the limits that are enabled, scaled to the unit's side of the booster. A limit that
// is not finite throws NonFiniteValue, which GetScheduleString turns into a refusal.
std::string GetSafetyLimitCommands(const SafetyLimitSettings& l, int16_t optionCard, const std::vector<PowerBoosterLimitsType>& boosters,
                                   int16_t model, TransmitNotes& notes) {
  std::string out;
  const bool booster = model >= 0;
  auto volts = [&](float v) { return booster ? v / VoltageFactor(boosters, model) : v; };
  // Each current limit picks its range from its own magnitude, independent of the ranges used by
  // the steps.
  auto amps = [&](float v) { return booster ? v / CurrentFactor(boosters, model, BoosterCurrentRange(v, boosters, model)) : v; };
  if (l.VoltageUpperEnabled) out += Cmd("LV", volts(l.VoltageUpperLimit));
  if (l.VoltageLowerEnabled) out += Cmd("LW", volts(l.VoltageLowerLimit));
  if (l.CurrentUpperEnabled) out += Cmd("LI", amps(l.CurrentUpperLimit));
  if (l.CurrentLowerEnabled) out += Cmd("LJ", amps(l.CurrentLowerLimit));
  // Temperature limits need an option card. Without one a single warning covers both, and the
  // voltage and current limits above still stand.
  if (l.TemperatureUpperEnabled || l.TemperatureLowerEnabled) {
    if (optionCard > 0) {
      if (l.TemperatureUpperEnabled) out += Cmd("LS", l.TemperatureUpperLimit);
      if (l.TemperatureLowerEnabled) out += Cmd("LT", l.TemperatureLowerLimit);
    } else {
      WarningBox(notes,
                 "You have enabled temperature safety limits, but do not have a temperature option card installed");
    }
  }
  return out;
}

namespace {
// The channel index counts from 0, but users and commands count from 1.
std::string Where(const ChannelSettings& c) {
  return "unit " + std::to_string(c.unitNumber) + ", channel " + std::to_string(c.channelIndex + 1);
}
}  // namespace

// The repetitions come on top of the first run, so 3 gives 4 runs. The sum is made in long to test
// it before narrowing: 32766 gives 32767, which just fits, and one more is refused. Without repeat
// the count is 1, whatever repetitions holds.
int16_t ScheduleRunCount(const ChannelSettings& channel) {
  if (!channel.repeat) return 1;
  const long n = static_cast<long>(channel.repetitions) + 1;
  if (n > 32767 || n < -32768)
    throw ScheduleRefused("The schedule for " + Where(channel) + " cannot be sent: its repeat count " +
                          std::to_string(n) + " is above 32767.");
  return static_cast<int16_t>(n);
}

// Each entry is a separate send and so starts by selecting the channel again. The filter digit is
// inverted, with 0 for on, and "AP1;" is added only when a booster is set.
std::vector<std::string> GetChannelPreamble(const ChannelSettings& channel) {
  const std::string ch = "CH" + std::to_string(channel.channelIndex + 1) + ";";
  std::vector<std::string> sends{ch, ch + "CS;", ch + "CB;", ch + (channel.averageFilter ? "AV0;" : "AV1;")};
  if (channel.boosterModelCode >= 0) sends.push_back(ch + "AP1;");
  return sends;
}

namespace {

// The commands of a step's own kind; a kind the unit does not run has none.
std::string KindCommands(StepClass& step, const ChannelSettings& channel, const std::vector<PowerBoosterLimitsType>& boosters,
                         TransmitNotes& notes) {
  const bool grounded = channel.weGrounded;
  const int16_t booster = channel.boosterModelCode;
  // The normal and impedance branches change the step while building, so this must be called once
  // per step and ahead of the termination commands.
  return VisitStepKind(
      step.StepType,
      Overloaded{[&](stepkind::Normal) { return GetNormalStepCommands(step, grounded, boosters, booster, notes); },
                 [&](stepkind::Rest) {
                   return GetRestStepCommands(step, grounded, channel.firmware7360, boosters, booster, notes);
                 },
                 [&](stepkind::Impedance) {
                   return GetImpedanceStepCommands(step, grounded, boosters, booster, channel.commsMode, notes);
                 },
                 // A loop marker's commands go with its neighbours (UR, UE).
                 [](stepkind::Loop) { return std::string(); }, [](stepkind::Complex) { return std::string(); },
                 [](stepkind::Unknown) { return std::string(); }});
}

}  // namespace

// Builds the commands of all unit steps in schedule order. Loop markers have none of their own;
// their repeat count and end go out with the steps next to them. One value that cannot be sent
// refuses the whole schedule, so the caller never gets part of a string.
std::string GetStepSequenceCommands(ScheduleClass& schedule, const ChannelSettings& channel,
                                    const std::vector<PowerBoosterLimitsType>& boosters, TransmitNotes& notes,
                                    std::vector<int>* impedanceSteps) {
  std::string out;
  const int count = schedule.StepCount;
  for (int s = 0; s < count; ++s) {
    StepClass& step = schedule.StepAt(s);
    schedule.StepIndex = static_cast<int16_t>(s);
    // Steps that the unit does not run are skipped, and only an unknown type leaves an error note.
    // StepIndex has already moved on to them, so it follows the loop for skipped steps too.
    if (!IsUnitStep(step.StepType)) {
      if (!IsKnownStepType(step.StepType)) ErrorBox(notes, "Transmit Schedule : Bad step type");
      continue;
    }
    const std::string where = Where(channel) + ", step " + std::to_string(step.FirmwareStepNumber);
    try {
      out += Cmd("SN", long{step.FirmwareStepNumber});
      // A loop start directly before this step puts the loop count here, as passes in total: 4
      // repetitions send "UR5;". The test on s keeps the look back inside the schedule.
      if (s > 0) {
        const StepClass& before = schedule.StepAt(s - 1);
        if (before.StepType == StepTypeLoop && before.SubType == LoopStart) {
          const long n = static_cast<long>(before.Repetitions) + 1;
          if (n > 32767 || n < -32768)
            throw ScheduleRefused("The schedule for " + where + " cannot be sent: its loop count " +
                                  std::to_string(n) + " is above 32767.");
          out += Cmd("UR", n);
        }
      }
      // The last step of a loop carries the end mark, ahead of its own commands. The test keeps
      // the look ahead inside the schedule.
      if (s < count - 1) {
        const StepClass& after = schedule.StepAt(s + 1);
        if (after.StepType == StepTypeLoop && after.SubType == LoopEnd) out += "UE;";
      }
      out += KindCommands(step, channel, boosters, notes);
      // Comes after KindCommands because the scaling of exit values reads the CurrentRange that
      // call may have set.
      out += GetStepTerminationCommands(step, boosters, channel.boosterModelCode, notes);
      out += GetControlOutputCommands(step, channel.optionCard, notes);
      // Records the position in the schedule, counted from 0, not the firmware step number. The
      // list is optional, and only comms mode 0 fills it.
      if (step.StepType == StepTypeImpedance && channel.commsMode == 0 && impedanceSteps) impedanceSteps->push_back(s);
    } catch (const NonFiniteValue& e) {
      // Adds the channel and step, which the code that found the bad value does not know; an
      // exception without text gets a general reason.
      throw ScheduleRefused("The schedule for " + where + " cannot be sent: " +
                            (std::string(e.what()).empty() ? "a value is not a finite number" : e.what()) + ".");
    }
  }
  return out;
}

// For channel index 0 without repeat or limits the string starts "CH1;UB;US1;" and ends with
// "UF;". Safety limits go ahead of the steps. The sends of GetChannelPreamble are not part of it.
std::string GetScheduleString(ScheduleClass& schedule, const ChannelSettings& channel,
                              const SafetyLimitSettings& limits, const std::vector<PowerBoosterLimitsType>& boosters,
                              TransmitNotes& notes, std::vector<int>* impedanceSteps) {
  std::string out = "CH" + std::to_string(channel.channelIndex + 1) + ";UB;";
  out += Cmd("US", long{ScheduleRunCount(channel)});
  try {
    // Limits belong to no step, so their failure is translated here with the channel alone; step
    // failures arrive already worded.
    out += GetSafetyLimitCommands(limits, channel.optionCard, boosters, channel.boosterModelCode, notes);
  } catch (const NonFiniteValue&) {
    throw ScheduleRefused("The schedule for " + Where(channel) +
                          " cannot be sent: a safety limit is not a finite number.");
  }
  out += GetStepSequenceCommands(schedule, channel, boosters, notes, impedanceSteps);
  out += "UF;";
  return out;
}

// Input k counts from 0, and its channel numbers start at 9: k = 0 sends "CH9;CT1;". A
// thermocouple code outside 0 to 6 leaves out "CD" without a note.
std::string GetTemperatureInputCommand(int k, int16_t thermocouple) {
  std::string out = Cmd("CH", long{k + 9}) + Cmd("CT", long{k + 1});
  if (thermocouple >= 0 && thermocouple <= 6) out += Cmd("CD", long{thermocouple});
  return out;
}

// These inputs are numbered from channel 17, so k = 0 selects "CH17;".
std::string GetVoltageInputCommand(int k, int16_t usedWithMainChannel) {
  return Cmd("CH", long{k + 17}) + Cmd("CO", long{usedWithMainChannel});
}

// The card code is not a count and does not rise with it: 4 means 4 inputs, 2 means 8 and 5 means
// 12. Code 3 and codes above 5 give 16, while 1 and below give none.
int FittedVoltageInputs(int16_t optionCard) {
  if (optionCard <= 1) return 0;
  switch (optionCard) {
    case 4: return 4;
    case 2: return 8;
    case 5: return 12;
    default: return 16;
  }
}

}  // namespace transmit
