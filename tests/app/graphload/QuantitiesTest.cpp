/*
 * Feeds hand-made readings to QuantityValue and checks the number, or the absence of one, that
 * each quantity code yields. A RunningState passed by the caller carries values between calls, so
 * readings have to go through in time order with one state per series. The phase and time-axis
 * helpers are checked separately because they take plain numbers and need no state.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "graphload/PlottedQuantities.h"
#include "session/CurrentSettings.h"

using graphload::QuantityValue;
using graphload::RunningState;

namespace {

GraphReadingType Dc(double t, double v, double i) {
  GraphReadingType r;
  r.ElapsedSeconds = t;
  r.Voltage = v;
  r.Current = i;
  return r;
}

// The magnitude is worked out from the two parts, so codes that read it agree with codes that read
// the parts.
GraphReadingType Z(double zr, double zi, double f = 1000) {
  GraphReadingType r;
  r.ImpedanceReal = zr;
  r.ImpedanceImaginary = zi;
  r.ImpedanceMagnitude = std::sqrt(zr * zr + zi * zi);
  r.Frequency = f;
  return r;
}

}  // namespace

// Energy, power and differentials carry state from reading to reading.
TEST(PlottedQuantities, CarriedQuantitiesOverThreeReadings) {
  // An hour lies between readings. Code 6 adds 4 V x 1 A x 1 h = 4, then 3 x -2 x 1 = -6, ending
  // at -2. Code 7 needs an earlier reading, so its first has no point; its last is (3 - 4) / 3600.
  const GraphReadingType rs[] = {Dc(0, 4, 1), Dc(3600, 4, 1), Dc(7200, 3, -2)};
  struct Case {
    int16_t code;
    double expected[3];  // NaN: no point
  } cases[] = {
      {6, {0, 4, -2}},
      {4, {4, 4, -6}},
      {7, {NAN, 0, -1.0 / 3600}},
      {3, {4, 4, 1.5}},
  };
  for (const Case& c : cases) {
    // A fresh state for each code keeps one quantity's sums out of the next.
    RunningState s;
    for (int k = 0; k < 3; ++k) {
      const auto v = QuantityValue(c.code, rs[k], s, 0, TemperatureUnitOption());
      if (std::isnan(c.expected[k])) {
        EXPECT_FALSE(v.has_value()) << "code " << c.code << " point " << k;
      } else {
        ASSERT_TRUE(v.has_value()) << "code " << c.code << " point " << k;
        EXPECT_NEAR(*v, c.expected[k], 1e-6) << "code " << c.code << " point " << k;
      }
    }
  }
}

// Values that are not finite make no point.
TEST(PlottedQuantities, NonFiniteValuesGiveNoPoint) {
  RunningState s;
  EXPECT_FALSE(QuantityValue(3, Dc(1, 2, 0), s, 0, TemperatureUnitOption()));                       // resistance at zero current
  EXPECT_FALSE(QuantityValue(28, Z(0, 0), s, 0, TemperatureUnitOption()));                          // admittance of zero impedance
  EXPECT_FALSE(QuantityValue(30, Z(0, 0), s, 0, TemperatureUnitOption()));
  EXPECT_FALSE(QuantityValue(32, Z(3, -4, 0), s, 0, TemperatureUnitOption()));                      // capacitance at 0 Hz
  // Resistance drops the sign: 2 / -0.5 is reported as 4.
  EXPECT_EQ(*QuantityValue(3, Dc(1, 2, -0.5), s, 0, TemperatureUnitOption()), 4);
  GraphReadingType charged;
  // Charge is held in ampere-seconds and plotted in ampere-hours: 7200 / 3600 = 2.
  charged.Charge = 7200;
  EXPECT_EQ(*QuantityValue(5, charged, s, 0, TemperatureUnitOption()), 2);
}

// With |Z| = 5, admittance is 1/5 = 0.2 and its parts are 3/25 = 0.12 and 4/25 = 0.16. The
// tolerance is tight enough for the capacitance row to tell 3.141592 from a fuller pi.
TEST(PlottedQuantities, ImpedanceQuantitiesOfThreeMinusFourJ) {
  RunningState s;
  const GraphReadingType r = Z(3, -4, 1000);
  struct Case {
    int16_t code;
    double expected;
  } cases[] = {{24, 5}, {28, 0.2}, {30, 0.12}, {33, 0.12}, {31, 0.16}, {32, 0.16 / (2 * 3.141592 * 1000)},
               {26, 3}, {27, -4}, {23, 1000}};
  for (const Case& c : cases) EXPECT_NEAR(*QuantityValue(c.code, r, s, 0, TemperatureUnitOption()), c.expected, 1e-12) << c.code;
}

// The arctangent of the ratio alone cannot tell opposite quadrants apart, so (-1, 1) needs -45 +
// 180 = 135. Admittance is the negated phase except at (0, 0) and (-1, 0), where both phases
// agree.
TEST(PlottedQuantities, Phases) {
  struct Case {
    double zr, zi;
    float impedance, admittance;
  } cases[] = {
      {1, 1, static_cast<float>(std::atan(1.0) / 3.141592 * 180), -static_cast<float>(std::atan(1.0) / 3.141592 * 180)},
      {-1, 1, 135, -135}, {-1, -1, -135, 135}, {0, -2, -90, 90}, {0, 0, 90, 90}, {-1, 0, 180, 180},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(graphload::ImpedancePhase(c.zr, c.zi), c.impedance) << c.zr << "," << c.zi;
    EXPECT_FLOAT_EQ(graphload::AdmittancePhase(c.zr, c.zi), c.admittance) << c.zr << "," << c.zi;
  }
  // EXPECT_FLOAT_EQ would accept this small difference, hence the exact comparison.
  EXPECT_NE(graphload::ImpedancePhase(1, 1), 45.0f);  // pi as 3.141592
}

TEST(PlottedQuantities, TimeScaleHoursOnly) {
  for (int16_t scale : {0, 1, 3}) EXPECT_EQ(graphload::AxisTime(5400, scale), 5400);
  // Scale 2 divides by 3600; the other scales keep seconds.
  EXPECT_EQ(graphload::AxisTime(5400, 2), 1.5);
}

TEST(PlottedQuantities, AuxiliaryVoltageWhenChannelSourceIsAuxiliary) {
  RunningState s;
  GraphReadingType r = Dc(0, 4, 1);
  r.AuxVoltage = 1.25;
  EXPECT_EQ(*QuantityValue(1, r, s, 0, TemperatureUnitOption()), 4);
  // The fourth argument, 1 here, picks AuxVoltage in place of Voltage.
  EXPECT_EQ(*QuantityValue(1, r, s, 1, TemperatureUnitOption()), 1.25);
  r.AuxVoltage = NAN;  // channel not among the linked ones
  EXPECT_FALSE(QuantityValue(1, r, s, 1, TemperatureUnitOption()));
}
