// The impedance step: the arrays of AddImpedanceStep checked and stored,
// decade multisines expanded, and the harmonic tests.
#include <gtest/gtest.h>

#include "FraTestSupport.h"
#include "control/channels/CImpedanceStep.h"

using namespace gctl;
using fratest::Measurements;
using fratest::Options;
using fratest::Sweep;

namespace {

// Wraps one option in a 2 by 1 array, with the id at {0, 0} and the value at {1, 0}. Tests that
// spoil a single cell rely on these positions.
Variant Opt(int32_t id, Variant v) { return Options({{id, std::move(v)}}); }

CImpedanceStep Step(double limit = 1.0e6) {
  CImpedanceStep s;
  s.frequencyLimit = limit;
  return s;
}

// The expected codes split the faults in two. A wrong shape (no array, wrong number of dimensions,
// lower bound other than 0, wrong or zero extent) gives E_FAIL, while a well-shaped array with a
// bad id or value gives E_INVALIDARG.
TEST(ImpedanceStep, MalformedArraysAreRefused) {
  // Valid measurements for the option rows, so that a refusal there can come only from the options
  // array.
  const Variant good = Sweep({100});
  struct Case {
    const char* name;
    Variant measurements;
    Variant options;
    HRESULT expected;
  } cases[] = {
      {"no measurements array", Variant::I4(1), Opt(0, Variant::I4(0)), E_FAIL},
      {"two dimensions", Variant::MakeArray({{0, 1}, {0, 2}}), Opt(0, Variant::I4(0)), E_FAIL},
      {"lower bound 1", Variant::MakeArray({{1, 1}, {0, 2}, {0, 1}}), Opt(0, Variant::I4(0)), E_FAIL},
      {"no points", Variant::MakeArray({{0, 0}, {0, 2}, {0, 1}}), Opt(0, Variant::I4(0)), E_FAIL},
      {"dimension 2 of three", Variant::MakeArray({{0, 1}, {0, 3}, {0, 1}}), Opt(0, Variant::I4(0)), E_FAIL},
      {"no parameters", Variant::MakeArray({{0, 1}, {0, 2}, {0, 0}}), Opt(0, Variant::I4(0)), E_FAIL},
      {"bias parameter", Measurements({{{IMPEDANCE_MEASUREMENT_PARAMS_BIAS, Variant::R8(0.1)}}}), Opt(0, Variant::I4(0)),
       E_INVALIDARG},
      {"frequency of 0 Hz", Sweep({0.0}), Opt(0, Variant::I4(0)), E_INVALIDARG},
      {"frequency above the limit", Sweep({1.000001e6}), Opt(0, Variant::I4(0)), E_INVALIDARG},
      {"frequency at the limit", Sweep({1.0e6}), Opt(0, Variant::I4(0)), S_OK},
      {"negative amplitude", Measurements({{{IMPEDANCE_MEASUREMENT_PARAMS_AMPLITUDE, Variant::R8(-1)}}}),
       Opt(0, Variant::I4(0)), E_INVALIDARG},
      {"auto integration 3", Measurements({{{IMPEDANCE_MEASUREMENT_PARAMS_AUTO_INTEGRATION, Variant::I4(3)}}}),
       Opt(0, Variant::I4(0)), E_INVALIDARG},
      {"no options array", good, Variant::I4(0), E_FAIL},
      {"options lower bound 1", good, Variant::MakeArray({{1, 2}, {0, 1}}), E_FAIL},
      {"options dimension 1 of three", good, Variant::MakeArray({{0, 3}, {0, 1}}), E_FAIL},
      {"no options", good, Variant::MakeArray({{0, 2}, {0, 0}}), E_FAIL},
  };
  // Each row gets a fresh step, so nothing stored by an accepted row can influence the next one.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    CImpedanceStep s = Step();
    EXPECT_EQ(s.Set(c.measurements, c.options), c.expected);
  }
  CImpedanceStep s = Step();
  // The builders take integer ids only, so a text id has to be written over the finished array.
  // Its cell is {point 0, id row 0, parameter 0}.
  Variant textId = Measurements({{{1, Variant::R8(100)}}});
  *textId.At({0, 0, 0}) = Variant::Str("frequency");
  EXPECT_EQ(s.Set(textId, Opt(0, Variant::I4(0))), E_INVALIDARG) << "a parameter id that is no number";
  // The options array has two dimensions, so the id of its first option is at {0, 0}. The
  // measurements are valid here, which leaves the text id as the one reason for E_INVALIDARG.
  Variant options = Opt(IMPEDANCE_STEP_OPTIONS_WAVEFORM, Variant::I4(0));
  *options.At({0, 0}) = Variant::Str("waveform");
  EXPECT_EQ(s.Set(good, options), E_INVALIDARG) << "an option id that is no number";
}

