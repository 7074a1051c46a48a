/*
 * Checks the reader of recorded run files: a test builds a file word by word, opens it and
 * compares the results with hand-worked values or with a second way of reading. Results come back
 * singly through GetResult or in batches through DecodeNextResults. Units and channels count from
 * 0 in the builder and summary arrays but from 1 in decoded results. The scripted user interface
 * must be in place before a reader opens its file, because refusals and damage warnings appear
 * during those calls. The data file hooks and the list of runs are shared by the whole process, so
 * tests that change them clear them again.
 */
#include <cmath>
#include <ctime>
#include <functional>

#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "session/SessionRuns.h"
#include "session/SessionBoosters.h"
#include "shared/RunningExperiments.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "support/FakeClock.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "platform/MsgBoxTypes.h"

using dftest::DatBuilder;
using dftest::ReadAll;
using platform::MsgResult;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

// Fixed options for every test, whatever the program's defaults are.
datafiles::DataFileOptions Defaults() {
  // A field not set below keeps the program's value, so a new option that changes decoded values
  // has to be pinned here too.
  datafiles::DataFileOptions o = datafiles::ProgramDataFileOptions();
  o.Cache = true;
  o.CorruptWarning = true;
  o.UseOldMOC = false;
  o.AverageFilter = false;
  o.ResMem = false;
  return o;
}

// Opens in its constructor and keeps the outcome in ok instead of failing, so the refusal tests
// can use it as well. The options passed in replace those the reader was built with before
// OpenFile runs.
struct Opened {
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  bool ok = false;
  Opened(const std::string& path, datafiles::DataFileOptions o = Defaults()) {
    r.Options = o;
    r.Filename = path;
    ok = r.OpenFile();
  }
};

// Whole seconds since the start of the experiment. DateTime counts days, and 1/86400 has no exact
// binary form, so the rounding is what lets tests compare with EXPECT_EQ. The part below a second
// is held in FractionOfSecond: a reading at 5.5 s gives 5 here, not 6.
double Seconds(const DataReaderClass& r, const ResultClass& o) {
  return std::round((o.DateTime - r.ExperimentStartDate) * 86400.0);
}

// One word stream and the values expected of one of its results. A result above 1 makes the reader
// decode through the earlier readings first. Unit and channel are given as decoded, one above the
// builder's index: Chan(1, 7) is expected as unit 2, channel 8.
struct StreamCase {
  const char* name;
  std::function<void(DatBuilder&)> build;
  int result;
  int unit, channel, step, stepRepeat, scheduleRepeat;
  float rate;
  double seconds;
  float fraction;
  float voltage, current;
  float charge;  // NaN: not checked
  // Text expected after the error prefix of the warning; null means that no message is queued for
  // the case.
  const char* damage = nullptr;
  // Changes the summary before Finish puts it into the file.
  std::function<void(SummaryArrayType&)> summary = nullptr;
  std::function<void(datafiles::DataFileOptions&)> options = nullptr;
};

// NaN is unequal even to itself, so the loop must look for it with isnan. Only voltage and charge
// are skipped this way; current is compared in every case and needs a real value.
const float kAny = NAN;

}  // namespace

