#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// An engine code in upper-case hexadecimal digits without leading zeros
// (0x2000D is "2000D"), as the event traces write it.
inline std::string HexCode(int32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(code));
  return buf;
}