// Rows set one option at a time through SetAttribute, with no array around it. Some pairs mark an
// edge: a start/stop time of 10.0 is taken and 10.5 refused, and a harmonics text may be empty but
// not hold the digit 2. Text for a numeric option and the unknown id 21 are refused too.
TEST(ImpedanceStep, OptionsTakeTheirRangesAndLeaveBadValuesAlone) {
  struct Case {
    int32_t id;
    Variant value;
    HRESULT expected;
  } cases[] = {
      {IMPEDANCE_STEP_OPTIONS_WAVEFORM, Variant::I4(2), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_MULTISIGNS, Variant::I4(0), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_MULTISIGNS, Variant::I4(12), S_OK},
      {IMPEDANCE_STEP_OPTIONS_GENERATOR_START_STOP_TIME, Variant::R8(10.0), S_OK},
      {IMPEDANCE_STEP_OPTIONS_GENERATOR_START_STOP_TIME, Variant::R8(10.5), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_MEASUREMENT_DELAY_TIME, Variant::R8(100000.0), S_OK},
      {IMPEDANCE_STEP_OPTIONS_FFT_SETUP, Variant::I4(13), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_TRIGGER_LINE, Variant::I4(-1), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_NUM_AUX_CHANNELS, Variant::I4(5), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_CONTROL_OUTPUTS, Variant::I4(8), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_PSTAT_MINIMUM_CURRENT_RANGE, Variant::I4(1), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_MULTISIGN_HARMONICS_ENABLED, Variant::Str("1012"), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_MULTISIGN_HARMONICS_ENABLED, Variant::Str(""), S_OK},
      {IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES, Variant::I4(10), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_PSTAT_MODE, Variant::I4(2), E_INVALIDARG},
      {IMPEDANCE_STEP_OPTIONS_WAVEFORM, Variant::Str("sine"), E_INVALIDARG},
      {21, Variant::I4(0), E_INVALIDARG},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    CImpedanceStep s = Step();
    // The copy shows that a refused value is not half stored: after a failure the compared fields
    // must still equal what they were before the call.
    const CImpedanceStep before = s;
    HRESULT hr = s.SetAttribute(c.id, c.value);
    EXPECT_EQ(hr, c.expected);
    if (FAILED(hr)) {
      EXPECT_EQ(s.waveform, before.waveform);
      EXPECT_EQ(s.multisineExponent, before.multisineExponent);
      EXPECT_EQ(s.minimumCurrentRange, before.minimumCurrentRange);
      EXPECT_EQ(s.decades, before.decades);
    }
  }
  CImpedanceStep s = Step();
  ASSERT_EQ(s.SetAttribute(IMPEDANCE_STEP_OPTIONS_VOLTAGE_RANGE, Variant::I4(3)), S_OK);
  ASSERT_EQ(s.SetAttribute(IMPEDANCE_STEP_OPTIONS_CURRENT_RANGE, Variant::I4(2)), S_OK);
  // Index 0 answers with the current range, indexes 1 to 5 share the voltage range, and an index
  // past those gives 0 instead of failing.
  EXPECT_EQ(s.GetRange(0), 2);
  for (uint32_t i = 1; i < 6; ++i) EXPECT_EQ(s.GetRange(i), 3);
  EXPECT_EQ(s.GetRange(6), 0);
  // The value is a bit mask with one bit per output: 5 is binary 101, so outputs 0 and 2 are on
  // and 1 is off. That is why 8, which needs a fourth bit, is refused in the table above.
  ASSERT_EQ(s.SetAttribute(IMPEDANCE_STEP_OPTIONS_CONTROL_OUTPUTS, Variant::I4(5)), S_OK);
  EXPECT_TRUE(s.GetControlOutput(0));
  EXPECT_FALSE(s.GetControlOutput(1));
  EXPECT_TRUE(s.GetControlOutput(2));
  // One option switches bias reject for the channels together. Index 6 is out of range and still
  // answers true, unlike GetRange, whose answer out of range is 0.
  ASSERT_EQ(s.SetAttribute(IMPEDANCE_STEP_OPTIONS_BIAS_REJECT, Variant::Bool(false)), S_OK);
  EXPECT_FALSE(s.GetBiasReject(5));
  EXPECT_TRUE(s.GetBiasReject(6));
}

