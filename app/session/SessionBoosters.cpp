#include "session/SessionBoosters.h"

#include "session/Session.h"

namespace sessionparts {
struct BoosterModels {
  std::vector<PowerBoosterLimitsType> PowerBoosterTable;
};
}  // namespace sessionparts

std::vector<PowerBoosterLimitsType>& PowerBoosterTable() {
  return app::SessionPart(&app::SessionParts::boosterModels).PowerBoosterTable;
}

void LoadBoosterList() { PowerBoosterTable() = BoosterModelRows(); }

PowerBoosterLimitsType GetPowerBoosterLimits(int16_t iModel) { return GetPowerBoosterLimits(PowerBoosterTable(), iModel); }
float GetPowerBoosterVoltageScalingFactor(int16_t iModel, int16_t) {
  return GetPowerBoosterVoltageScalingFactor(PowerBoosterTable(), iModel);
}
double GetPowerBoosterCurrentScalingFactor(int16_t iModel, int16_t iRange) {
  return GetPowerBoosterCurrentScalingFactor(PowerBoosterTable(), iModel, iRange);
}
int16_t GetPowerBoosterMinCurrentRange(int16_t iModel) { return GetPowerBoosterMinCurrentRange(PowerBoosterTable(), iModel); }
int16_t GetPowerBoosterMaxCurrentRange(int16_t iModel) { return GetPowerBoosterMaxCurrentRange(PowerBoosterTable(), iModel); }
