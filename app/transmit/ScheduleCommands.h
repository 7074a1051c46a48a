#pragma once
// The unit command strings that set up a channel for a run: the channel
// preamble, the schedule string with its safety limits and steps, and the
// auxiliary-input set-up. Every builder is a pure function over the step
// (the run's own copy, which the range choice and booster scaling rewrite)
// and plain values, a booster looked up by its model code in the booster
// table the caller hands in; the boxes and trace lines a builder raises
// are collected in order, for the caller to show before it sends the text.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/PowerBoosterTable.h"

namespace transmit {

struct TransmitNote {
  enum class Kind { ErrorBox, WarningBox, Trace };
  Kind kind = Kind::Trace;
  std::string text;
  bool operator==(const TransmitNote&) const = default;
};
using TransmitNotes = std::vector<TransmitNote>;

// A schedule that cannot be sent as the unit would read it (a count beyond
// 16 bits, a value that is not a finite number). Raised before anything of
// the run is sent; the text names unit, channel and step.
class ScheduleRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that would be sent as infinity or not-a-number.
class NonFiniteValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number in a unit command: 32-bit general form with "." as separator.
std::string CommandNumber(float value);

// Booster current range for a value on a booster channel: the first of
// ranges 6..2 whose threshold (factor x 80 % of full scale) is strictly
// above |value|, else 1.
int16_t BoosterCurrentRange(float value, const std::vector<PowerBoosterLimitsType>& boosters, int16_t iChannelBoosterModelCode);
// The current-range ladder of the automatic range choice (peak taken as
// given, no absolute value); with a booster as BoosterCurrentRange.
int16_t CurrentRangeLadder(float peak, const std::vector<PowerBoosterLimitsType>& boosters, int16_t iChannelBoosterModelCode);
// Current range code to use for a step's code under a booster's limits.
int16_t GetCurrentRangeNumber(int16_t userRange, int16_t minRange, int16_t maxRange);

// Automatic voltage and current range choice of a normal step; rewrites
// VoltageRange and CurrentRange.
void ChooseNormalStepRanges(StepClass& step, const std::vector<PowerBoosterLimitsType>& boosters, int16_t iChannelBoosterModelCode);
// Converts a normal step's levels to the unit's side of the booster.
void ScaleStepLevelsForBooster(StepClass& step, const std::vector<PowerBoosterLimitsType>& boosters, int16_t iChannelBoosterModelCode,
                               TransmitNotes& notes);

std::string GetRestStepCommands(const StepClass& step, bool weGrounded, bool firmware7360, const std::vector<PowerBoosterLimitsType>& boosters,
                                int16_t iChannelBoosterModelCode, TransmitNotes& notes);
std::string GetNormalStepCommands(StepClass& step, bool weGrounded, const std::vector<PowerBoosterLimitsType>& boosters,
                                  int16_t iChannelBoosterModelCode, TransmitNotes& notes);
// commsMode: 0 Ethernet, 1 GPIB.
std::string GetImpedanceStepCommands(StepClass& step, bool weGrounded, const std::vector<PowerBoosterLimitsType>& boosters,
                                     int16_t iChannelBoosterModelCode, int16_t commsMode, TransmitNotes& notes);
std::string GetStepTerminationCommands(StepClass& step, const std::vector<PowerBoosterLimitsType>& boosters, int16_t iChannelBoosterModelCode,
                                       TransmitNotes& notes);
std::string GetControlOutputCommands(const StepClass& step, int16_t optionCard, TransmitNotes& notes);

struct SafetyLimitSettings {
  bool VoltageUpperEnabled = false, VoltageLowerEnabled = false;
  float VoltageUpperLimit = 0, VoltageLowerLimit = 0;
  bool CurrentUpperEnabled = false, CurrentLowerEnabled = false;
  float CurrentUpperLimit = 0, CurrentLowerLimit = 0;
  bool TemperatureUpperEnabled = false, TemperatureLowerEnabled = false;
  float TemperatureUpperLimit = 0, TemperatureLowerLimit = 0;
};
std::string GetSafetyLimitCommands(const SafetyLimitSettings& limits, int16_t optionCard, const std::vector<PowerBoosterLimitsType>& boosters,
                                   int16_t iChannelBoosterModelCode, TransmitNotes& notes);

// What a channel's compilation needs besides its schedule.
struct ChannelSettings {
  int unitNumber = 1;          // 1-based, for messages
  int channelIndex = 0;        // 0-7
  bool weGrounded = false;
  bool repeat = false;
  int32_t repetitions = 0;
  int16_t optionCard = 0;
  bool firmware7360 = false;
  int16_t boosterModelCode = -1;  // -1: no booster
  int16_t commsMode = 1;          // 0 Ethernet, 1 GPIB
  bool averageFilter = false;     // sample instead of average
};

// "US" count: Repetitions + 1 when repeating, else 1; refused beyond 16 bits.
int16_t ScheduleRunCount(const ChannelSettings& channel);
// The separate preamble sends, each beginning with the channel prefix.
std::vector<std::string> GetChannelPreamble(const ChannelSettings& channel);
// The step commands of a schedule (loop markers as "UR"/"UE;"). Impedance
// steps in Ethernet mode are listed (step index) in impedanceSteps for
// their registration with the engine. Throws ScheduleRefused.
std::string GetStepSequenceCommands(ScheduleClass& schedule, const ChannelSettings& channel, const std::vector<PowerBoosterLimitsType>& boosters,
                                    TransmitNotes& notes, std::vector<int>* impedanceSteps = nullptr);
// The whole schedule string, "CH<n>;UB;US<n>;" ... "UF;". Throws
// ScheduleRefused for a count or value the unit cannot take.
std::string GetScheduleString(ScheduleClass& schedule, const ChannelSettings& channel,
                              const SafetyLimitSettings& limits, const std::vector<PowerBoosterLimitsType>& boosters,
                              TransmitNotes& notes, std::vector<int>* impedanceSteps = nullptr);

// Auxiliary inputs.
std::string GetTemperatureInputCommand(int inputIndex, int16_t thermocouple);
std::string GetVoltageInputCommand(int inputIndex, int16_t usedWithMainChannel);
// Voltage inputs fitted by an option card (0 when none are set up).
int FittedVoltageInputs(int16_t optionCard);

}  // namespace transmit
