#pragma once
// One decoded result of a data file: a DC reading of a main channel (from a
// .dat or .res file) or one impedance point (from a .fra file). A plain
// value holder; a reader sets only the properties it reads and leaves the
// others as they were, so one object is reused from call to call.
#include <cstdint>

class ResultClass {
 public:
  int16_t StepRepeat = 0;
  int16_t Step = 0;
  int16_t ScheduleRepeat = 0;
  float Rate = 0;
  double DateTime = 0;  // days since 30 December 1899
  float Current = 0;
  float Voltage = 0;
  float Charge = 0;  // ampere-seconds
  float AuxVoltage1 = 0;
  float AuxVoltage2 = 0;
  float AuxVoltage3 = 0;
  float AuxVoltage4 = 0;
  float AuxTemperature = 0;
  bool AuxTemperatureFound = false;
  bool AuxVoltage1Found = false;
  bool AuxVoltage2Found = false;
  bool AuxVoltage3Found = false;
  bool AuxVoltage4Found = false;
  int16_t Channel = 0;  // 1-based
  float FractionOfSecond = 0;
  int16_t Unit = 0;  // 1-based
  double Frequency = 0;
  double VoltageReal = 0;
  double VoltageImaginary = 0;
  double CurrentReal = 0;
  double CurrentImaginary = 0;
  int16_t PointNumber = 0;
  float Amplitude = 0;
  int16_t VoltageRange7350 = 0;
  int16_t CurrentRange7350 = 0;
  int16_t VoltageRange3315 = 0;
  int16_t CurrentRange3315 = 0;
  int32_t Status = 0;
};
