#pragma once
// Calibration corrections of the analyser's raw readings at a unit's
// channel: V1 into the cell voltage, V2 into the cell current less the
// current of the channel's stray admittance, and a requested AC current
// into the generator amplitude of a current-controlled sweep.
//
// The tables are the unit's channel calibration records: any record type
// with the fields named below (the calibration tables' own records, or
// the least records defined here) may be passed. An imaginary factor is
// given per hertz.
//
// A zero galvanostat gain, or a factor, reading or result that is not a
// finite 32-bit float, throws platform::AppError: such a value is never
// sent to an analyser or recorded.
#include <cmath>
#include <cstdint>

#include "shared/Mathsfun.h"

// The fields of a main channel's calibration record the corrections read.
struct FraMainChannelCal {
  float V_const_x1_re = 1, V_const_x1_im = 0;
  float I_const_5a_x1_re = 0, I_const_5a_x1_im = 0;
  float I_const_500ma_x1_re = 0, I_const_500ma_x1_im = 0;
  float I_const_50ma_x1_re = 0, I_const_50ma_x1_im = 0;
  float I_const_5ma_x1_re = 0, I_const_5ma_x1_im = 0;
  float I_const_500ua_x1_re = 0, I_const_500ua_x1_im = 0;
  float I_const_50ua_x1_re = 0, I_const_50ua_x1_im = 0;
  float Gstat_5a = 0, Gstat_500ma = 0, Gstat_50ma = 0, Gstat_5ma = 0, Gstat_500ua = 0, Gstat_50ua = 0;
};

// The fields of an auxiliary voltage input's record.
struct FraAuxVChannelCal {
  float V_const_x1_re = 1, V_const_x1_im = 0;
};

namespace FraCalibration {

// A current-range code 1 (5 A) to 6 (50 uA).
inline bool CurrentRangeValid(int16_t iCurrentRange) { return iCurrentRange >= 1 && iCurrentRange <= 6; }

// (re, im * f), the product rounded to a 32-bit float.
ComplexType Factor(float re, float imPerHertz, float nCurrentFreq);
// Throws platform::AppError 6 "Overflow" unless both parts are finite.
ComplexType Checked(const ComplexType& value);
// Voltage * K, checked.
ComplexType Corrected(const ComplexType& Voltage, const ComplexType& K);
// Current * K - j S f Voltage, checked; S in siemens per hertz.
ComplexType CorrectedCurrent(const ComplexType& Current, const ComplexType& K, const ComplexType& Voltage,
                             float nCurrentFreq, float strayAdmittance);
// nCurrent / gain * 0.102 as a 32-bit float; a zero gain throws error 11
// "Division by zero", a result beyond the float range error 6.
float AmpsToVolts(float nCurrent, float gain);
// "CalCurrent : Bad current range" / "ConvertAcAmpsToVolts : Bad current range".
void BadCurrentRange(const char* procedure);

// The range's current factor (re, im per hertz) of a main-channel record.
template <class MainCal>
void CurrentFactor(const MainCal& T, int16_t range, float& re, float& im) {
  switch (range) {
    case 1: re = T.I_const_5a_x1_re, im = T.I_const_5a_x1_im; break;
    case 2: re = T.I_const_500ma_x1_re, im = T.I_const_500ma_x1_im; break;
    case 3: re = T.I_const_50ma_x1_re, im = T.I_const_50ma_x1_im; break;
    case 4: re = T.I_const_5ma_x1_re, im = T.I_const_5ma_x1_im; break;
    case 5: re = T.I_const_500ua_x1_re, im = T.I_const_500ua_x1_im; break;
    case 6: re = T.I_const_50ua_x1_re, im = T.I_const_50ua_x1_im; break;
    default: re = 0, im = 0; break;
  }
}

template <class MainCal>
float GalvanostatGain(const MainCal& T, int16_t range) {
  switch (range) {
    case 1: return T.Gstat_5a;
    case 2: return T.Gstat_500ma;
    case 3: return T.Gstat_50ma;
    case 4: return T.Gstat_5ma;
    case 5: return T.Gstat_500ua;
    case 6: return T.Gstat_50ua;
    default: return 0;
  }
}

}  // namespace FraCalibration

// V1 of a main channel into the cell voltage.
template <class MainCal>
ComplexType CalVoltage(const ComplexType& Voltage, float nCurrentFreq, const MainCal& T) {
  return FraCalibration::Corrected(Voltage, FraCalibration::Factor(T.V_const_x1_re, T.V_const_x1_im, nCurrentFreq));
}

// V1 of an auxiliary voltage input into its voltage.
template <class AuxCal>
ComplexType CalAuxVoltage(const ComplexType& Voltage, float nCurrentFreq, const AuxCal& A) {
  return FraCalibration::Corrected(Voltage, FraCalibration::Factor(A.V_const_x1_re, A.V_const_x1_im, nCurrentFreq));
}

// V2 (volts) on current range 1-6 into the cell current in amperes, less
// the current through the channel's stray admittance (siemens per hertz)
// at the point's voltage. Another range shows its box and counts no
// measured current.
template <class MainCal>
ComplexType CalCurrent(const ComplexType& Current, const ComplexType& Voltage, float nCurrentFreq,
                       int16_t iCurrentRange, const MainCal& T, float strayAdmittance) {
  float re = 0, im = 0;
  if (FraCalibration::CurrentRangeValid(iCurrentRange))
    FraCalibration::CurrentFactor(T, iCurrentRange, re, im);
  else
    FraCalibration::BadCurrentRange("CalCurrent");
  return FraCalibration::CorrectedCurrent(Current, FraCalibration::Factor(re, im, nCurrentFreq), Voltage,
                                          nCurrentFreq, strayAdmittance);
}

// A requested rms AC current on range 1-6 into the generator amplitude in
// volts; another range shows its box and gives 0.
template <class MainCal>
float ConvertAcAmpsToVolts(float nCurrent, int16_t iCurrentRange, const MainCal& T) {
  if (!FraCalibration::CurrentRangeValid(iCurrentRange)) {
    FraCalibration::BadCurrentRange("ConvertAcAmpsToVolts");
    return 0;
  }
  return FraCalibration::AmpsToVolts(nCurrent, FraCalibration::GalvanostatGain(T, iCurrentRange));
}