// The decoding of worked word streams: values, times, repeats, damage.
TEST(DataReader, WorkedWordStreams) {
  LoadBoosterList();  // the program loads the booster table at start-up
  // A data word is a signed fraction of 32768, scaled by a power of two. In worked-example 0x4000
  // is 0.5 and exponent 1 makes it 1.0 V; 0x2000 is 0.25 and 0xFE, read as -2, makes it 0.0625 A.
  // At 50 readings a second the first stands at 0.02 s, so its charge is 0.0625 x 0.02 = 0.00125.
  // In pause-and-resume the stamps 100 and 160 add 60 s, which puts the second reading at 1 + 60 +
  // 1 = 62 s.
  const StreamCase cases[] = {
      {"worked-example",
       [](DatBuilder& b) { b.H(0xFF, 0).H(0xFE, 2).H(0x15, 4).H(0x10, 1).H(0x11, 0xFE).W(0x4000).W(0x2000); },
       1, 1, 3, 0, 1, 1, 50, 0, 0.02f, 1.0f, 0.0625f, 0.00125f},
      {"clock-rounds-up-to-next-second",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).Stamp(8, 11.99997f).Reading(0x4000, 0); },
       1, 1, 1, 0, 1, 1, 1, 13, 0, 0.5f, 0, kAny},
      {"clock-quarter-second",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).Stamp(8, 11.25f).Reading(0x4000, 0); },
       1, 1, 1, 0, 1, 1, 1, 12, 0.25f, 0.5f, 0, kAny},
      {"pause-and-resume",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).Reading(1, 0).Stamp(2, 100).Stamp(3, 160).Reading(2, 0); },
       2, 1, 1, 0, 1, 1, 1, 62, 0, 2 / 32768.0f, 0, kAny},
      {"step-start-stamp-never-moves-clock-back",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).Reading(1, 0).Reading(1, 0).Stamp(8, 1.0f).Reading(1, 0); },
       3, 1, 1, 0, 1, 1, 1, 3, 0, kAny, 0, kAny},
      {"step-end-stamp",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).Reading(1, 0).Stamp(9, 1.5f).Reading(1, 0); },
       2, 1, 1, 0, 1, 1, 1, 2, 0.5f, kAny, 0, kAny},
      {"negative-step-end-stamp",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).Reading(1, 0).Stamp(9, -3.0f).Reading(1, 0); },
       2, 1, 1, 0, 1, 1, 1, 1, 0, kAny, 0, kAny},
      {"measure-on-change",
       [](DatBuilder& b) { b.Chan(1, 7).H(0x23, 4).Stamp(7, 5.5f).Reading(0x4000, 0x4000); },
       1, 2, 8, 4, 1, 1, 0, 5, 0.5f, 0.5f, 0.5f, 2.75f},
      {"measure-on-change-old-order",
       [](DatBuilder& b) { b.Chan(1, 7).H(0x23, 4).Stamp(7, 5.5f, true).Reading(0x4000, 0x4000); },
       1, 2, 8, 4, 1, 1, 0, 5, 0.5f, 0.5f, 0.5f, kAny, nullptr, nullptr,
       [](datafiles::DataFileOptions& o) { o.UseOldMOC = true; }},
      {"repeat-numbers",
       [](DatBuilder& b) { b.Chan(0, 1).H(0x15, 2).H(0x24, 0).H(0x25, 5).H(0x21, 1).H(0x22, 0x2C).H(0x23, 7).Reading(1, 0); },
       1, 1, 2, 7, 300, 5, 1, 1, 0, kAny, 0, kAny},
      {"double-escape",
       [](DatBuilder& b) { b.W(0x8000).W(0x8000).W(0xFE03).H(0x15, 2).Reading(0x4000, 0); },
       1, 1, 4, 0, 1, 1, 1, 1, 0, 0.5f, 0, kAny, "Double 8000 code"},
      {"data-before-rate",
       [](DatBuilder& b) { b.Chan(0, 0).Reading(0x4000, 0x4000).H(0x15, 2).Reading(0x2000, 0); },
       1, 1, 1, 0, 1, 1, 1, 1, 0, 0.25f, 0, kAny, "Data found before rate code header"},
      {"escape-where-current-is-due",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).W(0x4000).H(0x30, 0).Reading(0x2000, 0x2000); },
       1, 1, 1, 0, 1, 1, 1, 2, 0, 0.25f, 0.25f, 0.5f, "8000 current"},
      {"bad-current-exponent-keeps-previous",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).H(0x11, 2).H(0x11, 5).H(0x99, 1).Reading(0, 0x4000); },
       1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 2.0f, 2.0f},
      {"booster-scaling",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).H(0x1B, 2).Reading(0x4000, 0x4000); },
       1, 1, 1, 0, 1, 1, 1, 1, 0, 5.0f, 0.5f * 9722.5f, kAny, nullptr,
       [](SummaryArrayType& s) { s.PowerBoosterCode[0][0] = 2.0f; }},
      {"average-filter-halves-first-charge",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 2).Reading(0, 0x4000).Reading(0, 0x4000); },
       2, 1, 1, 0, 1, 1, 1, 2, 0, 0, 0.5f, 0.75f, nullptr, nullptr,
       [](datafiles::DataFileOptions& o) { o.AverageFilter = true; }},
      {"rate-1000-fraction",
       [](DatBuilder& b) { b.Chan(0, 0).H(0x15, 7).Reading(1, 0).Reading(1, 0).Reading(1, 0); },
       3, 1, 1, 0, 1, 1, 1000, 0, 0.003f, kAny, 0, kAny},
  };
  // Damage loses a reading but not always its time. Data before the rate header leaves the clock
  // alone, so the next reading is result 1 at 1 s. A header where the current is due comes after
  // the clock has moved, so result 1 stands at 2 s and its charge covers both seconds: 0.25 x 2 =
  // 0.5. A current exponent of 5 after a 2 changes nothing and no message is expected: 0.5 x 4
  // still gives 2.0 A.
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    DatBuilder b;
    c.build(b);
    b.End();
    // The summary promises one reading whatever the stream holds. That count does not limit
    // decoding: rate-1000-fraction takes result 3 from such a file.
    SummaryArrayType s = dftest::Summary({{0, 0, 1}});
    if (c.summary) c.summary(s);
    std::string path = d.Write("run.dat", b.Finish(s));
    ScriptedUi ui;
    if (c.damage) ui.ExpectMsg(std::string("Error : ") + c.damage);
    ScopedUi su(&ui);
    datafiles::DataFileOptions o = Defaults();
    if (c.options) c.options(o);
    Opened f(path, o);
    ASSERT_TRUE(f.ok);
    ResultClass r;
    // The last argument false reads through the cache; true leaves the cache out.
    ASSERT_TRUE(f.r.GetResult(r, c.result, false));
    EXPECT_EQ(r.Unit, c.unit);
    EXPECT_EQ(r.Channel, c.channel);
    // Step repeats arrive as a high and a low byte, codes 0x21 and 0x22: 1 x 256 + 0x2C = 300.
    EXPECT_EQ(r.Step, c.step);
    EXPECT_EQ(r.StepRepeat, c.stepRepeat);
    EXPECT_EQ(r.ScheduleRepeat, c.scheduleRepeat);
    EXPECT_FLOAT_EQ(r.Rate, c.rate);
    EXPECT_EQ(Seconds(f.r, r), c.seconds);
    // Stamp 11.99997 plus one second gives 12.99997, which must come out as 13 s with fraction 0,
    // not as 12 s with a fraction of nearly 1.
    EXPECT_NEAR(r.FractionOfSecond, c.fraction, 1e-6);
    if (!std::isnan(c.voltage)) {
      EXPECT_FLOAT_EQ(r.Voltage, c.voltage);
    }
    EXPECT_FLOAT_EQ(r.Current, c.current);
    // With the average filter the expected charge uses the mean of the currents around each
    // interval: two readings of 0.5 A, a second apart, give (0 + 0.5) / 2 + (0.5 + 0.5) / 2 = 0.75
    // instead of 1.0.
    if (!std::isnan(c.charge)) {
      EXPECT_NEAR(r.Charge, c.charge, 1e-6);
    }
  }
}

