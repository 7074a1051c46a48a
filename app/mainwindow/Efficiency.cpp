/*
 * Adds up the charge steps between successive results, rises and falls apart, and words their
 * ratio as a percentage. Charges of 0, 5 and 3 give rises 5 and falls -2, hence -250%.
 */
#include "Efficiency.h"

#include "datafiles/ResultClass.h"
#include "shared/Format.h"

namespace mainwindow {

EfficiencySums SumChargeSteps(const std::function<bool(int32_t, ResultClass&)>& getResult, int32_t resultCount,
                              const std::function<bool(int32_t, int32_t)>& afterResult) {
  EfficiencySums s;
  ResultClass result;
  float previousCharge = 0;
  for (int32_t n = 1;; ++n) {
    if (!getResult(n, result)) break;
    // The first result only sets the starting charge; taken as a step from 0 it would add its
    // whole charge.
    if (n > 1) {
      float step = result.Charge - previousCharge;
      if (step >= 0) s.rises += step;
      else s.falls += step;
    }
    previousCharge = result.Charge;
    if (afterResult && !afterResult(n, resultCount)) {
      s.cancelled = true;
      break;
    }
  }
  return s;
}

std::string EfficiencyText(float rises, float falls, char decimalChar) {
  if (rises == 0 || falls == 0) return "Not able to calculate because charge in or out is zero";
  float value = rises / falls * 100.0f;
  return "Efficiency = " + SingleText(value, decimalChar) + "%";
}

}  // namespace mainwindow