// The order of the two parameters matters. Setting the time zeroes the cycles, but setting the
// cycles afterwards keeps the time, so both can end up non-zero; given the other way round, the
// cycles would be lost.
TEST(ImpedanceStep, IntegrationTimeClearsCyclesAndCyclesComeBack) {
  SImpedanceMeasurement m;
  ASSERT_EQ(m.SetParameter(IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_TIME, Variant::R8(2.0)), S_OK);
  EXPECT_EQ(m.integrationCycles, 0);
  ASSERT_EQ(m.SetParameter(IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_CYCLES, Variant::I4(7)), S_OK);
  EXPECT_EQ(m.integrationCycles, 7);
  EXPECT_FLOAT_EQ(m.integrationTime, 2.0f);
}

// From the base point the frequencies rise by factors of 100, and the top one is base *
// 10^(decades - 3). For 6 decades from 0.01 Hz the steps are 0.01 and 1, the top is 10, and the
// list is stored highest first. In the last row 1.0e4 is left out although it is itself below the
// 5.0e4 limit, and the new first point takes buffer 2.
TEST(ImpedanceStep, DecadeMultisinesExpandFromTheTopDown) {
  struct Case {
    int32_t decades;
    double limit;
    std::vector<double> frequencies;
    std::vector<int32_t> buffers;
  } cases[] = {
      {3, 1e6, {0.01}, {1}},
      {4, 1e6, {0.1, 0.01}, {1, 1}},
      {5, 1e6, {1.0, 0.01}, {1, 1}},
      {6, 1e6, {10.0, 1.0, 0.01}, {1, 1, 1}},
      {9, 1e6, {1.0e4, 100, 1.0, 0.01}, {2, 1, 1, 1}},
      {9, 5.0e4, {100, 1.0, 0.01}, {2, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.decades) + " decades, limit " + std::to_string(c.limit));
    CImpedanceStep s = Step(c.limit);
    ASSERT_EQ(s.Set(Sweep({0.01}), Options({{IMPEDANCE_STEP_OPTIONS_WAVEFORM, Variant::I4(1)},
                                            {IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES, Variant::I4(c.decades)}})),
              S_OK);
    // The options name only the waveform and the decades, yet the step must end with exponent 10.
    EXPECT_EQ(s.multisineExponent, 10);
    ASSERT_EQ(s.MeasurementCount(), c.frequencies.size());
    for (size_t i = 0; i < c.frequencies.size(); ++i) {
      // The tolerance is relative because the frequencies span 0.01 to 1.0e4; one absolute bound
      // would not suit both ends.
      EXPECT_NEAR(s.measurements[i].frequency, c.frequencies[i], c.frequencies[i] * 1e-9);
      EXPECT_EQ(s.measurements[i].multisineBuffer, c.buffers[i]);
    }
  }
  // Expansion starts from a single base point, so two points together with a number of decades are
  // refused.
  CImpedanceStep two = Step();
  EXPECT_EQ(two.Set(Sweep({1, 2}), Options({{IMPEDANCE_STEP_OPTIONS_WAVEFORM, Variant::I4(1)},
                                            {IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES, Variant::I4(3)}})),
            E_INVALIDARG);
}

