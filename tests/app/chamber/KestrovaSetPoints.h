#pragma once
// The temperature set points a simulated Kestrova controller received, in
// the controller's units, in the order written.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/ChamberSim.h"

namespace chambertest {

inline std::vector<float> KestrovaSetPoints(const gsim::KestrovaSim& sim, int address = 1) {
  constexpr uint16_t kSetPointRegister = 32772;  // a float, high word first
  std::vector<float> out;
  for (const auto& w : sim.Writes()) {
    if (w.address != address || w.first != kSetPointRegister || w.words.size() != 2) continue;
    const uint32_t bits = static_cast<uint32_t>(w.words[0]) << 16 | w.words[1];
    float v;
    std::memcpy(&v, &bits, sizeof v);
    out.push_back(v);
  }
  return out;
}

}  // namespace chambertest