TEST(DataReader, AuxiliaryVoltagesAndTemperature) {
  TempDir d;
  DatBuilder b;
  // Main channel 1 of unit 1 has auxiliary voltage channels 3 and 6 and a
  // thermocouple; the first reading carries an exponent for channel 3.
  b.Chan(0, 0).H(0x15, 2).W(0x4000).W(0x4000).H(0x42, 3).W(0x4000).W(0x2000).W(160);
  b.W(0x4000).W(0x4000).W(0x2000).H(0x30, 0).H(0x30, 0);  // second aux absent, no temperature
  b.End();
  SummaryArrayType s = dftest::Summary({{0, 0, 2}});
  // The row is the unit and the column the auxiliary channel, both from 0, while the entry is the
  // main channel counted from 1. Columns 2 and 5 therefore tie auxiliary channels 3 and 6 to main
  // channel 1. AuxTMap differs: its column is the main channel itself.
  s.AuxVMap[0][2] = 1;
  s.AuxVMap[0][5] = 1;
  s.AuxVMap[1][0] = 1;  // another unit's link never counts
  s.AuxTMap[0][0] = 3;
  ScriptedUi ui;
  ScopedUi su(&ui);
  Opened f(d.Write("aux.dat", b.Finish(s)));
  ASSERT_TRUE(f.ok);
  // These calls take unit and channel from 0, unlike GetResultCount, but the position asked for
  // and the channel returned count from 1. A return of 0 means there is no such link.
  EXPECT_EQ(f.r.GetAuxVCountForChannel(0, 0), 2);
  EXPECT_EQ(f.r.GetNthAuxVForChannel(0, 0, 1), 3);
  EXPECT_EQ(f.r.GetNthAuxVForChannel(0, 0, 2), 6);
  EXPECT_EQ(f.r.GetNthAuxVForChannel(0, 0, 3), 0);
  ResultClass r;
  ASSERT_TRUE(f.r.GetResult(r, 1, true));
  EXPECT_TRUE(r.AuxVoltage1Found);
  // 0x4000 is 0.5 and exponent 3 multiplies it by 8. The second auxiliary channel got no exponent,
  // so its 0x2000 stays 0.25, and the temperature word counts sixteenths: 160 / 16 = 10.
  EXPECT_FLOAT_EQ(r.AuxVoltage1, 4.0f);
  EXPECT_TRUE(r.AuxVoltage2Found);
  EXPECT_FLOAT_EQ(r.AuxVoltage2, 0.25f);
  EXPECT_TRUE(r.AuxTemperatureFound);
  EXPECT_FLOAT_EQ(r.AuxTemperature, 10.0f);
  ASSERT_TRUE(f.r.GetResult(r, 2, true));
  EXPECT_TRUE(r.AuxVoltage1Found);
  // The same ResultClass is used for both calls, so the second must clear flags that the first one
  // set.
  EXPECT_FALSE(r.AuxVoltage2Found);
  EXPECT_FALSE(r.AuxTemperatureFound);
  // The exponent from the first reading still holds, though the second carries none: 0.25 x 8 =
  // 2.0.
  EXPECT_FLOAT_EQ(r.AuxVoltage1, 2.0f);
  EXPECT_FALSE(f.r.GetResult(r, 3, true));
}

namespace {

// A run of n results over three channels, with steps and a pause.
std::string LongRun(int n, SummaryArrayType* sumOut = nullptr) {
  DatBuilder b;
  int counts[3] = {0, 0, 0};
  // Every channel gets its rate before its first reading, because data ahead of a rate header is
  // dropped as damage and the counts below would no longer fit.
  b.Chan(0, 0).H(0x15, 4).H(0x23, 1).Chan(0, 1).H(0x15, 3).H(0x23, 1).Chan(2, 5).H(0x15, 6).H(0x23, 1);
  for (int k = 0; k < n; ++k) {
    int ch = k % 3;
    // The second channel needs only a channel header, since the turn before it left unit 0
    // selected. The third is in another unit and needs both headers. This relies on the order of
    // the turns.
    if (ch == 0) b.Chan(0, 0);
    else if (ch == 1) b.H(0xFE, 1);
    else b.Chan(2, 5);
    // A step header applies to the channel whose turn it is: k = 97 puts the second channel in
    // step 2, and k = 4850 comes round to step 1 again.
    if (k % 97 == 0) b.H(0x23, (k / 97) % 50 + 1);
    // Neighbouring readings differ in voltage and in the sign of the current, so a result served
    // one place off shows up in a comparison.
    b.Reading(1000 + k % 5000, (k % 2 ? 1 : -1) * (100 + k % 300), true);
    ++counts[ch];
  }
  b.End();
  // The counts must equal the readings written, since GetResultCount can answer from the summary
  // before anything is decoded.
  SummaryArrayType s = dftest::Summary({{0, 0, counts[0]}, {0, 1, counts[1]}, {2, 5, counts[2]}});
  if (sumOut) *sumOut = s;
  return b.Finish(s);
}

// Equal bytes settle it at once. Otherwise only the fields named here decide, which leaves out the
// repeat numbers and the auxiliary inputs; a test that cares about those must compare them itself.
bool Same(const DecodedResultType& a, const DecodedResultType& b) {
  return std::memcmp(&a, &b, sizeof a) == 0 ||
         (a.Unit == b.Unit && a.Channel == b.Channel && a.Step == b.Step && a.DateTime == b.DateTime &&
          a.FractionOfSecond == b.FractionOfSecond && a.Voltage == b.Voltage && a.Current == b.Current &&
          a.Charge == b.Charge && a.Rate == b.Rate);
}

}  // namespace

