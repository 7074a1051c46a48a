#pragma once
// What every kind of step declares about itself (one header per kind in
// this folder; the list of kinds is in schedule/StepKind.h). A kind that
// leaves out one of these does not compile: StepKind.h checks each kind
// against StepKindDescriptor.
#include <concepts>
#include <cstdint>
#include <string>

class StepClass;

namespace stepkind {

// The kind's button in the step-type dialog; a kind without a button
// (button null) is not offered there.
struct StepChoice {
  const char* button = nullptr;   // object name of the button
  const char* picture = nullptr;  // step picture on the button
  const char* heading = nullptr;
  const char* text = nullptr;
};

// What the status grid shows while a channel runs a step of the kind;
// without a text the grid shows "Charging" or "Discharging" by the current.
struct StepActivity {
  const char* text = nullptr;
  uint32_t colour = 0;  // 0xRRGGBB
};

// What the time left of a running step of the kind follows from.
enum class TimeLeftBy { Duration, Frequencies };

template <class K>
concept StepKindDescriptor = requires(int16_t subType, const StepClass& step, char decimal) {
  // The code stored in schedule files (never reused or renumbered).
  { K::kCode } -> std::convertible_to<int16_t>;
  // Whether the unit runs it: it is then numbered and sent.
  { K::kUnitStep } -> std::convertible_to<bool>;
  { K::kChoice } -> std::convertible_to<StepChoice>;
  { K::kActivity } -> std::convertible_to<StepActivity>;
  { K::kTimeLeft } -> std::convertible_to<TimeLeftBy>;
  // The picture of the step's row in the schedule editor's tree; null for
  // a sub-type the kind does not have, which the editor reports with
  // kBadSubType.
  { K::RowPicture(subType) } -> std::convertible_to<const char*>;
  { K::kBadSubType } -> std::convertible_to<const char*>;
  // The kind's own checks before the schedule is sent: the message of the
  // first that fails, empty when none does (numbers in it with the user's
  // decimal character).
  { K::Validate(step, decimal) } -> std::convertible_to<std::string>;
};

}  // namespace stepkind
