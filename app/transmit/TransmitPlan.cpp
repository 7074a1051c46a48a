/*
 * Turns one unit's settings into a list of sends without transmitting anything itself. The
 * builders of ScheduleCommands supply the text, and this code adds the order, the progress values
 * and the channel tags. The schedules are reached through pointers and rewritten while their text
 * is built, so the unit is taken by non-const reference. An exception from a builder leaves the
 * function before any list is returned.
 */
#include "transmit/TransmitPlan.h"

#include <algorithm>

#include "experiment/Exp.h"

namespace transmit {

namespace {
// Text of nothing but blanks gives an empty string; the early return keeps npos from reaching
// substr, which would throw.
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
}  // namespace

SafetyLimitSettings SafetyLimitsOf(const ExperimentClass& e) {
  SafetyLimitSettings l;
  l.VoltageUpperEnabled = e.SafetyVoltageUpperEnabled() != 0;
  l.VoltageUpperLimit = e.SafetyVoltageUpperLimit();
  l.VoltageLowerEnabled = e.SafetyVoltageLowerEnabled() != 0;
  l.VoltageLowerLimit = e.SafetyVoltageLowerLimit();
  l.CurrentUpperEnabled = e.SafetyCurrentUpperEnabled() != 0;
  l.CurrentUpperLimit = e.SafetyCurrentUpperLimit();
  l.CurrentLowerEnabled = e.SafetyCurrentLowerEnabled() != 0;
  l.CurrentLowerLimit = e.SafetyCurrentLowerLimit();
  l.TemperatureUpperEnabled = e.SafetyTemperatureUpperEnabled() != 0;
  l.TemperatureUpperLimit = e.SafetyTemperatureUpperLimit();
  l.TemperatureLowerEnabled = e.SafetyTemperatureLowerEnabled() != 0;
  l.TemperatureLowerLimit = e.SafetyTemperatureLowerLimit();
  return l;
}

// An entry whose name is blank is passed over even when its unit and channel match.
int16_t FindChannelBooster(const std::vector<BoosterAssignment>& boosters, int16_t systemUnit, int mainChannel) {
  for (const auto& b : boosters)
    if (!Trimmed(b.name).empty() && b.assignedToUnit == systemUnit && b.assignedToMainChannel == mainChannel)
      return b.model;
  return -1;
}

std::vector<TransmitSend> BuildUnitTransmission(UnitInput& unit, const SafetyLimitSettings& limits,
                                                const std::vector<PowerBoosterLimitsType>& boosterModels) {
  std::vector<TransmitSend> sends;
  for (int j = 0; j < 8; ++j) {
    MainChannelInput& channel = unit.channels[j];
    if (!channel.configured) continue;
    // Works on a copy, so the slot's index and the unit's number and option card override the
    // caller's values without changing them.
    ChannelSettings settings = channel.settings;
    settings.channelIndex = j;
    settings.unitNumber = unit.unitNumber;
    settings.optionCard = unit.optionCard;
    bool first = true;
    for (auto& text : GetChannelPreamble(settings)) {
      // Only the first preamble send moves the meter, to 5; -1 leaves it alone for the others.
      sends.push_back({std::move(text), {}, first ? 5 : -1, -1, {}, j});
      first = false;
    }
    TransmitSend schedule;
    // Stands in for a configured channel with no schedule, which still gets a schedule string.
    ScheduleClass empty;
    schedule.channelIndex = j;
    schedule.text = GetScheduleString(channel.schedule ? *channel.schedule : empty, settings, limits, boosterModels,
                                      schedule.notes, &schedule.impedanceSteps);
    // Added after the builder's own notes, so it is shown last before the send.
    schedule.notes.push_back({TransmitNote::Kind::Trace, "About to transmit schedule to card " +
                                                             std::to_string(unit.cardNumber) + ", address " +
                                                             std::to_string(unit.gpibAddress)});
    schedule.progressBefore = 100;
    sends.push_back(std::move(schedule));
  }
  if (unit.optionCard > 0) {
    for (int k = 0; k < 8; ++k) {
      if (!unit.channels[k].configured) continue;
      // The meter moves after the send, in whole numbers: input 3 gives 60 + 60 / 8 = 67, input 7
      // gives 77.
      sends.push_back({GetTemperatureInputCommand(k, unit.thermocouples[k]), {}, -1, 60 + 20 * k / 8, {}, -1});
    }
  }
  const int fitted = FittedVoltageInputs(unit.optionCard);
  for (int k = 0; k < fitted; ++k) {
    const int16_t m = unit.voltageLinks[k];
    // Links count channels from 1, so the range test must come before m - 1 is used as an index.
    if (m < 1 || m > 8 || !unit.channels[m - 1].configured) continue;
    // From input 8 on the sum reaches 100 or more (input 15: 80 + 37 = 117), hence the cap.
    sends.push_back({GetVoltageInputCommand(k, m), {}, -1, std::min(100, 80 + 20 * k / 8), {}, -1});
  }
  return sends;
}

}  // namespace transmit
