#pragma once
// An impedance step: a frequency sweep or spectral analysis by the
// frequency response analyser.
#include <string>

#include "schedule/kinds/StepKindParts.h"
#include "shared/StepTypeCodes.h"

namespace stepkind {

struct Impedance {
  static constexpr StepTypeCode kCode = StepTypeImpedance;
  static constexpr bool kUnitStep = true;
  static constexpr StepChoice kChoice{
      "btnImpedance", "imped", "Impedance step...",
      "This step allows you to measure the battery impedance using a Norvane Frequency Response Analyser."};
  static constexpr StepActivity kActivity{"Impedance", 0xFF00FF};
  // Its time follows from its frequencies, not from a duration.
  static constexpr TimeLeftBy kTimeLeft = TimeLeftBy::Frequencies;
  static constexpr const char* kBadSubType = "";
  static constexpr const char* RowPicture(int16_t) { return "imped"; }
  // A sweep (not a single-frequency or spectral measurement) has points
  // its range can hold.
  static std::string Validate(const StepClass& step, char decimal);
};

}  // namespace stepkind
