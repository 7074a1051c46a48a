/*
 * Complex arithmetic that widens the float parts to double, so products and differences are formed
 * there, and rounds back through ToSingle.
 */
#include "Mathsfun.h"

#include <cmath>

#include "Format.h"

ComplexType MakeComplex(float a, float b) { return ComplexType{a, b}; }

ComplexType ComplexSub(const ComplexType& n1, const ComplexType& n2) {
  return {ToSingle(static_cast<double>(n1.Real) - n2.Real),
          ToSingle(static_cast<double>(n1.Imaginary) - n2.Imaginary)};
}

ComplexType ComplexMul(const ComplexType& n1, const ComplexType& n2) {
  const double r1 = n1.Real, i1 = n1.Imaginary, r2 = n2.Real, i2 = n2.Imaginary;
  return {ToSingle(r1 * r2 - i1 * i2), ToSingle(r1 * i2 + i1 * r2)};
}

ComplexType ComplexDiv(const ComplexType& n1, const ComplexType& n2) {
  const double r1 = n1.Real, i1 = n1.Imaginary, r2 = n2.Real, i2 = n2.Imaginary;
  // The divisor's squared magnitude is tested after rounding to float, so a tiny divisor counts as
  // zero too: a real part of 1e-23 squares to 1e-46, which rounds to 0.
  const float d = ToSingle(r2 * r2 + i2 * i2);
  if (d == 0) return {0, 0};
  const float p = ToSingle(r1 * r2 + i1 * i2);
  const float q = ToSingle(i1 * r2 - r1 * i2);
  return {ToSingle(static_cast<double>(p) / d), ToSingle(static_cast<double>(q) / d)};
}

float ComplexMag(const ComplexType& n) {
  const double r = n.Real, i = n.Imaginary;
  return ToSingle(std::sqrt(r * r + i * i));
}

float CalcPhaseDegrees(const ComplexType& n) {
  if (n.Real == 0) return 0;
  // The angle is rounded in radians before the conversion to degrees; dropping this step could
  // change the last digits.
  const float a = ToSingle(std::atan(static_cast<double>(n.Imaginary) / n.Real));
  return ToSingle(static_cast<double>(a) / 3.141592 * 180.0);
}
