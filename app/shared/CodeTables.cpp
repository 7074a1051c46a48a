/*
 * Turns instrument codes into display text or numbers, and works out the waveform values of a test
 * step. Range names go through one bounds-checked lookup, so a code outside a table gives a fixed
 * text. The waveform routine picks its formulas by step type and then by signal subtype, and
 * writes straight into the caller's record, which keeps its old contents where no case applies.
 */
#include "CodeTables.h"

#include "Format.h"
#include "StepTypeCodes.h"
#include "platform/ErrorReport.h"
#include "platform/Ui.h"

namespace {
const char* const kUnknownRange = "Unknown range";

// `count` is written by hand at each call, so a name added to a table needs its count raised too;
// until then its code still gives kUnknownRange.
const char* Lookup(const char* const* names, int count, int16_t code) {
  return code >= 0 && code < count ? names[code] : kUnknownRange;
}
}  // namespace

std::string Get7350VoltageRangeName(int16_t iRange) {
  static const char* const k[] = {"Auto", "10V", "1V", "100mV"};
  return Lookup(k, 4, iRange);
}

std::string Get7350CurrentRangeName(int16_t iRange) {
  static const char* const k[] = {"Auto", "5A", "500mA", "50mA", "5mA", "500uA", "50uA"};
  return Lookup(k, 7, iRange);
}

std::string Get3315VoltageRangeName(int16_t iRange) {
  static const char* const k[] = {"Auto", "3mV", "30mV", "300mV", "3V"};
  return Lookup(k, 5, iRange);
}

// The analyser option names its current input's ranges as voltages too.
std::string Get3315CurrentRangeName(int16_t iRange) { return Get3315VoltageRangeName(iRange); }

// Tested from the lowest bit up, so one text stands for several set bits: status 6 (2 + 4) gives
// "Current overrange".
std::string GetFraResultStatusAsString(int32_t lStatus) {
  if (lStatus & 1) return "Voltage overrange";
  if (lStatus & 2) return "Current overrange";
  if (lStatus & 4) return "Auto-int fail";
  if (lStatus & 8) return "Multisine";
  return "Measured OK";
}

double GetRateFrequency(platform::Ui& ui, int16_t iRateCode) {
  static const double k[] = {0.01, 0.1, 1, 10, 50, 60, 100, 1000, 10000};
  if (iRateCode >= 0 && iRateCode <= 8) return k[iRateCode];
  ui.MsgBox("GetRateFrequency : Bad rate! Code = " + std::to_string(iRateCode));
  return 0;
}

std::string GetModeUnit(uint8_t iMode) {
  static const char* const k[] = {"V", "A", "W", "ohms", "C rate"};
  return iMode < 5 ? k[iMode] : "";
}

void GetWaveformInfo(const WaveformStepValues& s, WaveformInfoType& w) {
  constexpr double T = 1.0 / 20000.0;  // taken off pulse times
  auto divide = [](double a, double b) -> double {
    if (b == 0) throw platform::AppError(11, "Division by zero");
    return a / b;
  };
  // Widened so that the sums and quotients below are taken in double and narrowed once, by
  // ToSingle.
  const double start = s.StartLevel, end = s.EndLevel, amp = s.Amplitude;
  const double period = s.Period, dwell = s.Dwell, duration = s.Duration;
  // An impedance step's waveform is its start level alone; of the other
  // kinds only a normal step has one.
  if (s.StepType == StepTypeImpedance) {
    w = WaveformInfoType{};
    w.Offset1 = s.StartLevel;
    return;
  }
  if (s.StepType != StepTypeNormal) return;
  switch (s.SubType) {
    case SignalConstant:
      w = WaveformInfoType{};
      w.Offset1 = s.StartLevel;
      break;
    case SignalRamp:
      w.Offset1 = s.StartLevel;
      w.Offset2 = 0;
      // The line reaches EndLevel one Dwell before Duration: from 1 to 10 with Duration 10 and
      // Dwell 1 the gradient is 9 / 9 = 1, which gives 10 at t = 9.
      w.Gradient1 = ToSingle(divide(end - start, duration - dwell));
      w.Gradient2 = 0;
      w.Time1 = s.Duration;
      w.Time2 = s.Duration;
      w.UpdatePeriod = s.Dwell;
      break;
    case SignalPulseSquare:
      w.Offset1 = ToSingle(start + amp);
      w.Offset2 = s.StartLevel;
      w.Gradient1 = 0;
      w.Gradient2 = 0;
      w.Time1 = ToSingle(period - T);
      w.Time2 = ToSingle(dwell - T);
      w.UpdatePeriod = 0;
      break;
    case SignalPulseTriangular:
      // Computed in this order: Offset2 uses Gradient2 as stored, so the
      // falling line reaches StartLevel + Amplitude at t = Dwell.
      w.Offset1 = s.StartLevel;
      w.Gradient1 = ToSingle(divide(amp, dwell));
      w.Gradient2 = ToSingle(-divide(amp, period - dwell));
      // With start 1, amp 2, dwell 1 and period 3 the gradients are 2 and -1 and Offset2 is 4: the
      // falling line is at 3 when t = 1 and back at the start level when t = 3.
      w.Offset2 = ToSingle(start + amp - static_cast<double>(w.Gradient2) * dwell);
      w.Time1 = ToSingle(period - T);
      w.Time2 = ToSingle(dwell - T);
      w.UpdatePeriod = 0;
      break;
    default:
      break;
  }
}
