#pragma once
// The longest command string the program hands the engine: its command
// path refuses a longer one before sending, and the engine refuses it too,
// so that no caller can hold a unit's link for minutes with one command.
#include <cstddef>

namespace formats {

inline constexpr size_t kLongestCommand = 29999;

}  // namespace formats
