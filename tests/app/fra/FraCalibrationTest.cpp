// Calibration corrections of the analyser's readings: the factors, the
// stray admittance, the galvanostat gain, bad ranges, and values that must
// never be sent or recorded.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"
#include "caltables/CaliFunc.h"
#include "caltables/SessionCalibration.h"
#include "fra/FraCalibration.h"
#include "platform/ErrorReport.h"
#include "support/ScriptedUi.h"
#include "platform/Clock.h"

namespace {

// Admittance per hertz: it is multiplied by the frequency, so 1000 Hz gives 1.34e-7, and that
// times the voltage is taken off the current.
constexpr float kStrayOuter = 1.34e-10f;  // channels 0, 1, 6, 7
constexpr float kStrayInner = 1.66e-10f;  // channels 2-5

// Each imaginary part is per hertz and grows with frequency, while the real part is constant. The
// current factors fall by ten from one range to the next, so a correction that picks the wrong
// range misses by at least that much.
FraMainChannelCal Table() {
  FraMainChannelCal t;
  t.V_const_x1_re = 1.002f;
  t.V_const_x1_im = 2e-6f;
  t.I_const_5a_x1_re = 5.01f, t.I_const_5a_x1_im = 1e-5f;
  t.I_const_500ma_x1_re = 0.501f, t.I_const_500ma_x1_im = 1e-6f;
  t.I_const_50ma_x1_re = 0.0501f, t.I_const_50ma_x1_im = 1e-7f;
  t.I_const_5ma_x1_re = 0.00501f, t.I_const_5ma_x1_im = 1e-8f;
  t.I_const_500ua_x1_re = 0.000501f, t.I_const_500ua_x1_im = 1e-9f;
  t.I_const_50ua_x1_re = 0.0000501f, t.I_const_50ua_x1_im = 1e-10f;
  t.Gstat_5a = 0.98f, t.Gstat_500ma = 0.099f, t.Gstat_50ma = 0.0974f, t.Gstat_5ma = 0.0975f;
  t.Gstat_500ua = 0.0976f, t.Gstat_50ua = 0.0977f;
  return t;
}

// ui is declared first because scopedUi takes its address, and members are constructed in order of
// declaration. The boxes raised through platform::ui() then reach the script.
struct Corrections : testing::Test {
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
};

}  // namespace

TEST_F(Corrections, VoltageFactorsAtZeroAndAtAFrequency) {
  const FraMainChannelCal t = Table();
  const ComplexType v = MakeComplex(0.5f, -0.2f);
  // At 0 Hz the factor is real.
  ComplexType r = CalVoltage(v, 0.0f, t);
  EXPECT_FLOAT_EQ(r.Real, 0.5f * 1.002f);
  EXPECT_FLOAT_EQ(r.Imaginary, -0.2f * 1.002f);
  // (1, 0) changes nothing.
  FraMainChannelCal unit;
  // A default-constructed table holds the factor (1, 0), so the reading must come back exactly,
  // not just nearly.
  r = CalVoltage(v, 0.0f, unit);
  EXPECT_EQ(r.Real, 0.5f);
  EXPECT_EQ(r.Imaginary, -0.2f);
  // At 1 kHz: v * (1.002 + j 0.002).
  r = CalVoltage(v, 1000.0f, t);
  // The imaginary part is 2e-6 * 1000 = 0.002. Multiplying out (0.5 - j 0.2)(1.002 + j 0.002)
  // gives 0.501 + 0.0004 = 0.5014 for the real part and 0.001 - 0.2004 = -0.1994 for the imaginary
  // part.
  const float kim = static_cast<float>(2e-6f * 1000.0f);
  EXPECT_FLOAT_EQ(r.Real, 0.5f * 1.002f + 0.2f * kim);
  EXPECT_FLOAT_EQ(r.Imaginary, 0.5f * kim - 0.2f * 1.002f);
  // The auxiliary input's own factor.
  FraAuxVChannelCal a;
  a.V_const_x1_re = 2;
  a.V_const_x1_im = 1e-3f;
  r = CalAuxVoltage(MakeComplex(1, 0), 100.0f, a);
  // 1e-3 per hertz at 100 Hz makes the factor 2 + j 0.1, which a reading of (1, 0) returns
  // unchanged.
  EXPECT_FLOAT_EQ(r.Real, 2);
  EXPECT_FLOAT_EQ(r.Imaginary, 0.1f);
}

