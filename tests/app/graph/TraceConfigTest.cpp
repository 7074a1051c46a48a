/*
 * Checks how a trace buffers readings and replays them in order, and what copying a trace carries
 * over. Readings pass through one shared current reading, loaded before an append and inspected
 * after a replay. Two resets act on different state: one rewinds the append and replay positions
 * and clears the data point count, the other clears the number of readings that can be replayed.
 * Replaying needs the rewind alone; starting afresh needs both. The helpers build readings from a
 * number, so a mixed-up slot or field shows.
 */
#include "GraphFixture.h"
#include "graph/SessionGraph.h"
#include "graph/TraceConfig.h"

namespace {

using Trace = TraceConfigClass;

// A DC reading and an impedance reading told apart by n.
GraphReadingType Dc(int n) {
  // Each field has its own formula, so swapped fields show: for n = 1 current is -0.5, charge 10
  // and time 0.25. ScheduleRepeat is n itself and tells which reading came back.
  GraphReadingType r;
  r.Voltage = 3.0 + n;
  r.Current = -0.5 * n;
  r.AuxVoltage = 1.0 + n;
  r.AuxTemperature = 290.0 + n;
  r.Charge = 10.0 * n;
  r.ElapsedSeconds = 0.25 * n;
  r.ScheduleRepeat = n;
  return r;
}
GraphReadingType Fra(int n) {
  GraphReadingType r;
  r.DateTime = 46000.0 + n;
  // The divisor n + 1 keeps reading 0 finite: the frequencies run 1000, 500, 333.3 and so on.
  r.Frequency = 1000.0 / (n + 1);
  r.CurrentReal = 0.1 * n;
  r.CurrentImaginary = -0.1 * n;
  r.ImpedanceReal = 2.0 + n;
  r.ImpedanceImaginary = -3.0 - n;
  r.ImpedanceMagnitude = 5.0 + n;
  return r;
}
// Fields the buffer never carries, set so that a replay can show it left
// them alone.
void MarkUnbuffered(GraphReadingType& r) {
  r.PointNumber = 11;
  r.Unit = 12;
  r.Channel = 13;
  r.Step = 14;
  r.StepRepeat = 15;
  r.FraScheduleRepeat = 16;
  r.VoltageReal = 17;
  r.VoltageImaginary = 18;
}

void ExpectDc(const GraphReadingType& r, int n) {
  // The expected reading is rebuilt by the function that made the appended one, so rounding in the
  // field types is the same on both sides and exact comparison works.
  const GraphReadingType w = Dc(n);
  EXPECT_EQ(r.Voltage, w.Voltage);
  EXPECT_EQ(r.Current, w.Current);
  EXPECT_EQ(r.AuxVoltage, w.AuxVoltage);
  EXPECT_EQ(r.AuxTemperature, w.AuxTemperature);
  EXPECT_EQ(r.Charge, w.Charge);
  EXPECT_EQ(r.ElapsedSeconds, w.ElapsedSeconds);
  EXPECT_EQ(r.ScheduleRepeat, w.ScheduleRepeat);
}
void ExpectFra(const GraphReadingType& r, int n) {
  const GraphReadingType w = Fra(n);
  EXPECT_EQ(r.DateTime, w.DateTime);
  EXPECT_EQ(r.Frequency, w.Frequency);
  EXPECT_EQ(r.CurrentReal, w.CurrentReal);
  EXPECT_EQ(r.CurrentImaginary, w.CurrentImaginary);
  EXPECT_EQ(r.ImpedanceReal, w.ImpedanceReal);
  EXPECT_EQ(r.ImpedanceImaginary, w.ImpedanceImaginary);
  EXPECT_EQ(r.ImpedanceMagnitude, w.ImpedanceMagnitude);
}

void Append(Trace& t, const GraphReadingType& r, bool fra, int16_t expected = 0) {
  // Overwrites the shared current reading, so a test must set up what a replay should leave alone
  // after its last Append.
  CurrentGraphReading() = r;
  EXPECT_EQ(t.AddReadingToBuffer(-1, fra, CurrentGraphReading()), expected);
}

class TraceConfigTest : public testsupport::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // The current reading outlives a test, so fields left by an earlier one are cleared here.
    CurrentGraphReading() = GraphReadingType{};
  }
};

