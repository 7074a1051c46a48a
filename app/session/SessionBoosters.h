#pragma once
// The current session's power-booster table: filled once at start-up and
// handed to the schedule checks, the schedule commands, the analyser runs
// and the data readers by the windows' registration and the entry points.
#include <cstdint>
#include <vector>

#include "shared/PowerBoosterTable.h"

// Empty until LoadBoosterList; then BoosterModelRows().
std::vector<PowerBoosterLimitsType>& PowerBoosterTable();

// Fills the table with the nine models (again the same nine when called
// again).
void LoadBoosterList();

// The look-ups of shared/PowerBoosterTable.h in the session's table.
PowerBoosterLimitsType GetPowerBoosterLimits(int16_t iModel);
// iRange is not used; kept for the callers that pass it.
float GetPowerBoosterVoltageScalingFactor(int16_t iModel, int16_t iRange = 0);
double GetPowerBoosterCurrentScalingFactor(int16_t iModel, int16_t iRange = 0);
int16_t GetPowerBoosterMinCurrentRange(int16_t iModel);
int16_t GetPowerBoosterMaxCurrentRange(int16_t iModel);
