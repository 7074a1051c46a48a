#pragma once
// A loop's start or end marker (SubType: LoopMarkerCode). Not run by the
// unit: its commands go with its neighbours'.
#include <string>

#include "schedule/kinds/StepKindParts.h"
#include "shared/StepTypeCodes.h"

namespace stepkind {

struct Loop {
  static constexpr StepTypeCode kCode = StepTypeLoop;
  static constexpr bool kUnitStep = false;
  static constexpr StepChoice kChoice{
      "btnLoop", "loopstart", "Loop start or end...",
      "You can repeat a group of steps within the schedule, by placing loop start and end markers in the step "
      "sequence."};
  static constexpr StepActivity kActivity{};
  static constexpr TimeLeftBy kTimeLeft = TimeLeftBy::Duration;
  static constexpr const char* kBadSubType = "Bad loop sub-type";
  static constexpr const char* RowPicture(int16_t subType) {
    return subType == LoopStart ? "loopstart" : subType == LoopEnd ? "loopend" : nullptr;
  }
  static std::string Validate(const StepClass&, char) { return {}; }
};

}  // namespace stepkind
