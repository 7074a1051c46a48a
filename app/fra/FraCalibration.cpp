#include "FraCalibration.h"

#include <cfloat>
#include <string>

#include "platform/ErrorReport.h"
#include "platform/Ui.h"

namespace FraCalibration {

namespace {

[[noreturn]] void Overflow() { throw platform::AppError(6, "Overflow"); }

bool FiniteFloat(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

}  // namespace

ComplexType Checked(const ComplexType& value) {
  if (!FiniteFloat(value.Real) || !FiniteFloat(value.Imaginary)) Overflow();
  return value;
}

ComplexType Factor(float re, float imPerHertz, float nCurrentFreq) {
  const double im = static_cast<double>(imPerHertz) * nCurrentFreq;
  if (!FiniteFloat(re) || !FiniteFloat(im)) Overflow();
  return MakeComplex(re, static_cast<float>(im));
}

ComplexType Corrected(const ComplexType& Voltage, const ComplexType& K) {
  return Checked(ComplexMul(Checked(Voltage), K));
}

ComplexType CorrectedCurrent(const ComplexType& Current, const ComplexType& K, const ComplexType& Voltage,
                             float nCurrentFreq, float strayAdmittance) {
  const ComplexType stray = Corrected(Checked(Voltage), Factor(0, strayAdmittance, nCurrentFreq));
  return Checked(ComplexSub(Corrected(Current, K), stray));
}

float AmpsToVolts(float nCurrent, float gain) {
  if (gain == 0) throw platform::AppError(11, "Division by zero");
  const double volts = static_cast<double>(nCurrent) / gain * 0.102;
  if (!FiniteFloat(volts)) Overflow();
  return static_cast<float>(volts);
}

void BadCurrentRange(const char* procedure) {
  platform::ui().MsgBox(std::string(procedure) + " : Bad current range", platform::MsgButtons::OK,
                        platform::MsgIcon::Critical);
}

}  // namespace FraCalibration