TEST_F(Corrections, CurrentOfEachRangeLessTheStrayAdmittance) {
  const FraMainChannelCal t = Table();
  struct Case {
    int16_t range;
    float re, imPerHz;
  };
  const Case cases[] = {{1, 5.01f, 1e-5f},        {2, 0.501f, 1e-6f},       {3, 0.0501f, 1e-7f},
                        {4, 0.00501f, 1e-8f},     {5, 0.000501f, 1e-9f},    {6, 0.0000501f, 1e-10f}};
  const ComplexType reading = MakeComplex(0.3f, 0.1f);
  const ComplexType voltage = MakeComplex(0.01f, 0.002f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    // At 0 Hz: the reading times the real factor, no stray term.
    ComplexType r = CalCurrent(platform::ui(), reading, voltage, 0.0f, c.range, t, kStrayOuter);
    EXPECT_FLOAT_EQ(r.Real, 0.3f * c.re);
    EXPECT_FLOAT_EQ(r.Imaginary, 0.1f * c.re);
    // At 10 kHz: reading * (re + j im f) - j S f V.
    const double f = 10000, kim = static_cast<float>(c.imPerHz * 10000.0f), sf = static_cast<float>(kStrayOuter * 10000.0f);
    r = CalCurrent(platform::ui(), reading, voltage, 10000.0f, c.range, t, kStrayOuter);
    // Taking off j S f V turns the voltage by a quarter, so its imaginary part is added to the
    // real current and its real part is taken off the imaginary one. On range 3 the real part is
    // 0.3 * 0.0501 - 0.1 * 0.001 = 0.01493, plus a stray share of only 2.7e-9. The tolerance
    // scales with the range factor, because the small ranges give far smaller currents.
    EXPECT_NEAR(r.Real, 0.3 * c.re - 0.1 * kim + sf * 0.002, 1e-6 * std::fabs(c.re));
    EXPECT_NEAR(r.Imaginary, 0.3 * kim + 0.1 * c.re - sf * 0.01, 1e-6 * std::fabs(c.re));
    (void)f;
  }
  // No current read: what is left is the stray current's negative.
  const ComplexType r = CalCurrent(platform::ui(), MakeComplex(0, 0), MakeComplex(2, 3), 1000.0f, 3, t, kStrayOuter);
  const float sf = static_cast<float>(kStrayOuter * 1000.0f);
  EXPECT_FLOAT_EQ(r.Real, sf * 3);
  EXPECT_FLOAT_EQ(r.Imaginary, -sf * 2);
  // The inner channels' larger admittance takes a larger share.
  const ComplexType inner = CalCurrent(platform::ui(), MakeComplex(0, 0), MakeComplex(2, 3), 1000.0f, 3, t, kStrayInner);
  // The reading is zero in both calls, so the results stand in the ratio of the two admittances
  // alone, about 1.239.
  EXPECT_NEAR(inner.Real / r.Real, 1.66 / 1.34, 1e-5);
}

TEST_F(Corrections, ABadCurrentRangeIsBoxedAndCountsNoCurrent) {
  const FraMainChannelCal t = Table();
  // Valid ranges run from 1 to 6; 0 and 7 are the nearest values outside, and -1 covers a negative
  // one.
  for (int16_t range : {0, 7, -1}) {
    SCOPED_TRACE(range);
    ui.ExpectMsg("CalCurrent : Bad current range");
    const ComplexType r = CalCurrent(platform::ui(), MakeComplex(5, 5), MakeComplex(2, 3), 1000.0f, range, t, kStrayOuter);
    const float sf = static_cast<float>(kStrayOuter * 1000.0f);
    // The reading (5, 5) leaves no trace: what remains is the stray term alone, the same as for a
    // zero reading. The call still returns after its box.
    EXPECT_FLOAT_EQ(r.Real, sf * 3);
    EXPECT_FLOAT_EQ(r.Imaginary, -sf * 2);
    ui.ExpectMsg("ConvertAcAmpsToVolts : Bad current range");
    // An amplitude of 0 is the fallback here, so a bad range asks for no drive at all.
    EXPECT_EQ(ConvertAcAmpsToVolts(platform::ui(), 0.01f, range, t), 0.0f);
    ui.VerifyAllShown();
  }
}