TEST(DataReader, SequentialRestartAndCachedRandomAccessAgree) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string path = d.Write("long.dat", LongRun(3000));
  Opened seq(path);
  ASSERT_TRUE(seq.ok);
  EXPECT_EQ(seq.r.GetResultCount(-1, -1), 3000);
  // Unit and channel count from 1 here and -1 stands for all of them. 3000 readings in turns of
  // three give each channel 1000. A unit that does not exist counts 0.
  EXPECT_EQ(seq.r.GetResultCount(1, 2), 1000);
  EXPECT_EQ(seq.r.GetResultCount(3, 6), 1000);
  EXPECT_EQ(seq.r.GetResultCount(13, -1), 0);
  std::vector<DecodedResultType> all = ReadAll(seq.r, true);
  ASSERT_EQ(all.size(), 3000u);
  EXPECT_EQ(seq.r.ResultsDecoded(), 3000);

  // The same result twice without cache: a restart gives the same values.
  ResultClass o;
  // Both requests go back to the start of the file: the first because the reader stands at its
  // end, the second because result 1500 has just been passed.
  ASSERT_TRUE(seq.r.GetResult(o, 1500, true));
  ASSERT_TRUE(seq.r.GetResult(o, 1500, true));
  EXPECT_TRUE(Same(DecodedResultType::From(o), all[1499]));

  // Cached: result 2500 first, then 1 to 2499 from the cache.
  Opened cached(path);
  // Decoding up to 2500 stores each result passed on the way, so this single call fills the cache
  // for the loop below.
  ASSERT_TRUE(cached.r.GetResult(o, 2500, false));
  EXPECT_TRUE(Same(DecodedResultType::From(o), all[2499]));
  EXPECT_EQ(cached.r.HighestCachedResult(), 2500);
  for (int k = 1; k < 2500; ++k) {
    ASSERT_TRUE(cached.r.GetResult(o, k, false));
    ASSERT_TRUE(Same(DecodedResultType::From(o), all[k - 1])) << k;
  }
  EXPECT_EQ(cached.r.ResultsDecoded(), 2500);  // no restart was needed
  EXPECT_EQ(cached.r.GetResultCount(-1, -1), 3000);  // position kept
  ASSERT_TRUE(cached.r.GetResult(o, 2501, false));
  EXPECT_TRUE(Same(DecodedResultType::From(o), all[2500]));
  EXPECT_EQ(cached.r.CloseFile(), 0);
  EXPECT_EQ(cached.r.HighestCachedResult(), 0);
}

TEST(DataReader, CacheGrowsGeometrically) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  Opened f(d.Write("long.dat", LongRun(60000)));
  ResultClass o;
  size_t capacity = 0;
  int grows = 0;
  for (int k = 1; k <= 60000; ++k) {
    ASSERT_TRUE(f.r.GetResult(o, k, false));
    // The capacity is compared with 0 at first, so the first allocation counts as a growth. With
    // doubling, four allocations reach 60000 results only if the first holds about 7500.
    if (f.r.CacheCapacity() != capacity) {
      capacity = f.r.CacheCapacity();
      ++grows;
    }
  }
  EXPECT_LE(capacity, 2u * 60001u);
  EXPECT_LE(grows, 4);
}

TEST(DataReader, ChargeAndTimeKeepAdvancingInLongFastRuns) {
  // 10000 readings a second at 1 A for long enough that a single-precision
  // sum would stall: charge and time must keep growing by each step.
  TempDir d;
  DatBuilder b;
  // The stamp sets the clock to 2000 s before the first reading. With 0x0400, which is 1024 /
  // 32768 = 1/32 A, the first result already carries 2000 / 32 = 62.5 As.
  b.Chan(0, 0).H(0x15, 8).H(0x23, 1).Stamp(8, 2000.0f);
  const int n = 2000;
  for (int k = 0; k < n; ++k) b.Reading(0x4000, 0x0400).H(0x30, 0);
  b.End();
  ScriptedUi ui;
  ScopedUi su(&ui);
  Opened f(d.Write("fast.dat", b.Finish(dftest::Summary({{0, 0, n}}))));
  ResultClass o;
  ASSERT_TRUE(f.r.GetResult(o, 1, true));
  // DateTime moves in whole seconds, so the fraction has to be added to see steps of 0.0001 s.
  const double t1 = (o.DateTime - f.r.ExperimentStartDate) * 86400 + o.FractionOfSecond;
  const float q1 = o.Charge;
  ASSERT_TRUE(f.r.GetResult(o, n, true));
  const double tn = (o.DateTime - f.r.ExperimentStartDate) * 86400 + o.FractionOfSecond;
  EXPECT_NEAR(tn - t1, (n - 1) * 0.0001, 0.002);
  // Charge rises by 1/32 A x 0.1999 s over the run; each step alone is
  // below the resolution of a single-precision sum near 62.5 As.
  EXPECT_NEAR(static_cast<double>(o.Charge) - q1, (n - 1) * 0.0001 / 32, 2e-5);
}

