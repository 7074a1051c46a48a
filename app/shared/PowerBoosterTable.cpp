/*
 * Builds the booster model table and answers look-ups by model code. The look-ups come in two
 * forms: one searches a table handed in, the other passes the current session's table to the
 * first. LoadBoosterList has to fill the session's table beforehand, since an empty table answers
 * with the default row. The exception is the current factor of model 0, which comes from fixed
 * numbers and not from the table.
 */
#include "PowerBoosterTable.h"

#include "session/Session.h"

namespace {

// Wraps the vector in a type of its own, under which the session keeps it as a part.
struct BoosterModels {
  std::vector<PowerBoosterLimitsType> PowerBoosterTable;
};

// A row whose current runs from -maxA to maxA; power 0 means maxV x maxA.
PowerBoosterLimitsType Row(int16_t model, const char* name, float vFactor, float aFactor, float minV, float maxV,
                           float maxA, float maxW, int16_t minRange, int16_t maxRange) {
  PowerBoosterLimitsType r;
  r.Model = model;
  r.Name = name;
  r.VoltageScalingFactor = vFactor;
  r.CurrentScalingFactor = aFactor;
  r.MinVoltage = minV;
  r.MaxVoltage = maxV;
  r.MaxCurrent = maxA;
  r.MinCurrent = -maxA;
  // Passing 0 for maxW asks for the product: 12 V and 20 A give 240 W.
  r.MaxPower = maxW > 0 ? maxW : maxV * maxA;
  r.MinCurrentRange = minRange;
  r.MaxCurrentRange = maxRange;
  return r;
}

}  // namespace

std::vector<PowerBoosterLimitsType> BoosterModelRows() {
  std::vector<PowerBoosterLimitsType> t;
  t.reserve(9);
  // The power is given here because the limit of 1000 W is below the 1250 W that 50 V x 25 A would
  // yield.
  t.push_back(Row(0, "Norvane 2860 50V/25A", 10, 10000, -5, 50, 25, 1000, -1, -1));
  t.push_back(Row(1, "Norvane Booster 12V/20A", 10, 1000, -3, 12, 20, 0, -1, -1));
  t.push_back(Row(2, "Norvane Booster 24V/10A", 10, 1000, -3, 24, 10, 0, -1, -1));
  t.push_back(Row(3, "Norvane Booster 50V/5A", 10, 1000, -3, 50, 5, 0, -1, -1));
  // This model sinks current only (-25 A to 0 A) and is limited to 350 W.
  PowerBoosterLimitsType sink = Row(4, "Norvane Booster 50V/25A/125W", 10, 1000, -3, 50, 0, 350, -1, -1);
  // Row was called with maxA 0, which made both current limits 0, so the lower one is set
  // afterwards. The 350 W had to be passed as well, since 50 V x 0 A would come out as 0.
  sink.MinCurrent = -25;
  t.push_back(sink);
  // Models 5 to 7 restrict the unit's current range: 4 and 3 leave two range codes, 4 and 4 just
  // one.
  t.push_back(Row(5, "Norvane Booster 6V/100A", 1, 10000, -2, 6, 100, 0, 4, 3));
  t.push_back(Row(6, "Norvane Booster 8V/50A", 1, 10000, -2, 8, 50, 0, 4, 4));
  t.push_back(Row(7, "Norvane Booster 10V/60A", 1, 10000, -2, 10, 60, 0, 4, 3));
  t.push_back(Row(8, "Norvane Booster 100V/3A", 10, 1000, -3, 100, 3, 0, -1, -1));
  return t;
}

// Both range values are 0 or less, so an unknown booster puts no restriction on the current range.
PowerBoosterLimitsType DefaultPowerBoosterLimits() {
  PowerBoosterLimitsType r;
  r.Model = -1;
  r.Name = "Unknown Booster";
  r.VoltageScalingFactor = 1;
  r.CurrentScalingFactor = 1;
  r.MinVoltage = -3;
  r.MaxVoltage = 10;
  r.MinCurrent = -4;
  r.MaxCurrent = 4;
  r.MaxPower = 40;
  r.MinCurrentRange = -1;
  r.MaxCurrentRange = 0;
  return r;
}

// Returns a copy, so changing the result leaves the table as it was. There is no failure signal; a
// caller can tell the default row by its Model of -1.
PowerBoosterLimitsType GetPowerBoosterLimits(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel) {
  for (const auto& r : table)
    if (r.Model == iModel) return r;
  return DefaultPowerBoosterLimits();
}

float GetPowerBoosterVoltageScalingFactor(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel) {
  return GetPowerBoosterLimits(table, iModel).VoltageScalingFactor;
}

double GetPowerBoosterCurrentScalingFactor(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel,
                                           int16_t iRange) {
  // Model 0 is answered before any search. A range outside 1 to 6 gives 10000, the same factor as
  // in the model's row.
  if (iModel == 0) {
    // The 2860's current factor measured per current range of the unit.
    switch (iRange) {
      case 1: return 9722.3;
      case 2: return 9722.5;
      case 3: return 9725.3;
      case 4: return 9753.083;
      case 5: return 10030.86;
      case 6: return 12808.6;
      default: return 10000;
    }
  }
  return GetPowerBoosterLimits(table, iModel).CurrentScalingFactor;
}

int16_t GetPowerBoosterMinCurrentRange(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel) {
  return GetPowerBoosterLimits(table, iModel).MinCurrentRange;
}
int16_t GetPowerBoosterMaxCurrentRange(const std::vector<PowerBoosterLimitsType>& table, int16_t iModel) {
  return GetPowerBoosterLimits(table, iModel).MaxCurrentRange;
}

// ---- The current session's table ----------------------------------------------

std::vector<PowerBoosterLimitsType>& PowerBoosterTable() { return app::SessionPart<BoosterModels>(app::PartSlot::BoosterModels).PowerBoosterTable; }

// Replaces the contents of the session's table, so earlier changes to its rows are lost.
void LoadBoosterList() { PowerBoosterTable() = BoosterModelRows(); }

PowerBoosterLimitsType GetPowerBoosterLimits(int16_t iModel) { return GetPowerBoosterLimits(PowerBoosterTable(), iModel); }
// The second argument is ignored, as the voltage factor does not depend on the current range.
float GetPowerBoosterVoltageScalingFactor(int16_t iModel, int16_t) {
  return GetPowerBoosterVoltageScalingFactor(PowerBoosterTable(), iModel);
}
double GetPowerBoosterCurrentScalingFactor(int16_t iModel, int16_t iRange) {
  return GetPowerBoosterCurrentScalingFactor(PowerBoosterTable(), iModel, iRange);
}
int16_t GetPowerBoosterMinCurrentRange(int16_t iModel) { return GetPowerBoosterMinCurrentRange(PowerBoosterTable(), iModel); }
int16_t GetPowerBoosterMaxCurrentRange(int16_t iModel) { return GetPowerBoosterMaxCurrentRange(PowerBoosterTable(), iModel); }
