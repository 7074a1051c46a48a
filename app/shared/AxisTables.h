#pragma once
// What a graph axis shows for each axis quantity code (AxisType): name,
// unit, whether a logarithmic scale is offered, and the default limits.
// Codes 0 to 10 are quantities of DC data files, 23 to 33 of impedance
// data files; any other code shows "<function> : Illegal axis type" and
// gives a neutral result.
#include <cstdint>
#include <string>

#include "SharedOptions.h"

std::string GetAxisName(int16_t iAxisIndex);
// 0 linear or log (linear default), 1 linear or log (log default),
// 2 linear only.
int16_t GetLogLinAllowance(int16_t iAxisIndex);
// The unit, in brackets unless bNoBrackets, after a blank unless bNoSpace
// (" (V)" by default). Time follows graphTimeScale, temperature the unit.
std::string GetAxisUnits(int16_t iAxisIndex, bool bNoSpace, bool bNoBrackets, int16_t graphTimeScale,
                         int16_t temperatureUnit);
// Default limits; temperatures in the preferred unit.
float GetMax(int16_t iAxisIndex, int16_t temperatureUnit);
float GetMin(int16_t iAxisIndex, int16_t temperatureUnit);
