#pragma once
// The power-booster models and the look-ups in a table of them. The
// session keeps one table (session/SessionBoosters.h) and hands it to the
// code that looks a booster up. A booster is known everywhere by its model
// code (the Model column).
#include <cstdint>
#include <string>
#include <vector>

struct PowerBoosterLimitsType {
  int16_t Model = -1;               // model code, the key
  std::string Name;                 // display name
  float VoltageScalingFactor = 1;   // between unit and booster
  float CurrentScalingFactor = 1;
  float MinVoltage = 0;             // V
  float MaxVoltage = 0;
  float MinCurrent = 0;             // A (lowest, most negative)
  float MaxCurrent = 0;
  float MaxPower = 0;               // W
  int16_t MinCurrentRange = -1;     // smallest usable current range (highest code); <= 0 no restriction
  int16_t MaxCurrentRange = -1;     // largest usable current range (lowest code); <= 0 no restriction
};

// The nine models, rows 0 to 8 in model-code order. The editors list every
// row's Name in this order with its Model as item data.
std::vector<PowerBoosterLimitsType> BoosterModelRows();

// The row for a model code not in the table (-1, no booster, included):
// "Unknown Booster", factors 1, -3 to 10 V, -4 to 4 A, 40 W, ranges -1 and 0.
PowerBoosterLimitsType DefaultPowerBoosterLimits();

// The first row of `table` whose Model is iModel, else the default row.
PowerBoosterLimitsType GetPowerBoosterLimits(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel);
float GetPowerBoosterVoltageScalingFactor(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel);
// Model 0's factor depends on the unit's current range (1 to 6); every
// other model gives its row's factor whatever the range.
double GetPowerBoosterCurrentScalingFactor(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel,
                                           int16_t iRange);
int16_t GetPowerBoosterMinCurrentRange(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel);
int16_t GetPowerBoosterMaxCurrentRange(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel);
