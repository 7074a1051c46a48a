/*
 * Answers axis questions from two constant tables, one for DC quantities and one for impedance
 * quantities. Every function finds its row through Row, which reports an illegal code on the Ui
 * and returns null; the callers then give an empty or zero result. Values that depend on the time
 * scale or temperature unit are worked out in the functions instead of being read from the tables.
 */
#include "AxisTables.h"

#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

namespace {

struct AxisRow {
  const char* name;
  const char* unit;  // nullptr: follows an option
  int16_t allowance;
  // Zero in both for Time and Temperature; GetMax and GetMin replace the temperature pair by unit,
  // while Time keeps 0 to 0.
  float min, max;
};

// Codes 0-10 then 23-33. Conductance (33) gets the capacitance decade span:
// a positive quantity that is plotted logarithmically by default.
const AxisRow kDc[] = {
    {"Time", nullptr, 2, 0, 0},
    {"Voltage", "V", 0, 0, 14},
    {"Current", "A", 0, 0, 5},
    {"Resistance", "Ohms", 0, 0, 2e7f},
    {"Power", "W", 0, 0, 50},
    {"Charge", "Ah", 0, 0, 10},
    {"Energy", "Wh", 0, 0, 200},
    {"Voltage First Differential", "V/s", 0, -1e6f, 1e6f},
    {"Voltage Second Differential", "V/s/s", 0, -1e6f, 1e6f},
    {"Current First Differential", "A/s", 0, -1e6f, 1e6f},
    {"Temperature", nullptr, 2, 0, 0},
};
// Row order is the lookup key: code 23 is the first row, so a row inserted in the middle would
// shift every later code.
const AxisRow kFra[] = {
    {"Frequency", "Hz", 1, 0.001f, 1e6f},
    {"Impedance Magnitude", "Ohms", 1, 1, 1e6f},
    {"Impedance Phase", "'", 2, -180, 180},
    {"Impedance Real", "Ohms", 0, 1, 1e5f},
    {"Impedance Imaginary", "Ohms", 0, 1, 1e6f},
    {"Admittance Magnitude", "S", 1, 1, 1e6f},
    {"Admittance Phase", "'", 2, -180, 180},
    {"Admittance Real", "S", 0, 1, 1e6f},
    {"Admittance Imaginary", "S", 0, 1, 1e6f},
    {"Capacitance", "F", 1, 1e-12f, 1e-6f},
    {"Conductance", "S", 1, 1e-12f, 1e-6f},
};

// Code 25, for example, gives kFra[2], Impedance Phase. Codes 11 to 22 belong to neither table and
// show the message.
const AxisRow* Row(platform::Ui& ui, int16_t code, const char* function) {
  if (code >= 0 && code <= 10) return &kDc[code];
  if (code >= 23 && code <= 33) return &kFra[code - 23];
  ui.MsgBox(std::string(function) + " : Illegal axis type", platform::MsgButtons::OK, platform::MsgIcon::Critical);
  return nullptr;
}

}  // namespace

std::string GetAxisName(platform::Ui& ui, int16_t code) {
  const AxisRow* r = Row(ui, code, "GetAxisName");
  return r ? r->name : "";
}

int16_t GetLogLinAllowance(platform::Ui& ui, int16_t code) {
  const AxisRow* r = Row(ui, code, "GetLogLinAllowance");
  return r ? r->allowance : 0;
}

std::string GetAxisUnits(platform::Ui& ui, int16_t code, bool bNoSpace, bool bNoBrackets, int16_t timeScale,
                         int16_t tempUnit) {
  const AxisRow* r = Row(ui, code, "GetAxisUnits");
  std::string unit;
  // An illegal code matches none of these branches and leaves the unit empty, so the default
  // result is then " ()".
  if (r && r->unit) {
    unit = r->unit;
  } else if (code == 0) {
    unit = timeScale == 2 ? "Hours" : timeScale == 3 ? "Seconds" : "hh:mm:ss";
  } else if (code == 10) {
    unit = tempUnit == 0 ? "'C" : tempUnit == 1 ? "'F" : "K";
  }
  // Brackets go on before the blank, which gives " (V)" and not "( V)".
  if (!bNoBrackets) unit = "(" + unit + ")";
  if (!bNoSpace) unit = " " + unit;
  return unit;
}

float GetMax(platform::Ui& ui, int16_t code, int16_t tempUnit) {
  const AxisRow* r = Row(ui, code, "GetMax");
  if (!r) return 0;
  // The three figures are roughly one temperature: 327 C is 620.6 F or 600.15 K.
  if (code == 10) return tempUnit == 0 ? 327.0f : tempUnit == 1 ? 620.0f : 600.0f;
  return r->max;
}

float GetMin(platform::Ui& ui, int16_t code, int16_t tempUnit) {
  const AxisRow* r = Row(ui, code, "Getmin");
  if (!r) return 0;
  if (code == 10) return tempUnit == 0 ? -227.0f : tempUnit == 1 ? -376.0f : 50.0f;
  return r->min;
}