TEST_F(TraceConfigTest, FillsToTenThousandThenRefusesWithoutMovingAnything) {
  Trace t;
  t.ResetChannelProcessorBufferCount();
  t.ResetChannelProcessorIndexes();
  for (int n = 0; n < 10000; ++n) Append(t, Dc(n), false);
  EXPECT_EQ(t.GetNumberOfDataPoints(), 10000);
  // The refused reading must change neither the count nor the stored data; the replay below still
  // ends with reading 9999.
  Append(t, Dc(99999), false, Trace::kBufferFull);
  EXPECT_EQ(t.GetNumberOfDataPoints(), 10000);

  t.ResetChannelProcessorIndexes();
  EXPECT_EQ(t.GetNumberOfDataPoints(), 0);  // a rewind clears the count, not the readings
  for (int n = 0; n < 10000; ++n) {
    ASSERT_EQ(t.GetReadingFromBuffer(-1, false, CurrentGraphReading()), 0);
    if (n == 0 || n == 9999) ExpectDc(CurrentGraphReading(), n);
  }
  ExpectDc(CurrentGraphReading(), 9999);
  EXPECT_EQ(t.GetReadingFromBuffer(-1, false, CurrentGraphReading()), Trace::kNothingPending);
  ExpectDc(CurrentGraphReading(), 9999);  // unchanged
}

TEST_F(TraceConfigTest, ReplayRestoresOnlyTheFieldsOfItsMode) {
  // Each row appends three readings in one mode and replays them; the other
  // mode's fields and the unbuffered ones stay as they were before replay.
  for (bool fra : {false, true}) {
    SCOPED_TRACE(fra ? "impedance" : "DC");
    Trace t;
    for (int n = 0; n < 3; ++n) Append(t, fra ? Fra(n) : Dc(n), fra);
    t.ResetChannelProcessorIndexes();
    // The current reading starts with the other mode's fields taken from reading 50, which none of
    // the replayed readings 0 to 2 can match. A replay that touched them would therefore show.
    GraphReadingType before = fra ? Dc(50) : Fra(50);
    MarkUnbuffered(before);
    CurrentGraphReading() = before;
    for (int n = 0; n < 3; ++n) {
      ASSERT_EQ(t.GetReadingFromBuffer(-1, fra, CurrentGraphReading()), 0);
      if (fra) {
        ExpectFra(CurrentGraphReading(), n);
        ExpectDc(CurrentGraphReading(), 50);
      } else {
        ExpectDc(CurrentGraphReading(), n);
        ExpectFra(CurrentGraphReading(), 50);
      }
      EXPECT_EQ(CurrentGraphReading().PointNumber, 11);
      EXPECT_EQ(CurrentGraphReading().Channel, 13);
      EXPECT_EQ(CurrentGraphReading().VoltageImaginary, 18);
    }
    EXPECT_EQ(t.GetReadingFromBuffer(-1, fra, CurrentGraphReading()), Trace::kNothingPending);
    // Replayed again after another rewind, from the first slot.
    t.ResetChannelProcessorIndexes();
    ASSERT_EQ(t.GetReadingFromBuffer(-1, fra, CurrentGraphReading()), 0);
    if (fra) ExpectFra(CurrentGraphReading(), 0);
    else ExpectDc(CurrentGraphReading(), 0);
  }
}

