/*
 * Checks an impedance step's sweep before transmission; spectral steps and single linear
 * frequencies pass without a count.
 */
#include "schedule/kinds/Impedance.h"

#include "schedule/Validate.h"

namespace stepkind {

std::string Impedance::Validate(const StepClass& step, char) {
  if (!step.SpectralAnalysis && (step.NumFreqPoints != 1 || step.LogSweep))
    return ValidateSweepPoints(step.LogSweep, step.FreqStart, step.FreqEnd, step.NumFreqPoints);
  return {};
}

}  // namespace stepkind
