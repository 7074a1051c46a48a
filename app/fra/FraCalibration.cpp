/*
 * Turns raw analyser readings into cell voltage and current, and a requested AC current into a
 * generator amplitude. Each correction multiplies the reading by a complex factor whose imaginary
 * part grows with frequency. The overloads taking FraCalTables check the unit and channel, extract
 * that channel's fields and pass them to the overloads that do the arithmetic. Products are formed
 * or tested in double precision before they are accepted as 32-bit floats, so an overflow becomes
 * an error instead of a stored infinity.
 */
#include "FraCalibration.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "caltables/SessionCalibration.h"
#include "hardware/MainCh.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

namespace {

[[noreturn]] void Overflow() { throw platform::AppError(6, "Overflow"); }

// The isfinite test rejects NaN and infinity; the limit rejects doubles too large for a float,
// which must be caught before the narrowing cast.
bool FiniteFloat(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

bool CurrentRangeValid(int16_t iCurrentRange) { return iCurrentRange >= 1 && iCurrentRange <= 6; }

void BadCurrentRange(platform::Ui& ui, const char* procedure) {
  ui.MsgBox(std::string(procedure) + " : Bad current range", platform::MsgButtons::OK,
            platform::MsgIcon::Critical);
}

// Both parts finite 32-bit floats, else error 6 "Overflow".
ComplexType Checked(const ComplexType& value) {
  // Both parts are tested, so one bad part is enough to reject the whole value.
  if (!FiniteFloat(value.Real) || !FiniteFloat(value.Imaginary)) Overflow();
  return value;
}

// (re, im * f), the product rounded to a 32-bit float.
ComplexType Factor(float re, float imPerHertz, float nCurrentFreq) {
  // Multiplying as double lets the test see the true size: 2e30 per hertz at 1e10 Hz gives 2e40,
  // above FLT_MAX, and throws.
  const double im = static_cast<double>(imPerHertz) * nCurrentFreq;
  if (!FiniteFloat(re) || !FiniteFloat(im)) Overflow();
  return MakeComplex(re, static_cast<float>(im));
}

// Voltage * K, checked.
ComplexType Corrected(const ComplexType& Voltage, const ComplexType& K) {
  // The reading is checked before the product and the product after it, so a bad reading is
  // reported even where the factor is zero.
  return Checked(ComplexMul(Checked(Voltage), K));
}

// The range's current factor (re, im per hertz) and galvanostat gain.
struct RangeFields {
  float re = 0, im = 0, gain = 0;
};
RangeFields Range(const FraMainChannelCal& T, int16_t range) {
  switch (range) {
    case 1: return {T.I_const_5a_x1_re, T.I_const_5a_x1_im, T.Gstat_5a};
    case 2: return {T.I_const_500ma_x1_re, T.I_const_500ma_x1_im, T.Gstat_500ma};
    case 3: return {T.I_const_50ma_x1_re, T.I_const_50ma_x1_im, T.Gstat_50ma};
    case 4: return {T.I_const_5ma_x1_re, T.I_const_5ma_x1_im, T.Gstat_5ma};
    case 5: return {T.I_const_500ua_x1_re, T.I_const_500ua_x1_im, T.Gstat_500ua};
    case 6: return {T.I_const_50ua_x1_re, T.I_const_50ua_x1_im, T.Gstat_50ua};
    // A range outside 1 to 6 gives all zeros, which CalCurrent relies on to carry on after its
    // message.
    default: return {};
  }
}

void CheckIndex(int16_t index, int count) {
  // Valid places are 0 to count - 1; a negative index is refused too, because the index type is
  // signed.
  if (index < 0 || index >= count) throw platform::AppError(9, "Subscript out of range");
}

}  // namespace

// Fields are fetched from the record by name, so these strings must match the record's field names
// exactly.
FraMainChannelCal FraMainChannelTable(const CalDataMainChannelType& r) {
  FraMainChannelCal t;
  t.V_const_x1_re = r.Single("V_const_x1_re");
  t.V_const_x1_im = r.Single("V_const_x1_im");
  t.I_const_5a_x1_re = r.Single("I_const_5a_x1_re");
  t.I_const_5a_x1_im = r.Single("I_const_5a_x1_im");
  t.I_const_500ma_x1_re = r.Single("I_const_500ma_x1_re");
  t.I_const_500ma_x1_im = r.Single("I_const_500ma_x1_im");
  t.I_const_50ma_x1_re = r.Single("I_const_50ma_x1_re");
  t.I_const_50ma_x1_im = r.Single("I_const_50ma_x1_im");
  t.I_const_5ma_x1_re = r.Single("I_const_5ma_x1_re");
  t.I_const_5ma_x1_im = r.Single("I_const_5ma_x1_im");
  t.I_const_500ua_x1_re = r.Single("I_const_500ua_x1_re");
  t.I_const_500ua_x1_im = r.Single("I_const_500ua_x1_im");
  t.I_const_50ua_x1_re = r.Single("I_const_50ua_x1_re");
  t.I_const_50ua_x1_im = r.Single("I_const_50ua_x1_im");
  t.Gstat_5a = r.Single("Gstat_5a");
  t.Gstat_500ma = r.Single("Gstat_500ma");
  t.Gstat_50ma = r.Single("Gstat_50ma");
  t.Gstat_5ma = r.Single("Gstat_5ma");
  t.Gstat_500ua = r.Single("Gstat_500ua");
  t.Gstat_50ua = r.Single("Gstat_50ua");
  return t;
}

FraAuxVChannelCal FraAuxVChannelTable(const CalDataAuxVChannelType& r) {
  return FraAuxVChannelCal{r.Single("V_const_x1_re"), r.Single("V_const_x1_im")};
}

ComplexType CalVoltage(const ComplexType& Voltage, float nCurrentFreq, const FraMainChannelCal& T) {
  // At 0 Hz the imaginary part vanishes and only the real factor scales the reading.
  return Corrected(Voltage, Factor(T.V_const_x1_re, T.V_const_x1_im, nCurrentFreq));
}

ComplexType CalAuxVoltage(const ComplexType& Voltage, float nCurrentFreq, const FraAuxVChannelCal& A) {
  return Corrected(Voltage, Factor(A.V_const_x1_re, A.V_const_x1_im, nCurrentFreq));
}

ComplexType CalCurrent(platform::Ui& ui, const ComplexType& Current, const ComplexType& Voltage, float nCurrentFreq,
                       int16_t iCurrentRange, const FraMainChannelCal& T, float strayAdmittance) {
  // The message does not end the call: the zero factors below make the measured part zero, and the
  // result is the stray current negated.
  if (!CurrentRangeValid(iCurrentRange)) BadCurrentRange(ui, "CalCurrent");
  const RangeFields k = Range(T, iCurrentRange);  // (0, 0) for a bad range
  // The current through the stray admittance at the point's voltage.
  const ComplexType stray = Corrected(Checked(Voltage), Factor(0, strayAdmittance, nCurrentFreq));
  return Checked(ComplexSub(Corrected(Current, Factor(k.re, k.im, nCurrentFreq)), stray));
}

float ConvertAcAmpsToVolts(platform::Ui& ui, float nCurrent, int16_t iCurrentRange, const FraMainChannelCal& T) {
  if (!CurrentRangeValid(iCurrentRange)) {
    BadCurrentRange(ui, "ConvertAcAmpsToVolts");
    return 0;
  }
  const float gain = Range(T, iCurrentRange).gain;
  // Tested before dividing, so a zero gain is reported as such and not as an overflow.
  if (gain == 0) throw platform::AppError(11, "Division by zero");
  // For example, 0.5 A with a gain of 2 gives 0.5 / 2 * 0.102 = 0.0255 V.
  const double volts = static_cast<double>(nCurrent) / gain * 0.102;
  if (!FiniteFloat(volts)) Overflow();
  return static_cast<float>(volts);
}

ComplexType CalVoltage(const ComplexType& Voltage, float nCurrentFreq, const FraCalTables& tables, int16_t iUnit,
                       int16_t iChannel) {
  // Both indexes are checked before the table is touched.
  CheckIndex(iUnit, kCalUnits);
  CheckIndex(iChannel, kCalMainChannels);
  return CalVoltage(Voltage, nCurrentFreq, FraMainChannelTable(tables.main[iUnit][iChannel]));
}

ComplexType CalAuxVoltage(const ComplexType& Voltage, float nCurrentFreq, const FraCalTables& tables, int16_t iUnit,
                          int16_t iChannel) {
  CheckIndex(iUnit, kCalUnits);
  // Auxiliary inputs have their own count, so the main channel limit must not be used here.
  CheckIndex(iChannel, kCalAuxVChannels);
  return CalAuxVoltage(Voltage, nCurrentFreq, FraAuxVChannelTable(tables.auxV[iUnit][iChannel]));
}

ComplexType CalCurrent(platform::Ui& ui, const ComplexType& Current, const ComplexType& Voltage, float nCurrentFreq,
                       int16_t iCurrentRange, const FraCalTables& tables, int16_t iUnit, int16_t iChannel) {
  // A bad unit or channel throws before the current range is looked at, so no range message
  // appears in that case.
  CheckIndex(iUnit, kCalUnits);
  CheckIndex(iChannel, kCalMainChannels);
  // The stray admittance depends on the channel alone; units share the same values.
  return CalCurrent(ui, Current, Voltage, nCurrentFreq, iCurrentRange, FraMainChannelTable(tables.main[iUnit][iChannel]),
                    ChannelStrayAdmittance[static_cast<size_t>(iChannel)]);
}

float ConvertAcAmpsToVolts(platform::Ui& ui, float nCurrent, int16_t iCurrentRange, const FraCalTables& tables, int16_t iUnit,
                           int16_t iChannel) {
  CheckIndex(iUnit, kCalUnits);
  CheckIndex(iChannel, kCalMainChannels);
  // The fields are extracted afresh on each call, so a change in the referenced tables takes
  // effect at the next conversion.
  return ConvertAcAmpsToVolts(ui, nCurrent, iCurrentRange, FraMainChannelTable(tables.main[iUnit][iChannel]));
}
