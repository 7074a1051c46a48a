#pragma once
// Complex numbers of impedance measurements (MathsFuncs). Arithmetic is done
// in 64 bits and every part of a result is rounded to a 32-bit float, so
// results match the values the program has always shown and stored.
struct ComplexType {
  float Real = 0;
  float Imaginary = 0;
};

ComplexType MakeComplex(float a, float b);
ComplexType ComplexSub(const ComplexType& Num1, const ComplexType& Num2);
ComplexType ComplexMul(const ComplexType& Num1, const ComplexType& Num2);
// Num1 / Num2; 0 + 0i when the divisor's squared magnitude is 0 as a
// 32-bit float.
ComplexType ComplexDiv(const ComplexType& Num1, const ComplexType& Num2);
float ComplexMag(const ComplexType& Number);
// arctan(Imaginary / Real) in degrees, from about -90 to 90 (no quadrant
// correction; 0 for a zero real part). The constant 3.141592 is kept, so a
// phase of 45 degrees reads 45.0000114440918 as it always has.
float CalcPhaseDegrees(const ComplexType& Number);
