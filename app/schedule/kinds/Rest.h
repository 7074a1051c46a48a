#pragma once
// A rest step: no signal, the cell at open circuit (or held by the mode).
#include <string>

#include "schedule/kinds/StepKindParts.h"
#include "shared/StepTypeCodes.h"

namespace stepkind {

struct Rest {
  static constexpr StepTypeCode kCode = StepTypeRest;
  static constexpr bool kUnitStep = true;
  static constexpr StepChoice kChoice{
      "btnRest", "rest", "Rest step...",
      "This step sets the current to zero and waits for a specific length of time before continuing with the next "
      "step."};
  static constexpr StepActivity kActivity{"Resting", 0x00FFFF};
  static constexpr TimeLeftBy kTimeLeft = TimeLeftBy::Duration;
  static constexpr const char* kBadSubType = "";
  static constexpr const char* RowPicture(int16_t) { return "rest"; }
  static std::string Validate(const StepClass&, char) { return {}; }
};

}  // namespace stepkind
