#pragma once
// The model cell the simulated analysers measure: a series resistance R0
// and a parallel R1 || C1, Z(f) = R0 + R1 / (1 + j 2 pi f R1 C1).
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

}  // namespace gsim