// Character n of the text, counted from 1, becomes bit n - 1 of a hex mask. With exponent 4 there
// are 16 slots: characters 1 and 2 give 3, character 16 gives 8000, together 8003.
TEST(ImpedanceStep, HarmonicMaskDigitsAndTests) {
  CImpedanceStep s = Step();
  s.waveform = IMPEDANCE_WAVEFORM_MULTISINE;
  s.multisineExponent = 4;
  s.harmonics = "1100000000000001";
  std::string mask;
  s.GetHarmonicsMask(mask);
  EXPECT_EQ(mask, "8003");
  EXPECT_EQ(s.GetHighestHarmonic(), 16);
  EXPECT_TRUE(s.IsHarmonicEnabled(1));
  EXPECT_FALSE(s.IsHarmonicEnabled(3));
  EXPECT_FALSE(s.IsHarmonicEnabled(16)) << "the last character of the text is never reached";
  EXPECT_FALSE(s.IsHarmonicEnabled(0));
  // Exponent 1 means two slots, so "01" sets bit 1 and gives the single digit 2, while "0" is one
  // character short.
  s.multisineExponent = 1;
  s.harmonics = "01";
  s.GetHarmonicsMask(mask);
  EXPECT_EQ(mask, "2");
  s.harmonics = "0";
  s.GetHarmonicsMask(mask);
  EXPECT_EQ(mask, "") << "a text shorter than the slots gives no mask";
  s.multisineExponent = 10;
  // Exponent 10 means 1024 slots, and at four slots per hex digit that makes 256 digits.
  s.harmonics.assign(1024, '1');
  s.GetHarmonicsMask(mask);
  EXPECT_EQ(mask, std::string(256, 'f'));
}

// Neighbouring points must not report the same frequency twice. Harmonic 10 of 100 Hz is 1000 Hz,
// which the 1 Hz point reaches as its harmonic 1000, so the upper point keeps 11 and above.
// Harmonic 1001 is past the end and is dropped.
TEST(ImpedanceStep, KeepHarmonicSplitsNeighbouringMultisines) {
  CImpedanceStep s = Step();
  s.waveform = IMPEDANCE_WAVEFORM_MULTISINE;
  s.decades = 5;
  s.measurements.resize(2);
  s.measurements[0].frequency = 100.0;
  s.measurements[1].frequency = 1.0;
  s.currentMeasurement = 0;
  EXPECT_FALSE(s.KeepHarmonic(10));
  EXPECT_TRUE(s.KeepHarmonic(11));
  EXPECT_TRUE(s.KeepHarmonic(1000));
  EXPECT_FALSE(s.KeepHarmonic(1001));
  s.currentMeasurement = 1;
  EXPECT_TRUE(s.KeepHarmonic(2)) << "the last point keeps every harmonic";
}

// FirstMeasurement does not use up the point it returns: the next call to NextMeasurement hands
// out 10 Hz again, then 20 Hz, then E_FAIL.
TEST(ImpedanceStep, MeasurementCursorHandsOutThenEnds) {
  CImpedanceStep s = Step();
  ASSERT_EQ(s.Set(Sweep({10, 20}), Options({{0, Variant::I4(0)}})), S_OK);
  SImpedanceMeasurement p;
  ASSERT_EQ(s.FirstMeasurement(&p), S_OK);
  EXPECT_EQ(p.frequency, 10);
  ASSERT_EQ(s.NextMeasurement(&p), S_OK);
  EXPECT_EQ(p.frequency, 10);
  ASSERT_EQ(s.NextMeasurement(&p), S_OK);
  EXPECT_EQ(p.frequency, 20);
  EXPECT_EQ(s.NextMeasurement(&p), E_FAIL);
  // A null output pointer is accepted when the point exists.
  EXPECT_EQ(s.GetMeasurement(nullptr, 1), S_OK);
}

}  // namespace
