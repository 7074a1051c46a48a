#pragma once
// The model cell of the simulated instruments.
//
// CellModel is the cell the simulated analysers measure: a series
// resistance R0 and a parallel R1 || C1, Z(f) = R0 + R1 / (1 + j 2 pi f R1 C1).
//
// ShapedOpenCircuitFraction is the open-circuit voltage of a lithium-ion
// cell over its state of charge, as the fraction of the way from its empty
// to its full voltage: a steep knee near empty, a gently rising plateau
// across most of the charge and a second knee near full. Past empty and
// full it goes on with the slope it has there, so a voltage exit beyond the
// ends is still reached.
#include <cmath>
#include <complex>
#include <numbers>

namespace gsim {

struct CellModel {
  double r0 = 0.05;  // ohm
  double r1 = 0.2;   // ohm
  double c1 = 0.5;   // farad

  std::complex<double> Impedance(double frequency) const {
    const std::complex<double> jwrc(0.0, 2.0 * std::numbers::pi * frequency * r1 * c1);
    return r0 + r1 / (1.0 + jwrc);
  }
};

namespace cellshape {
inline constexpr double kLowKnee = 0.55 / 1.2;   // the fall from the plateau's start to empty
inline constexpr double kLowWidth = 0.04;        // of the state of charge
inline constexpr double kPlateau = 0.375;        // the plateau's rise from empty to full
inline constexpr double kHighKnee = 1.0 - kLowKnee - kPlateau;  // the rise from the plateau's end to full
inline constexpr double kHighWidth = 0.05;

inline double Fraction(double s) {
  return kLowKnee + kPlateau * s - kLowKnee * std::exp(-s / kLowWidth) + kHighKnee * std::exp((s - 1.0) / kHighWidth);
}
inline double Slope(double s) {
  return kPlateau + kLowKnee / kLowWidth * std::exp(-s / kLowWidth) +
         kHighKnee / kHighWidth * std::exp((s - 1.0) / kHighWidth);
}
}  // namespace cellshape

inline double ShapedOpenCircuitFraction(double stateOfCharge) {
  using namespace cellshape;
  if (stateOfCharge < 0) return Fraction(0) + Slope(0) * stateOfCharge;
  if (stateOfCharge > 1) return Fraction(1) + Slope(1) * (stateOfCharge - 1.0);
  return Fraction(stateOfCharge);
}

}  // namespace gsim
