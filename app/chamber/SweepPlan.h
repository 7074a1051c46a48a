#pragma once
// The arithmetic of a temperature sweep that needs no chamber and no
// window: the ramp towards a new set point, the names of each point's
// files and of the sweep's temperature log, and the progress window's
// layout in twips.
#include <cstdint>
#include <string>
#include <vector>

namespace chamber {

// Step period of a ramp: the interval of the ramp timer, in seconds.
inline constexpr float kRampPeriodSeconds = 10.0F;

// A planned ramp. Without `ramp` the target goes straight to the chambers.
struct RampPlan {
  bool ramp = false;
  bool heating = false;     // cooling when the start is at or above the target
  float start = 0;          // average control temperature the ramp starts from, K
  float change = 0;         // |start - target|, K
  float shortestTime = 0;   // change / rate, s
  int32_t count = 0;        // intermediate set points before the target itself
  float rate = 0;           // K/s
  float period = kRampPeriodSeconds;

  // Intermediate point i (0-based): start moved by rate x period x (i + 1)
  // towards the target. The last one is at most one step short of it.
  float Point(int32_t i) const;
};

// Plans the ramp from startK to targetK at rateKPerS. A change that fits
// into one period goes straight. The rate must be above 0 (the sweep's
// set-up refuses any other); a ramp of more intermediate points than a
// 32-bit count holds raises the overflow error (platform::AppError 6).
RampPlan PlanRamp(float startK, float targetK, float rateKPerS, float periodS = kRampPeriodSeconds);

// True for a ramp rate a sweep can ramp with: a number above 0.
bool RampRateUsable(float rateKPerS);

// The point experiment file: the sweep's experiment file without its own
// extension (ExperimentFileBase: "Sweep v1.2.exp" gives "Sweep v1.2.tmp",
// never "Sweep v1.tmp", which another experiment's sweep would use), then
// ".tmp".
std::string PointExperimentFile(const std::string& experimentFile);
// A point's data file: the base file without its own extension (the one
// given, as a run's files are named from its data file: "cell 18.12"
// stays whole, "cell.v2.dat" gives "cell.v2"), "_",
// the temperature text of the point (in the user's unit, the unit letter in
// place of the decimal character), then the extension (".dat", ".fra").
// An empty base gives an empty name.
std::string PointDataFile(const std::string& baseFile, float kelvin, const std::string& extension, int16_t unit,
                          char decimalChar);
// The sweep's temperature log number n: the experiment file without its
// own extension, "_", n, ".tdf" ("Sweep v1.2_1.tdf").
std::string TemperatureLogName(const std::string& experimentFile, int n);

// The progress window's layout, all in twips.
struct SweepLayoutInput {
  int windowWidth = 0;
  int windowHeight = 0;
  bool minimised = false;
  int gridWidth = 0;   // the grid's present size, kept where the window is too small
  int gridHeight = 0;
  int rows = 1;        // heading row included
  int headingRowHeight = 525;
  bool humidity = false;
  int closeButtonWidth = 1620;
  int iconWidth = 765;
};
struct SweepLayout {
  bool laidOut = false;          // false for a minimised window: nothing changes
  int gridWidth = 0;
  int gridHeight = 0;
  int dataRowHeight = -1;        // -1: the row heights stay as they are
  std::vector<int> columnWidths;
  int closeButtonLeft = -1;      // -1: stays where it is
  int iconLeft = 0;
};
SweepLayout LayOutSweepWindow(const SweepLayoutInput& in);

}  // namespace chamber
