#pragma once
// Builders of the host's impedance-step arrays for the FRA tests.
#include <utility>
#include <vector>

#include <algorithm>

#include "control/interface/GalvoraTypes.h"
#include "control/interface/Variant.h"

namespace fratest {

// One point: (parameter id, value) pairs.
using Point = std::vector<std::pair<int32_t, gctl::Variant>>;

// The measurements array: [point][id, value][parameter], lower bounds 0.
inline gctl::Variant Measurements(const std::vector<Point>& points) {
  size_t p = 0;
  for (const auto& pt : points) p = std::max(p, pt.size());
  auto a = gctl::Variant::MakeArray({{0, static_cast<uint32_t>(points.size())}, {0, 2}, {0, static_cast<uint32_t>(p)}});
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = 0; j < p; ++j) {
      const int32_t ii = static_cast<int32_t>(i), jj = static_cast<int32_t>(j);
      if (j < points[i].size()) {
        *a.At({ii, 0, jj}) = gctl::Variant::I4(points[i][j].first);
        *a.At({ii, 1, jj}) = points[i][j].second;
      } else {
        *a.At({ii, 0, jj}) = gctl::Variant::I4(0);  // no parameter
        *a.At({ii, 1, jj}) = gctl::Variant::I4(0);
      }
    }
  return a;
}

// Frequency and amplitude points.
inline gctl::Variant Sweep(const std::vector<double>& frequencies, double amplitude = 0.01) {
  std::vector<Point> pts;
  for (double f : frequencies)
    pts.push_back({{gctl::IMPEDANCE_MEASUREMENT_PARAMS_FREQUENCY, gctl::Variant::R8(f)},
                   {gctl::IMPEDANCE_MEASUREMENT_PARAMS_AMPLITUDE, gctl::Variant::R8(amplitude)}});
  return Measurements(pts);
}

// The options array: [id, value][option].
inline gctl::Variant Options(const std::vector<std::pair<int32_t, gctl::Variant>>& options) {
  auto a = gctl::Variant::MakeArray({{0, 2}, {0, static_cast<uint32_t>(options.size())}});
  for (size_t j = 0; j < options.size(); ++j) {
    *a.At({0, static_cast<int32_t>(j)}) = gctl::Variant::I4(options[j].first);
    *a.At({1, static_cast<int32_t>(j)}) = options[j].second;
  }
  return a;
}

}  // namespace fratest