TEST(DataReader, FaultsEndTheCallAndDecodingGoesOnBehindThem) {
  TempDir d;
  DatBuilder b;
  b.Chan(0, 0).H(0x15, 2).Reading(1, 0);
  b.H(0xFF, 12).Reading(2, 0);   // unit 12 does not exist
  // The choice of unit 12 lasts until another unit header, so an existing unit must be selected
  // before a reading can count again.
  b.Chan(0, 0).Reading(3, 0);
  // 0x9C x 256 + 0x41 = 40001, above 32767, the largest signed 16-bit number.
  b.H(0x21, 0x9C).H(0x22, 0x41).Reading(4, 0);  // step repeat 40001
  b.End();
  ScriptedUi ui;
  ScopedUi su(&ui);
  Opened f(d.Write("f.dat", b.Finish(dftest::Summary({{0, 0, 3}}))));
  ResultClass o;
  ASSERT_TRUE(f.r.GetResult(o, 1, true));
  // A failed call does not use up its number. The faulty reading is passed over, and asking for 2
  // again yields the reading behind it, whose voltage word is 3.
  EXPECT_FALSE(f.r.GetResult(o, 2, true));  // the reading of unit 12
  ASSERT_TRUE(f.r.GetResult(o, 2, true));   // continues behind it
  EXPECT_FLOAT_EQ(o.Voltage, 3 / 32768.0f);
  EXPECT_FALSE(f.r.GetResult(o, 3, true));  // repeat beyond 16 bits
  EXPECT_FALSE(f.r.GetResult(o, 0, true));
}

TEST(DataReader, DamageWarningShownOnceAndOnlyWhenWanted) {
  TempDir d;
  DatBuilder b;
  // Two damaged places: a reading before its rate header, then a doubled escape between results 1
  // and 2. The first ends at byte 116 of file header + 8 of unit and channel codes + 4 of the
  // dropped reading = 128, and the warning names the next byte, counted from 1.
  b.Chan(0, 0).Reading(1, 1).H(0x15, 2).Reading(1, 1).W(0x8000).W(0x8000).W(0xFE00).Reading(1, 1);
  b.End();
  const std::string path = d.Write("c.dat", b.Finish(dftest::Summary({{0, 0, 2}})));
  {
    ScriptedUi ui;
    // One message is queued for two damaged places, since the doubled escape met by the second
    // call must not warn again.
    ui.ExpectMsg("This file contains corrupt data at result 1, byte position ");
    ScopedUi su(&ui);
    Opened f(path);
    ResultClass o;
    EXPECT_TRUE(f.r.GetResult(o, 1, true));
    EXPECT_TRUE(f.r.GetResult(o, 2, true));
    EXPECT_TRUE(ui.shown.at(0).text.find("You may be able to correct it using the Data File Repair Wizard") !=
                std::string::npos);
    // The last damage of the call: the second dropped word, ending at 128.
    EXPECT_NE(ui.shown.at(0).text.find("byte position 129 (h81)"), std::string::npos) << ui.shown.at(0).text;
  }
  {
    ScriptedUi ui;
    ScopedUi su(&ui);
    datafiles::DataFileOptions o = Defaults();
    o.CorruptWarning = false;
    Opened f(path, o);
    ResultClass r;
    // Asking for result 2 directly passes both damaged places in one call; they are still stepped
    // over when the warning is off.
    EXPECT_TRUE(f.r.GetResult(r, 2, true));
  }
}

