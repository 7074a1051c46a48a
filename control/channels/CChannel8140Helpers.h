#pragma once
// Helpers shared by the FRA channel's source files: text formatting of
// its commands, rounding and the magnitudes its ranging works with.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "control/threads/COperationScope.h"
#include "control/comms/FraPackets.h"

namespace gctl::channel8140 {

inline std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Fmt(const char* fmt, ...) {
  char buf[256];
  va_list a;
  va_start(a, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, a);
  va_end(a);
  return buf;
}

inline int64_t RoundHalfUp(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }

inline double Magnitude(double re, double im) { return std::sqrt(re * re + im * im); }

// Full scale of the unit's current range e: 4 / 10^(e-1) A.
inline double FullScale(int32_t e) { return 4.0 / std::pow(10.0, e - 1); }

using OpScope = COperationScope;

inline ImpedanceRecord ClearedRecord() { return ImpedanceRecord{}; }

}  // namespace gctl::channel8140
