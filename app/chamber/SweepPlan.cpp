/*
 * Works out how a sweep ramps to a set point, what its files are called and where the progress
 * window's parts go. PlanRamp turns a change and a rate into a number of steps, and
 * RampPlan::Point later derives each step's set point from the start, rate and period the plan
 * stored.
 */
#include "chamber/SweepPlan.h"

#include <cmath>
#include <limits>

#include "platform/ErrorReport.h"
#include "shared/PathText.h"
#include "shared/Temperature.h"
#include "shared/TextHelpers.h"

namespace chamber {

float RampPlan::Point(int32_t i) const {
  const float step = rate * period * static_cast<float>(i + 1);
  return heating ? start + step : start - step;
}

bool RampRateUsable(float rateKPerS) { return std::isfinite(rateKPerS) && rateKPerS > 0.0F; }

RampPlan PlanRamp(float startK, float targetK, float rateKPerS, float periodS) {
  RampPlan p;
  p.start = startK;
  p.rate = rateKPerS;
  p.period = periodS;
  p.heating = !(startK >= targetK);
  p.change = std::fabs(startK - targetK);
  if (!RampRateUsable(rateKPerS)) return p;
  p.shortestTime = p.change / rateKPerS;
  if (periodS >= p.shortestTime) return p;
  // From 300 K to 304 K at 0.125 K/s the shortest time is 32 s. A 10 s period gives floor(3.2) = 3
  // points, 301.25, 302.5 and 303.75 K, and the target itself follows them.
  const double n = std::floor(static_cast<double>(p.shortestTime) / static_cast<double>(periodS));
  // Negated so that a NaN is refused too. It has to come before the cast, which is undefined for a
  // value outside the 32-bit range.
  if (!(n <= static_cast<double>(std::numeric_limits<int32_t>::max()))) throw platform::AppError(6, "Overflow");
  p.count = static_cast<int32_t>(n);
  p.ramp = p.count > 0;
  return p;
}

std::string PointExperimentFile(const std::string& experimentFile) {
  return ExperimentFileBase(TrimString(experimentFile)) + ".tmp";
}

std::string PointDataFile(const std::string& baseFile, float kelvin, const std::string& extension, int16_t unit,
                          char decimalChar) {
  const std::string base = TrimString(baseFile);
  if (base.empty()) return {};
  return TrimOffOwnExt(base, extension) + "_" + CreateTemperatureFileString(kelvin, unit, decimalChar) + extension;
}

std::string TemperatureLogName(const std::string& experimentFile, int n) {
  return ExperimentFileBase(TrimString(experimentFile)) + "_" + std::to_string(n) + ".tdf";
}

namespace {
// Twips to the nearest whole twip, a half to the even one.
int Round(double twips) { return static_cast<int>(std::nearbyint(twips)); }
}  // namespace

SweepLayout LayOutSweepWindow(const SweepLayoutInput& in) {
  SweepLayout out;
  if (in.minimised) return out;
  out.laidOut = true;
  out.gridWidth = in.windowWidth > 2100 ? in.windowWidth - 2100 : in.gridWidth;
  out.gridHeight = in.gridHeight;
  if (in.windowHeight > 650) {
    out.gridHeight = in.windowHeight - 650;
    // A window 6650 high leaves 6000 for the grid; with a 525 heading and four rows, each data row
    // gets 5475 / 3 = 1825.
    if (in.rows >= 2) out.dataRowHeight = Round(static_cast<double>(out.gridHeight - in.headingRowHeight) / (in.rows - 1));
  }
  const double w = out.gridWidth;
  std::vector<double> shares = {0.295, 0.1, 0.1, 0.3};
  if (in.humidity) shares.insert(shares.end(), {0.05, 0.05, 0.05, 0.05});
  else shares.insert(shares.end(), {0.1, 0.1});
  for (double s : shares) out.columnWidths.push_back(Round(w * s));
  if (in.windowWidth > 225) out.closeButtonLeft = in.windowWidth - 225 - in.closeButtonWidth;
  out.iconLeft = in.windowWidth - 750 - in.iconWidth;
  return out;
}

}  // namespace chamber