TEST(DataReader, OpenRefusalsAndDamagedFiles) {
  TempDir d;
  std::string good = LongRun(30);
  // Takes the string by value, so the good bytes stay whole for the next case. It writes four
  // bytes in the machine's own order and does not check that they fit.
  auto put32 = [](std::string b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  struct Case { const char* name; std::string bytes; const char* message; };
  // Eight bytes follow the summary at the end of a file, and the first four hold the summary's
  // offset. The cases cut the file at several lengths or point that offset past the end, below
  // zero or into the leading header.
  const Case cases[] = {
      {"no-trailer", good.substr(0, good.size() - 4), "The data file is incomplete and cannot be opened"},
      {"running", good.substr(0, 400), "The data file is incomplete and cannot be opened"},
      {"header-only", good.substr(0, 116), "The data file is incomplete and cannot be opened"},
      {"id-only", good.substr(0, 40), "The data file is incomplete and cannot be opened"},
      {"offset-huge", put32(good, good.size() - 8, 0x7FFFFFFF), "The data file is incomplete and cannot be opened"},
      {"offset-negative", put32(good, good.size() - 8, -1000), "The data file is incomplete and cannot be opened"},
      {"offset-in-header", put32(good, good.size() - 8, 20), "The data file is incomplete and cannot be opened"},
      {"not-data", "Galvora_Project" + std::string(200, ' '), "This is not a valid Galvora data file"},
      {"empty", "", "This is not a valid Galvora data file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUi ui;
    ui.ExpectMsg(c.message);
    ScopedUi su(&ui);
    Opened f(d.Write(c.name, c.bytes));
    EXPECT_FALSE(f.ok);
    EXPECT_FALSE(f.r.IsOpen());
    // -1 means that no count can be given, which differs from the 0 for a unit that does not
    // exist. The damaged count further down gives -1 too, although its file opens.
    EXPECT_EQ(f.r.GetResultCount(-1, -1), -1);
  }
  {
    ScriptedUi ui;
    ui.ExpectMsg("Error opening data file : No data filename specified");
    ScopedUi su(&ui);
    Opened f("");
    EXPECT_FALSE(f.ok);
  }
  {
    // A refusal leaves the reader holding no file, not the one before.
    ScriptedUi ui;
    ui.ExpectMsg("This is not a valid Galvora data file");
    ScopedUi su(&ui);
    Opened f(d.Write("good.dat", good));
    ASSERT_TRUE(f.ok);
    f.r.Filename = d.Write("other", "Galvora_Project" + std::string(200, ' '));
    EXPECT_FALSE(f.r.OpenFile());
    EXPECT_FALSE(f.r.IsOpen());
    ResultClass o;
    EXPECT_FALSE(f.r.GetResult(o, 1, true));
  }
  {
    // A damaged step-list count in an otherwise whole file: opens, but the
    // count is refused, never followed.
    ScriptedUi ui;
    ScopedUi su(&ui);
    Opened f(d.Write("badcount", put32(good, good.size() - 4184 + 1176, 0x7FFFFFFF)));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.r.GetResultCount(-1, -1), -1);
  }
}

TEST(DataReader, FileHeldByARunningExperimentAsksBeforeStoppingEveryRun) {
  TempDir d;
  const std::string path = d.Write("held.dat", LongRun(10));
  auto& hooks = datafiles::dataFileHooks();
  int shutdowns = 0;
  hooks.IsFileOpenForRun = [&](const std::string& p) { return p == path; };
  hooks.ShutDownDataCollection = [&] { ++shutdowns; };
  // Either answer leaves the file unopened in this call. Only Yes runs the shutdown hook, so the
  // count is 1 after both turns.
  for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
    ScriptedUi ui;
    ui.ExpectMsg("Would you like to shut down data collection and free up the file?", answer);
    ScopedUi su(&ui);
    Opened f(path);
    EXPECT_FALSE(f.ok);
    const std::string& text = ui.shown.at(0).text;
    EXPECT_LT(text.find("stops every experiment that is running"), text.find("Would you like"));
    EXPECT_EQ(ui.shown.at(0).buttons, platform::MsgButtons::YesNo);
  }
  EXPECT_EQ(shutdowns, 1);
  // The hooks outlive this test while their lambdas refer to its local variables, so they must be
  // emptied before it returns.
  hooks = {};
}

TEST(DataReader, SummaryCopyAndProperties) {
  TempDir d;
  SummaryArrayType s;
  std::string bytes = LongRun(12, &s);
  ScriptedUi ui;
  ScopedUi su(&ui);
  Opened f(d.Write("p.dat", bytes));
  ASSERT_TRUE(f.ok);
  const int32_t S = f.r.SummaryOffset();
  EXPECT_EQ(f.r.SummaryArrayLength(), static_cast<int32_t>(bytes.size()) - S - 8);
  // Index 1 is the summary's first byte. Index 0 is accepted and reaches the byte just before it,
  // while one past the length throws.
  f.r.SummaryArrayIndex = 0;
  EXPECT_EQ(f.r.SummaryArrayByte(), static_cast<uint8_t>(bytes[S - 1]));
  f.r.SummaryArrayIndex = 1;
  EXPECT_EQ(f.r.SummaryArrayByte(), static_cast<uint8_t>(bytes[S]));
  f.r.SummaryArrayIndex = f.r.SummaryArrayLength() + 1;
  EXPECT_THROW(f.r.SummaryArrayByte(), std::out_of_range);
  EXPECT_EQ(f.r.version.substr(0, 2), "12");
  EXPECT_EQ(f.r.ExperimentName().substr(0, 4), "Exp0");
  // 25569 is the day number of 1 January 1970 on this date scale, and the tolerance of a day
  // leaves room for the local time zone.
  EXPECT_NEAR(f.r.ExperimentStartDate, 25569.0 + dftest::kStart / 86400.0, 1.0);
  // 11 and 15 are the last valid indexes, for 12 units of 16 channels; channel index 16 throws.
  f.r.UnitIndex = 11;
  f.r.ChannelIndex = 15;
  f.r.SetBatteryWeight(7);
  EXPECT_EQ(f.r.BatteryWeight(), 7);
  f.r.ChannelIndex = 16;
  EXPECT_THROW(f.r.BatteryWeight(), std::out_of_range);
}

