#pragma once
// The sends of one unit in the order they go on the wire: every configured
// main channel in ascending order (its preamble sends, then its schedule
// string), then the auxiliary temperature inputs 0-7, then the auxiliary
// voltage inputs 0-15. The whole run is built before its first send, so a
// schedule the unit cannot take is refused (ScheduleRefused) with nothing
// sent; the boxes and trace lines of a builder travel with the send they
// belong to and are shown before it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "transmit/ScheduleCommands.h"

class ExperimentClass;

namespace transmit {

struct TransmitSend {
  std::string text;         // one send, never split
  TransmitNotes notes;      // shown before the send, in order
  int progressBefore = -1;  // progress meter value set before the send (-1: none)
  int progressAfter = -1;   // and after it
  // Schedule send in Ethernet mode: indices of the impedance steps to
  // register with the engine before the send (unit and channel of the send).
  std::vector<int> impedanceSteps;
  int channelIndex = -1;  // main channel 0-7 of a preamble or schedule send
};

struct MainChannelInput {
  bool configured = false;
  ChannelSettings settings{};        // channelIndex is set from the slot
  ScheduleClass* schedule = nullptr;  // the run's own copy (rewritten by the builders)
};

struct UnitInput {
  int unitNumber = 1;  // 1-based, for messages
  int16_t optionCard = 0;
  int16_t cardNumber = 0;
  int16_t gpibAddress = 0;
  std::array<MainChannelInput, 8> channels{};
  std::array<int16_t, 8> thermocouples{};   // 0 not used, 1-6 E J K T N R
  std::array<int16_t, 16> voltageLinks{};   // 0 not linked, 1-8 main channel
};

// A power booster as the run sees it. assignedToUnit names the system unit
// (the run's unit map), not the experiment's slot.
struct BoosterAssignment {
  std::string name;
  int16_t assignedToUnit = -1;
  int16_t assignedToMainChannel = -1;
  int16_t model = -1;
};

// The experiment's safety limits (the same for every channel of the run).
SafetyLimitSettings SafetyLimitsOf(const ExperimentClass& experiment);

// Model code of the first named booster assigned to the unit and main
// channel, -1 when none is.
int16_t FindChannelBooster(const std::vector<BoosterAssignment>& boosters, int16_t systemUnit, int mainChannel);

// The sends of one unit (see above), boosters looked up in boosterModels.
// Throws ScheduleRefused.
std::vector<TransmitSend> BuildUnitTransmission(UnitInput& unit, const SafetyLimitSettings& limits,
                                                const std::vector<PowerBoosterLimitsType>& boosterModels);

}  // namespace transmit