TEST_F(TraceConfigTest, BufferOperationsAsATable) {
  // Each step: operation, then the expected result, count of data points
  // and the reading the next replay gives (-1: nothing pending).
  enum Op { Add, AddOther, Get, GetOther, Rewind, Empty };
  struct Step {
    Op op;
    int reading;  // reading appended by Add / AddOther
    int result;
    int16_t points;
  };
  const std::vector<Step> steps{
      {Add, 0, 0, 1},       {Add, 1, 0, 2},
      {AddOther, 7, 0, 3},  // moves the counters, stores nothing in slot 2
      {Rewind, 0, 0, 0},    {Get, 0, 0, 0},  {GetOther, 0, 0, 0},  // no counter moves
      {Get, 0, 0, 0},       {Get, 0, 0, 0},  {Get, 0, 2, 0},
      {Empty, 0, 0, 0},     {Get, 0, 2, 0},
      // Emptying keeps the append position: the next reading goes to slot 0
      // after the rewind above, slot 1 for the one after.
      {Add, 5, 0, 1},       {Rewind, 0, 0, 0}, {Get, 0, 0, 0}, {Get, 0, 2, 0},
  };
  Trace t;
  std::vector<int> restored;
  // Three appends make three slots replayable. After the rewind three reads return slots 0, 1 and
  // 2, and a fourth gives result 2, nothing pending. After emptying, reading 5 lands in slot 0,
  // and one more rewind lets it come back once.
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    // Loading reading -1 before each step makes an untouched current reading recognisable:
    // GetOther must leave ScheduleRepeat at -1, while replaying the unwritten slot 2 must turn it
    // into 0.
    CurrentGraphReading() = Dc(-1);
    int result = 0;
    switch (s.op) {
      case Add: CurrentGraphReading() = Dc(s.reading); result = t.AddReadingToBuffer(-1, false, CurrentGraphReading()); break;
      case AddOther: CurrentGraphReading() = Dc(s.reading); result = t.AddReadingToBuffer(3, false, CurrentGraphReading()); break;
      case Get: result = t.GetReadingFromBuffer(-1, false, CurrentGraphReading()); break;
      case GetOther: result = t.GetReadingFromBuffer(0, false, CurrentGraphReading()); break;
      case Rewind: t.ResetChannelProcessorIndexes(); break;
      case Empty: t.ResetChannelProcessorBufferCount(); break;
    }
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(t.GetNumberOfDataPoints(), s.points);
    if (s.op == Get && result == 0) restored.push_back(static_cast<int>(CurrentGraphReading().ScheduleRepeat));
    if (s.op == GetOther) {
      EXPECT_EQ(CurrentGraphReading().ScheduleRepeat, -1);
    }
  }
  // Slot 2 was never written: it replays as a fresh slot.
  EXPECT_EQ(restored, (std::vector<int>{0, 1, 0, 5}));
}

// Emptying leaves the append position at 2, so the data point count goes on to 3 while one reading
// is pending. The replay starts at slot 0 and returns the old reading 0, not the new one, so a
// fresh start needs the rewind as well.
TEST_F(TraceConfigTest, EmptyingAloneAppendsAtTheOldPosition) {
  Trace t;
  Append(t, Dc(0), false);
  Append(t, Dc(1), false);
  t.ResetChannelProcessorBufferCount();
  Append(t, Dc(2), false);  // goes to slot 2
  EXPECT_EQ(t.GetNumberOfDataPoints(), 3);
  t.ResetChannelProcessorIndexes();
  ASSERT_EQ(t.GetReadingFromBuffer(-1, false, CurrentGraphReading()), 0);
  ExpectDc(CurrentGraphReading(), 0);  // one pending reading, replayed from slot 0
  EXPECT_EQ(t.GetReadingFromBuffer(-1, false, CurrentGraphReading()), Trace::kNothingPending);
}