TEST(DataReader, ShouldRefreshDisplayAcrossMidnight) {
  testsupport::FakeClock clock;
  testsupport::ScopedClock sc(&clock);
  // 0.3 s after local midnight.
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  // -1 lets mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  clock.SetWall(std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(300));
  float last = 86399.9f;
  // From 86399.9 to 0.3 is 0.4 s across midnight, though plain subtraction gives -86399.6. A true
  // answer moves last to the present time; a false one leaves it, so the later waits of 0.1 and
  // 0.15 s add up to 0.25 and pass the 0.2 s limit.
  EXPECT_TRUE(DataReaderClass::ShouldRefreshDisplay(clock, last, 0.2f));
  EXPECT_NEAR(last, 0.3f, 1e-3);
  clock.Advance(100);
  EXPECT_FALSE(DataReaderClass::ShouldRefreshDisplay(clock, last, 0.2f));
  EXPECT_NEAR(last, 0.3f, 1e-3);
  clock.Advance(150);
  EXPECT_TRUE(DataReaderClass::ShouldRefreshDisplay(clock, last, 0.2f));
  EXPECT_NEAR(last, 0.55f, 1e-3);
}

TEST(ResultRecord, FreshObjectIsZeroAndReadersSetOnlyTheirProperties) {
  ResultClass r;
  EXPECT_EQ(r.Voltage, 0);
  EXPECT_EQ(r.DateTime, 0);
  EXPECT_FALSE(r.AuxTemperatureFound);
  EXPECT_EQ(r.Status, 0);
  DecodedResultType d;
  d.Voltage = 3;
  d.Charge = 7200;
  // Frequency is not among the values CopyTo sets, so it must survive the copy.
  r.Frequency = 5;
  d.CopyTo(r);
  EXPECT_EQ(r.Frequency, 5);
  // Charge is in ampere-seconds: 7200 / 3600 = 2 ampere-hours.
  EXPECT_EQ(r.Charge / 3600, 2);
  d.AuxVoltage3Found = true;
  d.DateTime = 45000.5;
  binio::BinWriter w;
  d.Write(w);
  EXPECT_EQ(w.Size(), 68u);
  // Encode is given no length, so the array must hold the whole 68-byte record. It has to produce
  // the same bytes as Write.
  uint8_t raw[68];
  d.Encode(raw);
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 68), w.Bytes());
}

// Decoding a whole file a batch at a time gives exactly what GetResult gives
// for 1, 2, 3 ...: plain readings, auxiliary inputs, every kind of time
// stamp, damage (one warning box) and the buffer's edges.
TEST(DataReader, BatchDecodingMatchesResultByResult) {
  TempDir d;
  DatBuilder b;
  b.Chan(0, 0).H(0x15, 4).H(0x23, 1).Chan(0, 1).H(0x15, 3).Chan(1, 2).H(0x15, 6);
  b.Chan(0, 3).Reading(5, 5, true);  // before its rate header: damage
  b.Chan(0, 3).H(0x15, 2);
  for (int k = 0; k < 150000; ++k) {
    const int ch = k % 4;
    b.Chan(ch == 2 ? 1 : 0, ch == 2 ? 2 : ch);
    if (k % 997 == 0) b.Stamp(2, 10.0f * k).Stamp(3, 10.0f * k + 60);
    const bool moc = k % 1999 == 5;
    if (moc) b.Stamp(7, 5.0f * k);
    if (k % 2503 == 0) b.Stamp(9, 1.5f);
    if (k % 3001 == 0) b.Stamp(8, 20.0f * k);
    if (k % 211 == 0) b.H(0x23, k % 50 + 1).H(0x10, k % 3).H(0x11, -(k % 4));
    if (k % 40009 == 0) b.W(0x8000);  // doubled escape
    b.W(1000 + k % 7000).W(-(k % 3000));
    // Linked inputs follow the voltage and current, so this line and the next must agree with the
    // AuxVMap and AuxTMap entries below. 0x3000 reads as 0.375 and 400 as 400 / 16 = 25.
    if (ch == 1) b.W(0x3000);  // the auxiliary voltage of channel 2 of unit 1
    if (ch == 3) b.W(400);     // the temperature of channel 4
    b.H(0x30, 0);
    if (moc) b.H(0x15, 5);  // back to a rate after the stamped reading
  }
  b.W(0x4000);  // a voltage without its current: not a result
  SummaryArrayType s = dftest::Summary({{0, 0, 1}});
  s.AuxVMap[0][4] = 2;
  s.AuxTMap[0][3] = 1;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string path = d.Write("mixed.dat", b.Finish(s));
  ui.ExpectMsg("corrupt data at result 1,");
  Opened one(path);
  ASSERT_TRUE(one.ok);
  // Read one result at a time without the cache, this list is the reference for the batches and
  // for the cached pass.
  std::vector<DecodedResultType> expected = ReadAll(one.r, true);
  ASSERT_GT(expected.size(), 140000u);
  // Each size gets a new reader, so clocks and charges start afresh.
  for (int batch : {1, 7, 4096}) {
    ui.ExpectMsg("corrupt data at result 1,");
    Opened f(path);
    ASSERT_TRUE(f.ok);
    std::vector<DecodedResultType> got;
    std::vector<DecodedResultType> buf(batch);
    int32_t n;
    // A batch that is not filled marks the end of the data. With a size of 1 that cannot happen,
    // and a return of 0 ends the loop.
    while ((n = f.r.DecodeNextResults(buf.data(), batch)) > 0) {
      got.insert(got.end(), buf.begin(), buf.begin() + n);
      if (n < batch) break;
    }
    ASSERT_EQ(got.size(), expected.size()) << batch;
    for (size_t k = 0; k < got.size(); ++k) {
      const DecodedResultType& a = got[k];
      const DecodedResultType& e = expected[k];
      ASSERT_TRUE(a.Unit == e.Unit && a.Channel == e.Channel && a.Step == e.Step && a.StepRepeat == e.StepRepeat &&
                  a.ScheduleRepeat == e.ScheduleRepeat && a.DateTime == e.DateTime &&
                  a.FractionOfSecond == e.FractionOfSecond && a.Rate == e.Rate && a.Voltage == e.Voltage &&
                  a.Current == e.Current && a.Charge == e.Charge && a.AuxVoltage1Found == e.AuxVoltage1Found &&
                  a.AuxVoltage1 == e.AuxVoltage1 && a.AuxTemperatureFound == e.AuxTemperatureFound &&
                  a.AuxTemperature == e.AuxTemperature)
          << "batch " << batch << " result " << k + 1;
    }
    EXPECT_EQ(f.r.ResultsDecoded(), static_cast<int32_t>(expected.size()));
  }
  // Read with the cache (every result through the item rules): the same.
  {
    ui.ExpectMsg("corrupt data at result 1,");
    Opened c(path);
    std::vector<DecodedResultType> cached = ReadAll(c.r, false);
    ASSERT_EQ(cached.size(), expected.size());
    for (size_t k = 0; k < cached.size(); ++k)
      ASSERT_TRUE(Same(cached[k], expected[k]) && cached[k].StepRepeat == expected[k].StepRepeat &&
                  cached[k].AuxVoltage1 == expected[k].AuxVoltage1 &&
                  cached[k].AuxTemperature == expected[k].AuxTemperature)
          << k + 1;
  }
  // The same warning, at the same result and byte, whichever way it is read.
  ASSERT_EQ(ui.shown.size(), 5u);
  // The five texts come from the reference, the three batch sizes and the cached pass.
  for (const auto& p : ui.shown) EXPECT_EQ(p.text, ui.shown[0].text);
}

