#pragma once
// A complex step: a stored code schedules may hold, not implemented (the
// step-type dialog has no button for it); the editor shows its row and the
// unit never gets it.
#include <string>

#include "schedule/kinds/StepKindParts.h"
#include "shared/StepTypeCodes.h"

namespace stepkind {

struct Complex {
  static constexpr StepTypeCode kCode = StepTypeComplex;
  static constexpr bool kUnitStep = false;
  static constexpr StepChoice kChoice{};
  static constexpr StepActivity kActivity{};
  static constexpr TimeLeftBy kTimeLeft = TimeLeftBy::Duration;
  static constexpr const char* kBadSubType = "";
  static constexpr const char* RowPicture(int16_t) { return "complex"; }
  static std::string Validate(const StepClass&, char) { return {}; }
};

}  // namespace stepkind
