// The experiment editor's forms: safety limits, temperature set points,
// sweep limits and channel settings, checked as typed and carried to and
// from the experiment.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "experiment/Exp.h"
#include "experimenteditor/ExpChannel.h"
#include "experimenteditor/ExpSafety.h"
#include "experimenteditor/ExpSetPoints.h"
#include "session/CurrentSettings.h"
#include "shared/Resources.h"
#include "shared/ViewOptions.h"
#include "session/SessionOptions.h"
#include "platform/CurrentUi.h"

using exptest::ExpEditorTest;

namespace {

// Checks the editor's forms on their way between an ExperimentClass and the user's typing: filled
// from the experiment, checked as entered, and written back. Refusals arrive in two ways: the
// safety and channel checks show them through the scripted Ui, so the message is scripted before
// the call, while the set point and sweep checks hand the texts back. Temperature unit and decimal
// character are session state that exptest::Units() reads at the moment of the call, so a case
// sets them first. The tests that change the decimal character leave it at "." when they end.
TEST_F(ExpEditorTest, SafetyLimitChecks) {
  struct Case {
    // Upper and lower limits alternate, for voltage, then current, then temperature; "on" follows
    // the same order. {"3", "5", ...} is thus an upper voltage limit of 3 with a lower one of 5.
    std::array<const char*, 6> text;
    std::array<bool, 6> on;
    // Boosters widen the ranges: an upper voltage of 50 passes with them, while 12.6 is already
    // too high without.
    bool boosters;
    // The temperature range follows the unit. In Fahrenheit (1) 3600 and -400 pass, being about
    // 1982 and -240 'C, though both numbers would be out of range in Celsius (0). Kelvin (2) has
    // its own range of 0 to 2500.
    int16_t tempUnit;
    bool ok;
    const char* message;  // first message expected, or nullptr
  };
  // All limits off. The ranges are checked all the same, as the refusal of 12.6 shows; only the
  // comparison of lower with upper depends on the switches.
  const std::array<bool, 6> none{};
  const Case cases[] = {
      {{"10", "0", "4", "0", "100", "0"}, none, false, 0, true, nullptr},
      {{"12.6", "0", "4", "0", "100", "0"}, none, false, 0, false, "The upper voltage limit must be between -4 and 12.5"},
      {{"50", "0", "50", "-50", "100", "0"}, none, true, 0, true, nullptr},
      {{"50", "0", "101", "0", "100", "0"}, none, true, 0, false, "The upper current limit must be between -100 and 100"},
      {{"10", "0", "4", "0", "2001", "0"}, none, false, 0, false,
       "The upper temperature limit must be between -273.15 and 2000"},
      {{"10", "0", "4", "0", "3600", "-400"}, none, false, 1, true, nullptr},
      {{"10", "0", "4", "0", "2400", "-1"}, none, false, 2, false, "The lower temperature limit must be between 0 and 2500"},
      {{"x", "0", "4", "0", "100", "0"}, none, false, 0, false, "You must enter a number for the upper voltage limit"},
      // A lower limit above its upper one is refused only when both are on.
      {{"3", "5", "4", "0", "100", "0"}, {true, true, false, false, false, false}, false, 0, false,
       "The lower voltage limit (5) must not be above the upper voltage limit (3)"},
      {{"3", "5", "4", "0", "100", "0"}, {true, false, false, false, false, false}, false, 0, true, nullptr},
      {{"10", "0", "1", "2", "100", "0"}, {false, false, true, true, false, false}, false, 0, false,
       "The lower current limit (2) must not be above the upper current limit (1)"},
  };
  for (const auto& c : cases) {
    ViewOptions().TemperatureUnit = c.tempUnit;
    expedit::SafetyForm f;
    for (size_t r = 0; r < 6; ++r) {
      f.text[r] = c.text[r];
      f.on[r] = c.on[r];
    }
    f.haveBoosters = c.boosters;
    if (c.message) ui.ExpectMsg(c.message);
    EXPECT_EQ(expedit::ValidSafetyEntries(platform::ui(), f, exptest::Units()), c.ok) << c.text[0] << " " << c.text[4];
    // Fails the case if its message never came up, so that a script left over cannot be taken by
    // the next case.
    ui.VerifyAllShown();
  }
}

TEST_F(ExpEditorTest, SafetyFormRoundTripsInThePreferredUnitAndDecidesBoostersPerUse) {
  ExperimentClass e;
  e.SetSafetyTemperatureUpperEnabled(-1);
  // The experiment keeps kelvin whatever the user's unit: 373.15 K is 100 'C and has to appear as
  // "212" in Fahrenheit.
  e.SetSafetyTemperatureUpperLimit(373.15f);
  e.SetSafetyTemperatureLowerLimit(273.15f);
  ViewOptions().TemperatureUnit = 1;
  auto f = expedit::SafetyFromExperiment(e, exptest::Units());
  EXPECT_EQ(f.text[expedit::kTHi], "212");
  EXPECT_TRUE(f.on[expedit::kTHi]);
  EXPECT_FALSE(f.haveBoosters);
  // The booster flag is worked out from the experiment each time a form is filled. The form
  // already in hand keeps its old value; only a newly filled one sees the booster.
  e.SetPowerBoosterCount(1);
  EXPECT_TRUE(expedit::SafetyFromExperiment(e, exptest::Units()).haveBoosters);
  f.text[expedit::kTLo] = "50";
  f.on[expedit::kVHi] = true;
  expedit::SafetyToExperiment(f, e, exptest::Units());
  // The typed 50 'F is 10 'C, or 283.15 K. The upper limit was not touched, yet it too goes
  // through its text "212" and back, hence the tolerance on both.
  EXPECT_NEAR(e.SafetyTemperatureLowerLimit(), 283.15f, 1e-3);
  EXPECT_NEAR(e.SafetyTemperatureUpperLimit(), 373.15f, 1e-3);
  // The form holds a bool, the experiment a number in which -1 means switched on.
  EXPECT_EQ(e.SafetyVoltageUpperEnabled(), -1);
}

TEST_F(ExpEditorTest, SetPointsKeepNumbersWhateverTheDecimalSeparator) {
  struct Case {
    std::string decimal;
    int16_t unit;
    float kelvin;
    const char* text;
  };
  const Case cases[] = {
      {",", 0, 298.65f, "25,5'C"},
      {".", 0, 298.65f, "25.5'C"},
      {",", 2, 310.5f, "310,5K"},
      {".", 1, 373.15f, "212'F"},
  };
  for (const auto& c : cases) {
    DecimalChar() = c.decimal;
    ViewOptions().TemperatureUnit = c.unit;
    ExperimentClass e;
    // The points are reached through an index like the project's schedules: the count makes room,
    // then the index picks the point that the following setters write.
    e.SetNumTemperaturePoints(2);
    e.SetTemperaturePointIndex(0);
    e.SetTemperaturePoint(c.kelvin);
    e.SetHumidityPoint(40.5f);
    e.SetTemperaturePointIndex(1);
    e.SetTemperaturePoint(c.kelvin + 10);
    auto f = expedit::SetPointsFromExperiment(e, exptest::Units());
    ASSERT_EQ(f.temperatures.size(), 2u);
    // The form holds numbers in the user's unit, and the decimal character only matters once they
    // become text: 298.65 K is 25.5 and reads "25,5'C" with a comma.
    EXPECT_EQ(expedit::TemperatureText(f.temperatures[0], exptest::Units()), c.text);
    // A new experiment, so the points, their humidity and their count can only have come from the
    // form.
    ExperimentClass back;
    expedit::SetPointsToExperiment(f, back, exptest::Units());
    back.SetTemperaturePointIndex(0);
    EXPECT_NEAR(back.TemperaturePoint(), c.kelvin, 1e-3) << c.text;
    EXPECT_FLOAT_EQ(back.HumidityPoint(), 40.5f);
    back.SetTemperaturePointIndex(1);
    EXPECT_NEAR(back.TemperaturePoint(), c.kelvin + 10, 1e-3) << c.text;
    EXPECT_EQ(back.NumTemperaturePoints(), 2);
  }
  DecimalChar() = ".";
  ViewOptions().TemperatureUnit = 0;
  expedit::SetPointForm f;
  f.usingHumidityControl = true;
  struct Refusal {
    int16_t unit;
    float temperature, humidity;
    // An empty text means that the point is accepted. The bounds themselves are accepted: -459.67
    // 'F passes and -460 does not, a humidity of 100 passes and 100.5 does not.
    const char* message;
  } refusals[] = {
      {0, -273.15f, 50, ""},  // absolute zero itself is taken
      {0, -273.2f, 50, "Temperature must be greater than absolute zero (-273.15 'C)"},
      {1, -459.67f, 0, ""},
      {1, -460, 0, "Temperature must be greater than absolute zero (-459.67 'F)"},
      {2, 0, 0, ""},
      {2, -0.5f, 0, "Temperature must be greater than zero Kelvin"},
      {0, 20, 100, ""},
      {0, 20, 100.5f, "Humidity must be between 0 and 100%"},
      {0, 20, -1, "Humidity must be between 0 and 100%"},
  };
  for (const Refusal& c : refusals) {
    ViewOptions().TemperatureUnit = c.unit;
    EXPECT_EQ(expedit::CheckNewSetPoint(f, c.temperature, c.humidity, exptest::Units()), c.message) << c.temperature;
  }
  ViewOptions().TemperatureUnit = 0;
  f.usingHumidityControl = false;
  EXPECT_EQ(expedit::CheckNewSetPoint(f, 20, 100.5f, exptest::Units()), "") << "humidity is not checked without humidity control";
  // The same 20 degrees passed just above, so the refusal comes from the 100 points already there;
  // the count is taken from the temperatures.
  f.temperatures.assign(100, 20.0f);
  EXPECT_EQ(expedit::CheckNewSetPoint(f, 20, 0, exptest::Units()), "Sorry, the maximum number of temperature setpoints is 100");
}

TEST_F(ExpEditorTest, TypedSetPointsAreCheckedInOrderBeforeTheyAreAdded) {
  ViewOptions().TemperatureUnit = 0;
  // Typed numbers are read with the comma, as in "25,5", but the absolute zero message keeps its
  // point.
  DecimalChar() = ",";
  struct Case {
    bool humidityControl;
    const char *temperature, *humidity, *message;
    float addedTemperature, addedHumidity;
  } cases[] = {
      {true, "25,5", "40", "", 25.5f, 40},
      {true, "abc", "x", "Temperature must be numeric", 0, 0},  // the temperature is checked first
      {true, "", "40", "Temperature must be numeric", 0, 0},
      {true, "1E+40", "40", "Temperature must be numeric", 0, 0},  // beyond a single
      {true, "-300", "x", "Temperature must be greater than absolute zero (-273.15 'C)", 0, 0},
      {true, "20", "x", "Humidity must be numeric", 0, 0},
      {true, "20", "100,5", "Humidity must be between 0 and 100%", 0, 0},
      {false, "20", "x", "", 20, 0},  // without humidity control the box does not matter
  };
  for (const Case& c : cases) {
    expedit::SetPointForm f;
    f.usingHumidityControl = c.humidityControl;
    // Starts as true so that the check below proves the call sets it to false, both when a point
    // is added and when one is refused.
    bool information = true;
    EXPECT_EQ(expedit::AddSetPointTexts(f, c.temperature, c.humidity, information, exptest::Units()), c.message) << c.temperature;
    EXPECT_FALSE(information) << c.temperature;
    if (*c.message) {
      // A refused pair leaves nothing behind, even when the temperature was good and only the
      // humidity failed.
      EXPECT_TRUE(f.temperatures.empty()) << c.temperature;
      continue;
    }
    ASSERT_EQ(f.temperatures.size(), 1u) << c.temperature;
    EXPECT_FLOAT_EQ(f.temperatures[0], c.addedTemperature);
    // Without humidity control the "x" is ignored and 0 is stored, so both lists stay equally long
    // and a point keeps its partner.
    EXPECT_FLOAT_EQ(f.humidities[0], c.addedHumidity);
  }
  DecimalChar() = ".";
  expedit::SetPointForm full;
  full.temperatures.assign(100, 20.0f);
  full.humidities.assign(100, 0.0f);
  bool information = false;
  // "abc" would be refused as not numeric, but a full list is noticed before the texts are read.
  // This is also the refusal that sets information to true.
  EXPECT_EQ(expedit::AddSetPointTexts(full, "abc", "", information, exptest::Units()),
            "Sorry, the maximum number of temperature setpoints is 100");
  EXPECT_TRUE(information);
  EXPECT_EQ(full.temperatures.size(), 100u);
}

TEST_F(ExpEditorTest, SweepLimitsAreCheckedAsTyped) {
  struct Case {
    const char *ramp, *back;
    // A list, since one check can report both boxes: a ramp rate that is missing or not a number
    // lets the checks go on to the return temperature, one out of range does not.
    std::vector<std::string> messages;
    bool rampFaulty, backFaulty;
  } cases[] = {
      {"1", "25", {}, false, false},
      {"0,001", "-400", {}, false, false},
      {"10000", "1000", {}, false, false},
      {"", "", {"You must enter a ramp rate", "You must enter a return temperature"}, true, true},
      {"abc", "25", {"You must enter a ramp rate"}, true, false},
      // A ramp rate out of range ends the checks: the return temperature is not looked at.
      {"0", "", {"The ramp rate must be between 0,001 and 10000"}, true, false},
      {"10001", "25", {"The ramp rate must be between 0,001 and 10000"}, true, false},
      {"1", "1000,5", {"The return temperature must be between -400 and 1000"}, false, true},
  };
  // Set before the loop because the range message writes its own bound with the user's character,
  // as "0,001".
  DecimalChar() = ",";
  for (const Case& c : cases) {
    const expedit::SweepTextCheck check = expedit::CheckSweepTexts(c.ramp, c.back, exptest::Units());
    EXPECT_EQ(check.messages, c.messages) << c.ramp << " / " << c.back;
    EXPECT_EQ(check.rampRateFaulty, c.rampFaulty) << c.ramp;
    EXPECT_EQ(check.returnTemperatureFaulty, c.backFaulty) << c.back;
  }
  // When both texts are accepted, the result also carries the numbers read from them, so a caller
  // need not parse them again.
  const expedit::SweepTextCheck good = expedit::CheckSweepTexts("2,5", "-10", exptest::Units());
  EXPECT_FLOAT_EQ(good.rampRate, 2.5f);
  EXPECT_FLOAT_EQ(good.returnTemperature, -10.0f);
  DecimalChar() = ".";
}

TEST_F(ExpEditorTest, SetPointsMoveAndRemoveAsPairs) {
  // Temperatures 10, 20, 30 with humidities 1, 2, 3: a point keeps its
  // humidity wherever it goes, and the returned index is the selection.
  auto three = [] {
    expedit::SetPointForm f;
    f.temperatures = {10, 20, 30};
    f.humidities = {1, 2, 3};
    return f;
  };
  // Moving swaps two neighbours and returns where the point went: index 1 with step -1 turns 10,
  // 20, 30 into 20, 10, 30 and selects 0. A move that is not possible returns the index unchanged.
  struct Move {
    int index, step, selected;
    std::vector<float> temperatures, humidities;
  } moves[] = {
      {1, -1, 0, {20, 10, 30}, {2, 1, 3}},
      {1, +1, 2, {10, 30, 20}, {1, 3, 2}},
      {0, -1, 0, {10, 20, 30}, {1, 2, 3}},   // the first does not move up
      {2, +1, 2, {10, 20, 30}, {1, 2, 3}},   // the last does not move down
      {-1, +1, -1, {10, 20, 30}, {1, 2, 3}}, // no selection moves nothing
  };
  for (const Move& c : moves) {
    // MoveSetPoint works on the form itself, so each case needs its own copy of the three points.
    expedit::SetPointForm f = three();
    EXPECT_EQ(expedit::MoveSetPoint(f, c.index, c.step), c.selected) << c.index << " " << c.step;
    EXPECT_EQ(f.temperatures, c.temperatures) << c.index << " " << c.step;
    EXPECT_EQ(f.humidities, c.humidities) << c.index << " " << c.step;
  }
  // The selection stays at the removed index, which now holds the next point: removing 1 leaves
  // 10, 30 and selects the 30. Index -1 removes nothing.
  struct Removal {
    int index, selected;
    std::vector<float> temperatures, humidities;
  } removals[] = {
      {0, 0, {20, 30}, {2, 3}},
      {1, 1, {10, 30}, {1, 3}},
      {2, 1, {10, 20}, {1, 2}},  // the last removed: the new last is selected
      {-1, -1, {10, 20, 30}, {1, 2, 3}},
  };
  for (const Removal& c : removals) {
    expedit::SetPointForm f = three();
    EXPECT_EQ(expedit::RemoveSetPoint(f, c.index), c.selected) << c.index;
    EXPECT_EQ(f.temperatures, c.temperatures) << c.index;
    EXPECT_EQ(f.humidities, c.humidities) << c.index;
  }
  expedit::SetPointForm one;
  one.temperatures = {25};
  one.humidities = {40};
  // The rule for removing the last point gives this too: the selection moves one back, from 0 to
  // -1.
  EXPECT_EQ(expedit::RemoveSetPoint(one, 0), -1) << "the only point removed leaves no selection";
  EXPECT_TRUE(one.temperatures.empty());
  EXPECT_TRUE(one.humidities.empty());
}

TEST_F(ExpEditorTest, ChannelSettingsChecksNormaliseAndRefuse) {
  struct Case {
    // Given as repetitions, weight, volume, capacity. An empty weight, volume or capacity becomes
    // "1", but empty repetitions are refused.
    expedit::ChannelForm in;
    bool ok;
    // A message does not always mean refusal: 70000 repetitions are reported, cut to 65536 and
    // accepted.
    const char* message;
    expedit::ChannelForm out;
  };
  const Case cases[] = {
      {{"2.7", "", "", ""}, true, nullptr, {"2", "1", "1", "1"}},
      {{"0.5", "2", "3", "4"}, true, nullptr, {"0", "2", "3", "4"}},
      {{"", "1", "1", "1"}, false, "You must enter the number of times to repeat this schedule.", {"", "1", "1", "1"}},
      {{"x", "1", "1", "1"}, false, "The number of repetitions must be a whole positive non-zero value.",
       {"x", "1", "1", "1"}},
      {{"-1", "1", "1", "1"}, false, "The number of repetitions must not be a negative value.", {"-1", "1", "1", "1"}},
      {{"70000", "1", "1", "1"}, true, "The maximum number of schedule repetitions allowed is 65536",
       {"65536", "1", "1", "1"}},
      {{"65536", "1", "1", "1"}, true, nullptr, {"65536", "1", "1", "1"}},
      {{"1", "0", "1", "1"}, false, "The battery weight must be a positive non-zero value.", {"1", "0", "1", "1"}},
      {{"1", "1", "abc", "1"}, false, "The battery volume must be a positive non-zero value.", {"1", "1", "abc", "1"}},
      {{"1", "1", "1", "-2"}, false, "The battery capacity must be a positive non-zero value.", {"1", "1", "1", "-2"}},
  };
  for (const auto& c : cases) {
    // The check corrects the form in place, for example "2.7" to "2", so it gets a copy, which is
    // then compared with "out". A refused form comes back as it was typed.
    auto f = c.in;
    if (c.message) ui.ExpectMsg(c.message);
    EXPECT_EQ(expedit::ValidChannelEntries(platform::ui(), f, UserDecimalChar()), c.ok) << c.in.repetitions;
    ui.VerifyAllShown();
    EXPECT_EQ(f.repetitions, c.out.repetitions);
    EXPECT_EQ(f.weight, c.out.weight);
    EXPECT_EQ(f.volume, c.out.volume);
    EXPECT_EQ(f.capacity, c.out.capacity);
  }
}

}  // namespace
