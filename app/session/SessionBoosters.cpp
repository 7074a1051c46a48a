/*
 * Ties the booster look-ups to the table in the current session's state. Every call fetches that
 * table first, so it throws NoCurrentSession when no session is current.
 */
#include "session/SessionBoosters.h"

#include "session/Session.h"
#include "session/SessionState.h"

std::vector<PowerBoosterLimitsType>& PowerBoosterTable() { return app::CurrentSession().state->powerBoosterTable; }

// Assigns the whole table, so a repeated call replaces the rows instead of adding to them; do not
// keep references to rows across it.
void LoadBoosterList() { PowerBoosterTable() = BoosterModelRows(); }

// Passing the table selects the overload that does the search.
PowerBoosterLimitsType GetPowerBoosterLimits(int16_t iModel) { return GetPowerBoosterLimits(PowerBoosterTable(), iModel); }
float GetPowerBoosterVoltageScalingFactor(int16_t iModel, int16_t) {
  return GetPowerBoosterVoltageScalingFactor(PowerBoosterTable(), iModel);
}
double GetPowerBoosterCurrentScalingFactor(int16_t iModel, int16_t iRange) {
  return GetPowerBoosterCurrentScalingFactor(PowerBoosterTable(), iModel, iRange);
}
int16_t GetPowerBoosterMinCurrentRange(int16_t iModel) { return GetPowerBoosterMinCurrentRange(PowerBoosterTable(), iModel); }
int16_t GetPowerBoosterMaxCurrentRange(int16_t iModel) { return GetPowerBoosterMaxCurrentRange(PowerBoosterTable(), iModel); }
