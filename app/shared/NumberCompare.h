#pragma once
// GnrlFunc's comparisons of numbers.
#include <cstdint>

// True when |dFirst - dSecond| is below 0.1 to the power iDP (a negative
// iDP counts as 0); a difference equal to the bound is not close.
bool IsCloseTo(double dFirst, double dSecond, int16_t iDP);
// The one of larger magnitude, with its sign; a on equal magnitudes.
float GetLargerOfTwo(float a, float b);