TEST_F(Corrections, AcCurrentIntoGeneratorAmplitude) {
  const FraMainChannelCal t = Table();
  // The amplitude is amps / gain * 0.102: 0.01 / 0.0974 * 0.102 = 0.010472279.
  EXPECT_FLOAT_EQ(ConvertAcAmpsToVolts(platform::ui(), 0.01f, 3, t), 0.010472279f);
  EXPECT_FLOAT_EQ(ConvertAcAmpsToVolts(platform::ui(), 0.5f, 1, t), static_cast<float>(0.5 / static_cast<double>(0.98f) * 0.102));
  EXPECT_EQ(ConvertAcAmpsToVolts(platform::ui(), 0.0f, 6, t), 0.0f);
}

TEST_F(Corrections, ValuesThatMustNeverBeSentOrRecordedAreErrors) {
  FraMainChannelCal zeroGain = Table();
  // The gain is the divisor, so zero must raise error 11 and not yield an infinite amplitude.
  zeroGain.Gstat_50ma = 0;
  try {
    ConvertAcAmpsToVolts(platform::ui(), 0.01f, 3, zeroGain);
    FAIL() << "a zero gain gave an amplitude";
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.Number(), 11);
  }
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FraMainChannelCal tiny = Table();
  // 100 / 1e-38 * 0.102 is about 1.02e39, beyond the largest float of about 3.4e38.
  tiny.Gstat_5a = 1e-38f;  // the amplitude overflows a 32-bit float
  EXPECT_THROW(ConvertAcAmpsToVolts(platform::ui(), 100.0f, 1, tiny), platform::AppError);
  EXPECT_THROW(ConvertAcAmpsToVolts(platform::ui(), nan, 1, Table()), platform::AppError);

  FraMainChannelCal badFactor = Table();
  badFactor.V_const_x1_re = nan;
  EXPECT_THROW(CalVoltage(MakeComplex(1, 0), 10.0f, badFactor), platform::AppError);
  EXPECT_THROW(CalVoltage(MakeComplex(inf, 0), 10.0f, Table()), platform::AppError);
  // Both inputs are finite here and only their product, 3e39, is out of range, so checking the
  // inputs alone would not catch it.
  EXPECT_THROW(CalVoltage(MakeComplex(3e38f, 0), 10.0f, [] {
                 FraMainChannelCal big = Table();
                 big.V_const_x1_re = 10;
                 return big;
               }()),
               platform::AppError);
  // The current itself is good; the NaN comes in through the voltage of the stray term.
  EXPECT_THROW(CalCurrent(platform::ui(), MakeComplex(1, 0), MakeComplex(nan, 0), 10.0f, 2, Table(), kStrayOuter),
               platform::AppError);
  EXPECT_THROW(CalCurrent(platform::ui(), MakeComplex(3e38f, 3e38f), MakeComplex(0, 0), 10.0f, 1, Table(), kStrayOuter),
               platform::AppError);
}

