/*
 * Checks a normal step's timing before transmission; constant levels have nothing to check.
 */
#include "schedule/kinds/Normal.h"

#include "schedule/Validate.h"

namespace stepkind {

std::string Normal::Validate(const StepClass& step, char decimal) {
  if (step.SubType == SignalRamp) return ValidateRampDwell(step.Duration, step.Dwell, decimal);
  if (step.SubType == SignalPulseSquare || step.SubType == SignalPulseTriangular) {
    if (step.Dwell == 0) return "Dwell must be non-zero for triangular or square waves";
    // Written as a negation so that a NaN period or dwell is refused too.
    if (!(step.Period > step.Dwell)) return "Dwell must be less than the wave period";
  }
  return {};
}

}  // namespace stepkind
