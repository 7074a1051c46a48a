#pragma once
// A normal step: a constant level, ramp or pulse train (SubType:
// SignalTypeCode) the unit applies to the cell.
#include <string>

#include "schedule/kinds/StepKindParts.h"
#include "shared/StepTypeCodes.h"

namespace stepkind {

struct Normal {
  static constexpr StepTypeCode kCode = StepTypeNormal;
  static constexpr bool kUnitStep = true;
  static constexpr StepChoice kChoice{
      "btnSignal", "square", "Normal step...",
      "This step type allows you to apply an electrical signal to the battery under test."};
  static constexpr StepActivity kActivity{};
  static constexpr TimeLeftBy kTimeLeft = TimeLeftBy::Duration;
  static constexpr const char* kBadSubType = "Bad step sub-type";
  static constexpr const char* RowPicture(int16_t subType) {
    constexpr const char* kPictures[4] = {"constant", "ramp", "square", "triang"};
    return subType >= 0 && subType < 4 ? kPictures[subType] : nullptr;
  }
  // A ramp's dwell fits its duration; a pulse train's dwell is non-zero and
  // shorter than its period.
  static std::string Validate(const StepClass& step, char decimal);
};

}  // namespace stepkind