TEST_F(Corrections, TheProgramsCopyOfTheUnitsTables) {
  // The tables are shared by the whole program, so they are emptied here and again at the end to
  // keep other tests independent of this one.
  ClearCalData();
  // The first index is the unit and the second the channel. Only channels 5 and 0 and auxiliary
  // channel 15 of unit 2 are filled; the rest stay empty for the checks further down.
  CalDataMainChannel()[2][5] = MakeDefaultCalDataMainChannel();
  CalDataMainChannel()[2][0] = MakeDefaultCalDataMainChannel();
  CalDataAuxVChannel()[2][15] = MakeDefaultCalDataAuxVChannel(platform::clock());
  const FraMainChannelCal defaults = FraMainChannelTable(MakeDefaultCalDataMainChannel());
  EXPECT_FLOAT_EQ(defaults.V_const_x1_re, 0.204f);
  EXPECT_FLOAT_EQ(defaults.I_const_50ma_x1_re, 0.1802f);
  EXPECT_FLOAT_EQ(defaults.Gstat_50ma, 0.0974f);

  const FraCalTables program{CalDataMainChannel(), CalDataAuxVChannel()};
  const ComplexType v = MakeComplex(0.5f, -0.2f);
  const ComplexType byIndex = CalVoltage(v, 1000.0f, program, 2, 5);
  const ComplexType byTable = CalVoltage(v, 1000.0f, defaults);
  // Both calls work from the same default values, so the results must match exactly.
  EXPECT_EQ(byIndex.Real, byTable.Real);
  EXPECT_EQ(byIndex.Imaginary, byTable.Imaginary);
  EXPECT_FLOAT_EQ(CalAuxVoltage(v, 0.0f, program, 2, 15).Real, 0.5f * 0.204f);
  // 0.01 A on 50 mA with the default gain 0.0974.
  EXPECT_FLOAT_EQ(ConvertAcAmpsToVolts(platform::ui(), 0.01f, 3, program, 2, 5), 0.010472279f);

  // The channel's own stray admittance: channel 5 (inner) against 0 (outer).
  const ComplexType inner = CalCurrent(platform::ui(), MakeComplex(0, 0), MakeComplex(1, 0), 1000.0f, 3, program, 2, 5);
  const ComplexType outer = CalCurrent(platform::ui(), MakeComplex(0, 0), MakeComplex(1, 0), 1000.0f, 3, program, 2, 0);
  // With no current read and a voltage of (1, 0), the imaginary part is the negative of admittance
  // times frequency: 1.66e-7 for channel 5 and 1.34e-7 for channel 0.
  EXPECT_FLOAT_EQ(inner.Imaginary, -static_cast<float>(kStrayInner * 1000.0f));
  EXPECT_FLOAT_EQ(outer.Imaginary, -static_cast<float>(kStrayOuter * 1000.0f));

  // A unit whose tables were never filled has no gain: an error, never an
  // endless amplitude.
  try {
    ConvertAcAmpsToVolts(platform::ui(), 0.01f, 3, program, 4, 1);
    FAIL() << "an empty table gave an amplitude";
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.Number(), 11);
  }
  // Places outside the tables.
  struct Place {
    int16_t unit, channel;
  };
  // Each place has one index outside the tables: unit 12 or -1, channel 8 or -1.
  for (Place p : {Place{12, 0}, Place{-1, 0}, Place{0, 8}, Place{0, -1}}) {
    SCOPED_TRACE(std::to_string(p.unit) + "," + std::to_string(p.channel));
    try {
      CalVoltage(v, 10.0f, program, p.unit, p.channel);
      FAIL();
    } catch (const platform::AppError& e) {
      // Error 9 tells a bad place from an empty table, which gives error 11.
      EXPECT_EQ(e.Number(), 9);
    }
    EXPECT_THROW(CalCurrent(platform::ui(), v, v, 10.0f, 3, program, p.unit, p.channel), platform::AppError);
    EXPECT_THROW(ConvertAcAmpsToVolts(platform::ui(), 0.01f, 3, program, p.unit, p.channel), platform::AppError);
  }
  // Auxiliary channels go up to 15, and 16 is the first one refused. This place was never filled,
  // but the voltage correction divides by nothing, so an empty table is no error here.
  EXPECT_NO_THROW(CalAuxVoltage(v, 10.0f, program, 0, 15));
  EXPECT_THROW(CalAuxVoltage(v, 10.0f, program, 0, 16), platform::AppError);
  ClearCalData();
}