// 32768 does not fit in 16 bits and reads as 0 instead of wrapping to a negative number, while -5
// fits and comes back unchanged. The accepted append also shows that the limit of 10,000 is not
// judged by this count.
TEST_F(TraceConfigTest, DataPointCountOutside16BitsReadsAsZero) {
  Trace t;
  t.SetNumberOfDataPoints(32767);
  EXPECT_EQ(t.GetNumberOfDataPoints(), 32767);
  CurrentGraphReading() = Dc(1);
  EXPECT_EQ(t.AddReadingToBuffer(-1, false, CurrentGraphReading()), 0);  // slot out of range: nothing copied
  EXPECT_EQ(t.GetNumberOfDataPoints(), 0);
  t.SetNumberOfDataPoints(-5);
  EXPECT_EQ(t.GetNumberOfDataPoints(), -5);
}

TEST_F(TraceConfigTest, CopyTakesTheSettingsOnly) {
  Trace src;
  src.SetEnabled(true);
  src.SetCompleted(true);
  src.SetDataFileDateTimeStamp(25569);
  src.SetAttachToY2Axis(true);
  src.SetDataFile("a.dat");
  src.SetFraFile("a.fra");
  // The legend holds 256 characters, so 44 of these 300 are cut off.
  src.SetLegend(std::string(300, 'L'));
  src.SetColour(255);
  src.SetStyle(3);
  src.SetThickness(2);
  src.SetSymbol(10);
  src.SetPlotStartTime(5);
  src.SetPlotEndTime(6);
  src.SetUnitNumber(11);
  src.SetChannelNumber(7);
  src.SetCycleNumber(8);
  src.SetStepNumber(9);
  src.SetStepRepeatNumber(10);
  src.SetChannelSource(1);
  src.SetAuxiliaryVoltageChannel(-3);
  src.SetDateTimeMode(true);
  EXPECT_EQ(src.Legend(), std::string(256, 'L'));

  // The destination's buffer and reserved values are its own.
  Trace dst;
  // The reserved ranges at offsets 526 and 802 get nonzero patterns through Load, so a Copy that
  // overwrote them with the source's bytes would show.
  std::string reservedRecord(Trace::kRecordBytes, '\0');
  reservedRecord.replace(526, 2, "\x01\x02");
  reservedRecord.replace(802, 28, std::string(28, '\x33'));
  binio::BinReader r(reservedRecord);
  ASSERT_TRUE(dst.Load(r));
  Append(dst, Dc(4), false);
  dst.Copy(src);
  // These four calls come after Copy, and the saved records must still match, so a value stored by
  // one of them would show as a difference.
  dst.SetNumberOfMeasurements(5);  // keeps nothing
  dst.SetMeasurementsFrom(1);
  dst.SetMeasurementsTo(2);
  dst.SetMeasurementsStep(3);

  binio::BinWriter ws, wd;
  ASSERT_TRUE(src.Save(ws));
  ASSERT_TRUE(dst.Save(wd));
  std::string s(ws.Bytes().begin(), ws.Bytes().end()), d(wd.Bytes().begin(), wd.Bytes().end());
  ASSERT_EQ(d.size(), Trace::kRecordBytes);
  EXPECT_EQ(d.substr(526, 2), "\x01\x02");
  EXPECT_EQ(d.substr(802, 28), std::string(28, '\x33'));
  // With the destination's reserved patterns put into the source's record, the two must agree byte
  // for byte. That covers the saved settings without naming each one.
  s.replace(526, 2, "\x01\x02");
  s.replace(802, 28, std::string(28, '\x33'));
  EXPECT_EQ(testsupport::FirstDifference(d, s), -1);

  EXPECT_EQ(dst.GetNumberOfDataPoints(), 1);
  // The reading appended before Copy must still replay, since the source's buffer was empty and
  // taking it over would lose the reading.
  dst.ResetChannelProcessorIndexes();
  ASSERT_EQ(dst.GetReadingFromBuffer(-1, false, CurrentGraphReading()), 0);
  ExpectDc(CurrentGraphReading(), 4);
}

}  // namespace
