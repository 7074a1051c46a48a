#pragma once
// What a graph axis shows for each axis quantity code (AxisType): name,
// unit, whether a logarithmic scale is offered, and the default limits.
// Codes 0 to 10 are quantities of DC data files, 23 to 33 of impedance
// data files; any other code shows "<function> : Illegal axis type" on
// the Ui handed in and gives a neutral result.
#include <cstdint>
#include <string>

namespace platform {
class Ui;
}

std::string GetAxisName(platform::Ui& ui, int16_t iAxisIndex);
// 0 linear or log (linear default), 1 linear or log (log default),
// 2 linear only.
int16_t GetLogLinAllowance(platform::Ui& ui, int16_t iAxisIndex);
// The unit, in brackets unless bNoBrackets, after a blank unless bNoSpace
// (" (V)" by default). Time follows graphTimeScale, temperature the unit.
std::string GetAxisUnits(platform::Ui& ui, int16_t iAxisIndex, bool bNoSpace, bool bNoBrackets,
                         int16_t graphTimeScale, int16_t temperatureUnit);
// Default limits; temperatures in the preferred unit.
float GetMax(platform::Ui& ui, int16_t iAxisIndex, int16_t temperatureUnit);
float GetMin(platform::Ui& ui, int16_t iAxisIndex, int16_t temperatureUnit);
