#pragma once
// The graph pop-up's time-window scrolling and point thinning commands, as
// arithmetic on the configured X window and thinning step.
#include <cstdint>
#include <optional>
#include <string>

namespace graphload {

// Moves the X window [lo, hi] for a scroll member ("ScrollForwards1Hour",
// "ScrollBackwardsBlock", "ScrollReset", ...); false when member is not
// one. Steps are seconds; under the hours-only time scale (2) the window
// is in hours and is moved by the same time.
bool ScrollLimits(const std::string& member, double& lo, double& hi, int16_t timeScale);

// The thinning step of a filter member ("FilterAll" 0, "Filter50" 2,
// "Filter25" 4, "Filter10" 10, "Filter1" 100); none for other members.
std::optional<int16_t> FilterStep(const std::string& member);

}  // namespace graphload