namespace {
// A run that reports whatever data holds as its data file and does nothing when stopped.
struct FakeRun : RunningExperiment {
  std::string data;
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return ""; }
  std::string DataFile() const override { return data; }
};
}  // namespace

// Without the engine's answer, the running experiments tell which file is
// being recorded, whatever way its path is written.
TEST(DataReader, FileOfARunningExperimentIsHeldWithoutTheEnginesAnswer) {
  TempDir d;
  const std::string path = d.Write("held.dat", LongRun(10));
  datafiles::dataFileHooks() = {};
  // The list owns the run from here on. The cast holds because Install hands back the object just
  // given to it, and the reference is good until Remove.
  auto& run = static_cast<FakeRun&>(Runs().Install(3, std::make_unique<FakeRun>()));
  // The extra dot makes the text differ from path while naming the same file, so comparing strings
  // alone would miss it.
  run.data = d.Path() + "/./held.dat";
  {
    ScriptedUi ui;
    ui.ExpectMsg("Would you like to shut down data collection and free up the file?", MsgResult::No);
    ScopedUi su(&ui);
    Opened f(path);
    EXPECT_FALSE(f.ok);
  }
  run.data = d.Path() + "/other.dat";
  {
    ScriptedUi ui;
    ScopedUi su(&ui);
    Opened f(path);
    EXPECT_TRUE(f.ok);
  }
  // Without this the run would stay in the shared list for later tests.
  Runs().Remove(3);
}

// Reading on after closing and opening a file again continues from the
// last result served, whether the results came one by one without the
// cache (read ahead) or through the cache.
TEST(DataReader, DecoderStateAfterReopeningIsWhereTheLastResultLeftIt) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string path = d.Write("long.dat", LongRun(3000));
  for (int k : {1, 100, 299, 300, 2999}) {
    SCOPED_TRACE(k);
    // Reader a works without the cache and b through it; both are taken to the same result k.
    Opened a(path), b(path);
    ResultClass oa, ob;
    for (int n = 1; n <= k; ++n) {
      ASSERT_TRUE(a.r.GetResult(oa, n, true));
      ASSERT_TRUE(b.r.GetResult(ob, n, false));
    }
    // Whatever has been read ahead, the count covers only the results served.
    EXPECT_EQ(a.r.ResultsDecoded(), k);
    a.r.CloseFile();
    b.r.CloseFile();
    ASSERT_TRUE(a.r.OpenFile());
    ASSERT_TRUE(b.r.OpenFile());
    // The next number is the first result of the file opened again, with
    // the channel clocks and charges as they stood.
    ASSERT_TRUE(a.r.GetResult(oa, k + 1, true));
    ASSERT_TRUE(b.r.GetResult(ob, k + 1, false));
    EXPECT_TRUE(Same(DecodedResultType::From(oa), DecodedResultType::From(ob)));
    EXPECT_EQ(oa.Charge, ob.Charge);
    EXPECT_EQ(oa.DateTime, ob.DateTime);
    // A result already passed restarts: result 1 as at first.
    ASSERT_TRUE(a.r.GetResult(oa, 2, true));
    // Result 2 has been passed, so asking for 1 starts again from the beginning, and the count of
    // decoded results falls back to 1.
    ASSERT_TRUE(a.r.GetResult(oa, 1, true));
    EXPECT_EQ(a.r.ResultsDecoded(), 1);
  }
}
