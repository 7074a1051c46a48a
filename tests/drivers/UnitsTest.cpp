// Kestrova's unit conversions and register maps; Polvenn's command fields.
#include <gtest/gtest.h>

#include "kestrova/KestrovaDriver.h"
#include "polvenn/PolvennDriver.h"

namespace {

// Code 0 is Celsius, 1 Fahrenheit and 2 kelvin. Temperatures need both scale and offset, spans the
// scale alone: 77 F is 25 C or 298.15 K, while a span of 10 K is 18 F.
TEST(KestrovaUnits, Conversions) {
  const struct {
    int units;
    float controller;  // temperature in the controller's units
    float kelvin;
    float span;        // a span of 10 K in the controller's units
  } cases[] = {
      {0, 25.0f, 298.15f, 10.0f},
      {0, -40.0f, 233.15f, 10.0f},
      {1, 77.0f, 298.15f, 18.0f},
      {1, 68.0f, 293.15f, 18.0f},
      {2, 298.15f, 298.15f, 10.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_NEAR(kestrova::UnitsToKelvin(c.controller, c.units), c.kelvin, 1e-3);
    EXPECT_NEAR(kestrova::KelvinToUnits(c.kelvin, c.units), c.controller, 1e-3);
    EXPECT_NEAR(kestrova::SpanToUnits(10.0f, c.units), c.span, 1e-4);
    EXPECT_NEAR(kestrova::SpanFromUnits(c.span, c.units), 10.0f, 1e-4);
  }
}

TEST(KestrovaUnits, RegisterMapsOfTheTwoSeries) {
  auto one = kestrova::SingleLoopMap();
  auto two = kestrova::TwoLoopMap();
  // With a single loop both readings come from one register; the two-loop map keeps them apart.
  EXPECT_EQ(one.controlTemperature, one.sampleTemperature);
  EXPECT_EQ(two.controlTemperature, 34306);
  EXPECT_EQ(two.sampleTemperature, 32770);
  EXPECT_EQ(one.autoTune, 270);
  EXPECT_EQ(two.autoTune, 3072);
  EXPECT_EQ(two.tuneStart, 11);
  EXPECT_EQ(one.units, 516);
  EXPECT_EQ(two.units, 10369);
  // The parameter registers are indexed in the column order of the PID table: Pb, Ti, Td, Hcb,
  // Lcb, RelC.
  EXPECT_EQ(one.control[3], 32804);  // Hcb
  EXPECT_EQ(two.sample[5], 33476);   // RelC
}

// A value fills exactly six characters with one decimal, padded with zeros after any sign. Too
// large a number loses its leading digits without an error: 12345.6 becomes 2345.6. Addresses fill
// two characters, so 123 becomes 23, and -123 keeps its sign and last digit.
TEST(PolvennCommands, Fields) {
  const struct {
    float x;
    const char* field;
  } values[] = {{25.0f, "0025.0"}, {-40.0f, "-040.0"}, {1234.5f, "1234.5"}, {12345.6f, "2345.6"},
                {0.0f, "0000.0"},  {50.04f, "0050.0"}, {-0.5f, "-000.5"}};
  for (const auto& c : values) EXPECT_EQ(polvenn::FormatField(c.x), c.field) << c.x;
  const struct {
    int a;
    const char* field;
  } addresses[] = {{1, "01"}, {7, "07"}, {12, "12"}, {123, "23"}, {-5, "-5"}, {-123, "-3"}};
  for (const auto& c : addresses) EXPECT_EQ(polvenn::FormatAddress(c.a), c.field) << c.a;
}

TEST(PolvennCommands, CommandTexts) {
  using polvenn::ChamberKind;
  EXPECT_EQ(polvenn::ReadCommand(7), "$07I\r");
  // The 50 passed in does not appear: a temperature-only chamber gets 0000.0 in the second field
  // and five fields in all, where a humidity chamber gets eight.
  EXPECT_EQ(polvenn::SetPointCommand(7, ChamberKind::TemperatureOnly, 25.0f, 50.0f),
            "$07E 0025.0 0000.0 0000.0 0000.0 0000.0 0101000000000000\r");
  EXPECT_EQ(polvenn::SetPointCommand(3, ChamberKind::Humidity, -40.0f, 85.0f),
            "$03E -040.0 0085.0 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0101100000000000\r");
  // Takes no set points: both kinds get 25.0 and 50.0, so here the second field is filled even for
  // a temperature-only chamber. The closing digits match those of the set point command.
  EXPECT_EQ(polvenn::OffCommand(1, ChamberKind::TemperatureOnly),
            "$01E 0025.0 0050.0 0000.0 0000.0 0000.0 0101000000000000\r");
  EXPECT_EQ(polvenn::OffCommand(1, ChamberKind::Humidity),
            "$01E 0025.0 0050.0 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0101100000000000\r");
}

}  // namespace
