// The impedance channel's sweep against an analyser that only queues: the
// command strings of each state, the failure table, the packets turned
// into records, and the generator level and range rules.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "support/FakeClock.h"

#include "../TraceLines.h"
#include "FraRig.h"
#include "control/datafiles/CDataFileFra.h"
#include "control/threads/CSignal.h"

using namespace gctl;
using fratest::Options;
using fratest::Rig;
using fratest::Sweep;

namespace {

// Runs CChannel8140 with the test playing the analyser: the rig keeps the queued command strings
// for inspection, Ack answers a command and Feed delivers a measurement packet. A point normally
// goes from a measure command through a packet with the last flag to CheckMeasurement,
// GetBestRange and MeasurementComplete, after which SingleMeasurement asks for the next point. The
// order matters, because each call acts on the state the one before it left. The id filled in by a
// call names the command it queued, and that id is what a test must acknowledge or fail next.
// Other tests check static calculations or leave the normal path through aborts, pauses, failures
// and lock time-outs.
Variant NoOptions() { return Options({{IMPEDANCE_STEP_OPTIONS_NONE, Variant::I4(0)}}); }

TEST(Channel8140, SweepSendsTheSetUpAndMeasureStrings) {
  Rig rig;
  const int32_t first = rig.ToFirstMeasure(Sweep({1000, 100, 2000}, 0.01), NoOptions());
  ASSERT_GT(first, 0);
  // The set-up, with the PC's time stamp taken out.
  const std::string setup = std::regex_replace(rig.setup, std::regex("TM[0-9]+,[0-9]+;"), "TM;");
  // Only CI1 is switched on because no auxiliary channel is requested; PacketsBecomeRecords asks
  // for two and finds CI2 and CI3 on as well.
  EXPECT_EQ(setup,
            "CE;AK0;TM;GP0.500000;SG;VA1.000000;WF0;FR1000.000000;GT1;IC3;AU0;MS0.000000;MO0;FT11;TR0;GS0;"
            "BR0,1;RA0,0;CI1,1;BR1,1;RA1,0;CI2,0;BR2,1;RA2,0;CI3,0;BR3,1;RA3,0;CI4,0;BR4,1;RA4,0;CI5,0;BR5,1;RA5,0;"
            "CO1,0;CO2,0;CO3,0;RG;GP0.001000;");
  // The first measure carries no FR, since the set-up has already sent FR1000.
  EXPECT_EQ(rig.Text(first), "SI00000");
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_MEASURING);
  EXPECT_EQ(rig.ch.GetData(nullptr, 0), S_OK);

  // Each row pairs the packet that answers the outstanding measure with the command expected for
  // the point after it. The SI number rises by one per point here because one input yields one
  // numbered record.
  struct Step {
    double frequency;
    const char* measure;  // the next measure command
  } points[] = {{1000, "FR100.000000;SI00001"}, {100, "FR2000.000000;IS0.010000;SI00002"}};
  int32_t id = first;
  for (const auto& p : points) {
    SCOPED_TRACE(p.frequency);
    // The final argument marks the packet as the last of its point; without it the channel would
    // stay in MEASURING.
    rig.Feed(Rig::Correlation(p.frequency, 1, true));
    ASSERT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_CHECKING_RANGE);
    ASSERT_EQ(rig.ch.CheckMeasurement(), S_OK);
    int32_t range = 0;
    ASSERT_EQ(rig.ch.GetBestRange(&range), S_OK);
    ASSERT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_MEASUREMENT_DONE);
    ASSERT_EQ(rig.ch.MeasurementComplete(), S_OK);
    ASSERT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_MEASUREMENT_GOOD);
    ASSERT_EQ(rig.ch.SingleMeasurement(&id), S_OK);
    EXPECT_EQ(rig.Text(id), p.measure);
  }
  rig.Feed(Rig::Correlation(2000, 1, true));
  rig.ch.CheckMeasurement();
  int32_t range = 0;
  rig.ch.GetBestRange(&range);
  rig.ch.MeasurementComplete();
  // With the points used up the call still returns S_OK, so a caller has to look at the id of 0 or
  // at the STOP state to learn that nothing was sent.
  ASSERT_EQ(rig.ch.SingleMeasurement(&id), S_OK);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_STOP) << "no point left";
  ASSERT_EQ(rig.ch.StopSweep(&id), S_OK);
  EXPECT_EQ(rig.Text(id), "SG;");
  // StopSweep only queues the command; it is the acknowledgement that takes the channel to
  // STOPPED.
  rig.Ack(id);
  ASSERT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_STOPPED);
  // S_OK is the result for a sweep that ran to its end; a sweep cut off by a step change gives
  // S_FALSE instead.
  EXPECT_EQ(rig.ch.SweepComplete(), S_OK);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_DORMANT);
  EXPECT_EQ(rig.exp.Count(MSG_STATUS_CHANGE, STATUS_IMPEDANCE_STEP_ABORTED), 0u);
  // Three points published as real-time readings; the first carries the mark.
  Reading readings[64];
  // The array's capacity goes in, and the call must replace it, so a value still at 64 means that
  // nothing was reported.
  uint32_t available = 64;
  ASSERT_EQ(rig.ch.GetRealtimeData(readings, available), S_OK);
  ASSERT_LT(available, 64u);
}

// Drives a fresh channel into `state` with its command outstanding.
int32_t Into(Rig& rig, int32_t state) {
  // Two points leave the sweep unfinished, so the channel is still busy when the failure is
  // provoked.
  int32_t id = rig.ToFirstMeasure(Sweep({1000, 100}), NoOptions());
  switch (state) {
    case IMPEDANCE_STATE_MEASURING: return id;
    case IMPEDANCE_STATE_STOPPING:
      rig.ch.StepChange(0, 5, 0);  // aborts the sweep
      rig.Ack(id);                 // the measure's reply ends the wait of the abort
      // Overwrites the measure's id with that of the stop command, which is the one the caller
      // must then fail.
      rig.ch.StopSweep(&id);
      return id;
    default: return 0;
  }
}

TEST(Channel8140, FailedCommandsAreRetriedOnceThenTheSweepStops) {
  // Each row gives the state and its successor after the first and the second failure. A measure
  // failing first goes to ERROR with INITIALISED next, so it is tried again; failing twice it has
  // STOP next, which gives the sweep up. A stop that times out twice goes straight to STOPPED,
  // while one refused twice with 104 passes through ERROR first.
  struct Case {
    const char* name;
    int32_t state;
    bool reportedByFra;  // a 104 acknowledgement, else no reply at all
    int32_t firstState, firstNext;
    int32_t secondState, secondNext;
  } cases[] = {
      {"measure, 104", IMPEDANCE_STATE_MEASURING, true, IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_INITIALISED,
       IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP},
      {"measure, time-out", IMPEDANCE_STATE_MEASURING, false, IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_INITIALISED,
       IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP},
      {"stop, 104", IMPEDANCE_STATE_STOPPING, true, IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP,
       IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOPPED},
      {"stop, time-out", IMPEDANCE_STATE_STOPPING, false, IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP,
       IMPEDANCE_STATE_STOPPED, IMPEDANCE_STATE_STOPPED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    int32_t id = Into(rig, c.state);
    ASSERT_EQ(rig.ch.GetState(), c.state);
    // The two kinds of failure enter by different routes: a refusal arrives as a reply packet, a
    // time-out as a CommandFailed call that names the command and its text.
    auto fail = [&](int32_t command) {
      if (c.reportedByFra) rig.Ack(command, 104);
      else rig.ch.CommandFailed(command, rig.Text(command));
    };
    fail(id);
    EXPECT_EQ(rig.ch.GetState(), c.firstState);
    EXPECT_EQ(rig.ch.NextState(), c.firstNext);
    EXPECT_EQ(rig.ch.RetryCount(), 1);
    // The retry: clear the error, go back to the failed state's start, fail again.
    ASSERT_EQ(rig.ch.ClearError(&id), S_OK);
    EXPECT_EQ(rig.Text(id), "CE;");
    // Acknowledging the clear-error is what moves the channel from ERROR to the state NextState
    // announced.
    rig.Ack(id);
    ASSERT_EQ(rig.ch.GetState(), c.firstNext);
    // The retry issues the failed command afresh under a new id, so the second failure must use
    // this id and not the first one.
    if (c.state == IMPEDANCE_STATE_MEASURING) rig.ch.SingleMeasurement(&id);
    else rig.ch.StopSweep(&id);
    ASSERT_EQ(rig.ch.GetState(), c.state);
    fail(id);
    EXPECT_EQ(rig.ch.GetState(), c.secondState);
    EXPECT_EQ(rig.ch.NextState(), c.secondNext);
  }
}

// If the channel went to MEASURING without a queued command, no reply could ever arrive to move it
// on.
TEST(Channel8140, AMeasureThatCannotBeSentIsAFailureNotAWait) {
  Rig rig;
  int32_t id = Into(rig, IMPEDANCE_STATE_MEASURING);
  // Completes the first point properly, so that the refused send is the only thing that can make
  // the next SingleMeasurement fail.
  rig.Feed(Rig::Correlation(1000, 1, true));
  rig.ch.CheckMeasurement();
  int32_t range = 0;
  rig.ch.GetBestRange(&range);
  rig.ch.MeasurementComplete();
  rig.ch.Stop();  // the channel is disabled: nothing can be queued any more
  EXPECT_EQ(rig.ch.SingleMeasurement(&id), S_FALSE);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_ERROR);
  EXPECT_EQ(rig.ch.NextState(), IMPEDANCE_STATE_INITIALISED);
  // S_OK does not mean that the command was queued; the state tells. With no reply to wait for,
  // the channel goes on to STOPPED instead of staying in ERROR.
  EXPECT_EQ(rig.ch.ClearError(&id), S_OK);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_STOPPED) << "the clear-error could not be sent either";
}

TEST(Channel8140, PacketsBecomeRecords) {
  Rig rig;
  ASSERT_GT(rig.ToFirstMeasure(Sweep({1000, 100}), Options({{IMPEDANCE_STEP_OPTIONS_NUM_AUX_CHANNELS, Variant::I4(2)}})),
            0);
  // Two auxiliary channels plus the main input make three inputs on, and the fourth stays off.
  EXPECT_NE(rig.setup.find("CI1,1;BR1,1;RA1,0;CI2,1;BR2,1;RA2,0;CI3,1;BR3,1;RA3,0;CI4,0;"), std::string::npos);
  // Three inputs, three packets; the last ends the point.
  rig.Feed(Rig::Correlation(1000, 1, false));
  // Only this input is over range, so the flag must show up in record 2 alone and raise a single
  // safety message. Without the last flag the point remains open.
  rig.Feed(Rig::Correlation(1000, 2, false, FRA_PACKET_OVERRANGE_MEAS));
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_MEASURING);
  rig.Feed(Rig::Correlation(1000, 3, true));
  ASSERT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_CHECKING_RANGE);
  ImpedanceRecord* r = nullptr;
  int32_t count = 0;
  ASSERT_EQ(rig.ch.GetMeasurementData(&r, &count), S_OK);
  // One record for each of the three packets, plus record 0, which holds the point's summary.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(r[0].channel, 1);
  EXPECT_DOUBLE_EQ(r[0].currentReal, 0.01f);
  for (int k = 1; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r[k].pointNumber, 1);
    EXPECT_EQ(r[k].channel, k);
    EXPECT_EQ(r[k].unit, 255);
    EXPECT_EQ(r[k].step, 2);
    EXPECT_DOUBLE_EQ(r[k].frequency, 1000);
    EXPECT_DOUBLE_EQ(r[k].voltageReal, 0.5);
    EXPECT_DOUBLE_EQ(r[k].voltageImaginary, -0.25);
    // The expected value has to pass through float: 0.01f widened to double is about 0.0099999998,
    // which this comparison tells apart from 0.01.
    EXPECT_DOUBLE_EQ(r[k].currentReal, static_cast<double>(0.01f));
    EXPECT_EQ(r[k].voltageRange3315, 2);
    EXPECT_EQ(r[k].currentRange3315, 3);
    EXPECT_EQ(r[k].status, IMPEDANCE_RECORD_WANTED_HARMONIC | (k == 2 ? IMPEDANCE_RECORD_VOLTAGE_OVERRANGE : 0));
    EXPECT_DOUBLE_EQ(r[k].dateTime, LocalOleDate(1700000000));
  }
  EXPECT_EQ(rig.exp.Count(MSG_SAFETY_LIMIT, 12), 1u);
  // A packet that comes now, in the wrong state, is discarded.
  rig.Feed(Rig::Correlation(1000, 1, true));
  // A count of 4 shows that the late packet neither added a record nor started the point over.
  rig.ch.GetMeasurementData(&r, &count);
  EXPECT_EQ(count, 4);
  rig.ch.CheckMeasurement();
  int32_t range = 0;
  rig.ch.GetBestRange(&range);
  rig.ch.MeasurementComplete();
  // Record 0 is left out of the count: three packets take the base from 0 to 3, and the next
  // measure is therefore SI00003 although it is only the second point.
  EXPECT_EQ(rig.ch.PointBase(), 3u) << "the measurement number counts records";
  int32_t id = 0;
  rig.ch.SingleMeasurement(&id);
  EXPECT_EQ(rig.Text(id), "FR100.000000;SI00003");
}

TEST(Channel8140, PacketsThatDoNotFitAreNeverReadOrWrittenPastTheirEnd) {
  struct Case {
    const char* name;
    int cut;  // bytes off (negative) or on the end of each packet
    // Record 0 plus one record when the packet is complete; 0 means that not even record 0 was
    // filled.
    int32_t expectedCount;
  } cases[] = {
      {"whole packets", 0, 2},
      {"a byte short", -1, 0},
      {"under the header", -60, 0},
      {"padded", 8, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_GT(rig.ToFirstMeasure(Sweep({1000}), NoOptions()), 0);
    std::string p = Rig::Correlation(1000, 1, true);
    // The negative cut wraps when converted to size_t and the addition wraps back, so -1 gives
    // size - 1. This needs a packet of at least 60 bytes.
    if (c.cut < 0) p.resize(p.size() + c.cut);
    else p.append(static_cast<size_t>(c.cut), '\0');
    rig.Feed(p);
    EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_CHECKING_RANGE) << "the last-packet bit still ends the point";
    ImpedanceRecord* r = nullptr;
    // Starts at -1 so that an expected 0 must have been written by the call.
    int32_t count = -1;
    rig.ch.GetMeasurementData(&r, &count);
    EXPECT_EQ(count, c.expectedCount);
  }
  // Short response packets count as zero-padded.
  Rig rig;
  int32_t id = rig.ToFirstMeasure(Sweep({1000}), NoOptions());
  // Cut to four bytes, the response is accepted but acknowledges nothing, so the measure remains
  // outstanding.
  EXPECT_EQ(rig.Feed(MakeFraResponse(107, "SI00000").substr(0, 4)), S_OK);
  EXPECT_EQ(rig.ch.OutstandingCommand(), id);
  // Padding is not applied to an empty packet; it is refused outright.
  EXPECT_EQ(rig.Feed(std::string()), E_INVALIDARG);
  // A full buffer: a single-sine point holds record 0 and one record.
  rig.Feed(Rig::Correlation(1000, 1, false));
  // The record is refused for lack of room, yet the packet's last flag is still honoured, so a
  // full buffer cannot leave the sweep waiting.
  EXPECT_EQ(rig.Feed(Rig::Correlation(1000, 1, true)), E_FAIL);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_CHECKING_RANGE);
}

// For the 1010 rows the step is the point frequency over the base frequency. With 512 values a
// step of 10 keeps 500 down to 10 and a step of 256 keeps 256 alone, while 300 and 600 keep
// nothing. The last row's step is 10 / 30, about 0.33.
TEST(Channel8140, FftHarmonicIndices) {
  struct Case {
    uint32_t type;
    size_t n;
    double base, point;
    std::vector<int32_t> expected;
  } cases[] = {
      {1000, 2, 1000, 1000, {1}},
      {1010, 512, 1.0, 10.0, {}},
      {1010, 512, 1.0, 256.0, {256}},
      {1010, 512, 1.0, 300.0, {}},
      {1010, 512, 1.0, 600.0, {}},
      {1010, 512, 30.0, 10.0, {}},  // a harmonic step below 1 keeps nothing
  };
  // Built from the top down because the comparison of vectors includes their order.
  std::vector<int32_t> tens;
  for (int32_t i = 500; i >= 10; i -= 10) tens.push_back(i);
  // Fills the expectation of the second row by position, so a row inserted above it must shift
  // this index.
  cases[1].expected = tens;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.n << " " << c.base << " " << c.point);
    EXPECT_EQ(CChannel8140::HarmonicIndices(c.type, c.n, c.base, c.point), c.expected);
  }
}

// The packet yields no harmonic at all, but its last flag must still close the point; otherwise
// the channel would stay in MEASURING.
TEST(Channel8140, FftPacketWithAHarmonicStepBelowOneStillEndsThePoint) {
  Rig rig;
  ASSERT_GT(rig.ToFirstMeasure(Sweep({10}), Options({{IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE, Variant::I4(1)},
                                                      {IMPEDANCE_STEP_OPTIONS_FFT_SETUP, Variant::I4(4)}})),
            0);
  SMeasurementPacket p;
  p.typeId = 1004;
  // Against the sweep's 10 Hz point this gives a step of one third.
  p.baseFrequency = 30.0;
  p.status = FRA_PACKET_LAST;
  p.current.values.assign(8, {1, 1});
  p.voltage.values.assign(8, {1, 1});
  rig.Feed(MakeFraMeasurement(p));
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_CHECKING_RANGE);
  ImpedanceRecord* r = nullptr;
  int32_t count = 0;
  rig.ch.GetMeasurementData(&r, &count);
  EXPECT_EQ(count, 1) << "only the point's summary";
}

TEST(Channel8140, GeneratorAmplitudeBoostAndGain) {
  Rig rig;
  // The 20 kHz point is the second one, yet it already decides the x 100 setting while the sweep
  // is at 1000 Hz: 0.005 x 4 x 100 = 2 V.
  ASSERT_GT(rig.ToFirstMeasure(Sweep({1000, 20000}, 0.005), NoOptions()), 0);
  EXPECT_TRUE(rig.ch.GeneratorX100()) << "0.005 boosted 4 times at 20 kHz, x 100, stays within 3 V";
  // The reference frequency is the row's last input, but not less than 5 kHz, which is why the
  // second row divides by 5000 and not by 1000. The fourth row gives 20 x (50000 / 5000) = 200 and
  // is limited to 3 / 100 / 0.001 = 30. The fifth gives 0.5 x 1 and is raised to 1.
  struct Case {
    float a;
    double f;
    float c;
    double f0;
    float expected;
  } boost[] = {
      {0.01f, 1000, 2.0f, 1000, 1.0f},     // at or below 5 kHz: no boost
      {0.01f, 20000, 1.0f, 1000, 3.0f},    // (20000/5000)^1 = 4, limited to 3 / 100 / 0.01
      {0.001f, 20000, 1.0f, 10000, 2.0f},  // 1 x 2^1
      {0.001f, 50000, 20.0f, 5000, 30.0f},
      {0.001f, 10000, 0.5f, 10000, 1.0f},  // never below 1 before the limit
  };
  for (const auto& b : boost) {
    SCOPED_TRACE(testing::Message() << b.a << " " << b.f << " " << b.c << " " << b.f0);
    EXPECT_FLOAT_EQ(rig.ch.BoostLevel(b.a, b.f, b.c, b.f0), b.expected);
  }
  // The expected value is amplitude x boost x 100, limited to 3 V: 0.01 x 2 x 100 = 2, while 0.02
  // x 2 x 100 = 4 becomes 3.
  struct Amp {
    float a, b;
    double expected;
  } amps[] = {{0.01f, 1.0f, 1.0}, {0.01f, 2.0f, 2.0}, {0.02f, 2.0f, 3.0}};
  for (const auto& a : amps) EXPECT_NEAR(rig.ch.GeneratorAmplitude(a.a, a.b), a.expected, 1e-6);

  Rig loud;
  // Here the 20 kHz point would need 0.01 x 4 x 100 = 4 V, so x 100 is refused for the whole
  // sweep, although the 1000 Hz point alone would need only 1 V.
  ASSERT_GT(loud.ToFirstMeasure(Sweep({1000, 20000}, 0.01), NoOptions()), 0);
  EXPECT_FALSE(loud.ch.GeneratorX100()) << "0.01 boosted 4 times, x 100, is above 3 V";
}

TEST(Channel8140, AZeroMagnitudeLeavesTheBoostAlone) {
  Rig rig;
  // Both points lie above 5 kHz, where the boost applies, so a spoiled boost would reach the next
  // command.
  ASSERT_GT(rig.ToFirstMeasure(Sweep({20000, 40000}, 0.001), NoOptions()), 0);
  rig.Feed(Rig::Correlation(20000, 1, true, 0, {0.0f, 0.0f}));
  // Read before CheckMeasurement, so that a change of the slope by the check would show.
  const float slope = rig.ch.BoostSlope();
  ASSERT_EQ(rig.ch.CheckMeasurement(), S_OK);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_RANGE_CHECKED);
  EXPECT_FLOAT_EQ(rig.ch.CurrentPoint().idealBoost, 1.0f);
  EXPECT_FLOAT_EQ(rig.ch.BoostSlope(), slope);
  int32_t range = 0, id = 0;
  rig.ch.GetBestRange(&range);
  rig.ch.MeasurementComplete();
  rig.ch.SingleMeasurement(&id);
  // Dividing by the zero magnitude could give an infinity or a NaN, which would then be printed
  // into the generator level of this command.
  EXPECT_EQ(rig.Text(id).find("nan"), std::string::npos) << rig.Text(id);
}

// A lower range number means a larger full scale. The current must stay below full scale: 0.3 A
// fits range 2, but 0.4 A needs range 1. At 10 uA the choice is range 6 up to the frequency limit;
// at 5000 Hz it is 5, or 4 if the step's minimum says so.
TEST(Channel8140, RangeChoiceFollowsTheTotalCurrent) {
  struct Case {
    double dc;
    float acPeak;
    double frequency;
    int32_t minimumRange;
    int32_t expected;
  } cases[] = {
      {0.3, 0.0f, 1000, 6, 2},    // 0.4 A full scale
      {0.4, 0.0f, 1000, 6, 1},    // exactly full scale: one range up
      {0.0, 1e-5f, 1000, 6, 6},   // 40 uA
      {0.0, 1e-5f, 5000, 6, 5},   // above 2 kHz the most sensitive range is 5
      {0.0, 1e-5f, 5000, 4, 4},   // unless the step names another
      {0.01, 0.0f, 1000, 6, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dc << " " << c.acPeak << " " << c.frequency << " " << c.minimumRange);
    Rig rig;
    ASSERT_GT(rig.ToFirstMeasure(Sweep({c.frequency}),
                                 Options({{IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE, Variant::Bool(true)},
                                          {IMPEDANCE_STEP_OPTIONS_PSTAT_MINIMUM_CURRENT_RANGE,
                                           Variant::I4(c.minimumRange)}})),
              0);
    // The sweep came through GETTING_DC with no current; set it now.
    SMeasurementPacket p;
    p.typeId = 1000;
    p.baseFrequency = c.frequency;
    p.status = FRA_PACKET_LAST;
    p.current.peak = c.acPeak;
    p.current.values = {{0, 0}, {-c.acPeak, 0}};
    p.voltage.inputChannel = 1;
    p.voltage.values = {{0, 0}, {-0.01f, 0}};
    // Makes range 2 the present one, against which GetBestRange compares its choice.
    rig.ch.CurrentRangeChange(2);
    rig.Feed(MakeFraMeasurement(p));
    ImpedanceRecord* r = nullptr;
    int32_t count = 0;
    rig.ch.GetMeasurementData(&r, &count);
    ASSERT_EQ(count, 2);
    // The returned pointer refers to the channel's own records, so this write changes what the
    // channel works with. It has to come before CheckMeasurement and GetBestRange.
    r[0].currentReal = c.dc + c.acPeak;  // the DC current comes with the peak here
    rig.ch.CheckMeasurement();
    int32_t range = 0;
    const HRESULT hr = rig.ch.GetBestRange(&range);
    EXPECT_EQ(range, c.expected);
    // S_FALSE tells the caller that the chosen range differs from the present one; S_OK means
    // there is nothing to switch.
    EXPECT_EQ(hr, c.expected == 2 ? S_OK : S_FALSE);
  }
}

TEST(Channel8140, PauseAndResumeMeasureThePointAgainWithTheSameNumber) {
  Rig rig;
  int32_t id = rig.ToFirstMeasure(Sweep({1000, 100}), NoOptions());
  rig.Feed(Rig::Correlation(1000, 1, true));
  rig.ch.CheckMeasurement();
  int32_t range = 0;
  rig.ch.GetBestRange(&range);
  rig.ch.MeasurementComplete();
  rig.ch.SingleMeasurement(&id);
  ASSERT_EQ(rig.Text(id), "FR100.000000;SI00001");
  ASSERT_EQ(rig.ch.ControlChannel(nullptr, CHANNEL_CONTROL_PAUSE), S_OK);
  // The packet adds no record, which is why the number after the resume can still be 1.
  rig.Feed(Rig::Correlation(100, 1, true));  // the measurement in flight is discarded
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_PAUSED);
  ASSERT_EQ(rig.ch.ControlChannel(nullptr, CHANNEL_CONTROL_RESUME), S_OK);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_REDO_MEASUREMENT);
  rig.ch.RestartMeasurement(&id);
  // No FR is repeated, because the earlier command has already set 100 Hz; only the measurement
  // itself is asked for again.
  EXPECT_EQ(rig.Text(id), "SI00001");
}

// A control that cannot get the channel's lock must have no effect, so state, pause flag and sent
// commands are compared with copies taken beforehand.
TEST(Channel8140, AControlWhoseLockTimesOutChangesNothingAndFails) {
  struct Case {
    int32_t code;
    bool pausedBefore;  // a resume needs a paused channel to have work to do
  } cases[] = {{CHANNEL_CONTROL_PAUSE, false},
               {CHANNEL_CONTROL_RESUME, true},
               {CHANNEL_CONTROL_SKIPSTEP, false},
               {CHANNEL_CONTROL_STOP, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Rig rig;
    ASSERT_GT(rig.ToFirstMeasure(Sweep({1000, 100}), NoOptions()), 0);
    if (c.pausedBefore) {
      ASSERT_EQ(rig.ch.ControlChannel(nullptr, CHANNEL_CONTROL_PAUSE), S_OK);
    }
    // Taken after the optional pause, so that the pause itself does not count as a change.
    const int32_t state = rig.ch.GetState();
    const std::vector<std::string> sent = rig.Texts();
    tracetest::TraceLines traces;
    // Shortens the wait of the control under test; the holder passes its own long time-out and is
    // not affected.
    rig.ch.ChannelLock().SetTimeout(1);
    // The signal held proves that the other thread owns the lock before the control is tried, and
    // done keeps it there until the control has returned.
    CSignal held, done;
    std::thread holder([&] {
      CLockScope l(rig.ch.ChannelLock(), 10000);
      held.Set();
      done.Wait(10000);
    });
    ASSERT_TRUE(held.Wait(10000));
    int32_t id = -1;
    EXPECT_EQ(rig.ch.ControlChannel(&id, c.code), E_FAIL);
    // Must come before the join, or the holder would sit out its whole 10 second wait.
    done.Set();
    holder.join();
    EXPECT_EQ(rig.ch.GetState(), state);
    EXPECT_EQ(rig.ch.Paused(), c.pausedBefore);
    EXPECT_EQ(rig.Texts(), sent) << "nothing sent to the analyser";
    EXPECT_EQ(traces.Starting("CChannel8140::ControlChannel() - Failed to Lock").size(), 1u);
  }
}

TEST(Channel8140, MultisineDefinitionsAreLoadedOnceForStepsThatShareThem) {
  Rig rig;
  // Sixteen characters fill the 2^4 slots of exponent 4 exactly; four slots go into each hex
  // digit, hence MF0,ffff.
  const std::string harmonics(16, '1');
  auto options = Options({{IMPEDANCE_STEP_OPTIONS_WAVEFORM, Variant::I4(1)},
                          {IMPEDANCE_STEP_OPTIONS_MULTISIGNS, Variant::I4(4)},
                          {IMPEDANCE_STEP_OPTIONS_MULTISIGN_HARMONICS_ENABLED, Variant::Str(harmonics)},
                          {IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE, Variant::I4(1)},
                          {IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES, Variant::I4(1)}});
  ASSERT_EQ(rig.ch.AddImpedanceStep(1, Sweep({10}), options), S_OK);
  ASSERT_EQ(rig.ch.AddImpedanceStep(2, Sweep({10}), options), S_OK);
  rig.ch.Start();
  rig.ch.StepChange(0, 0, 0);  // a DC step: the next multisine step is loaded meanwhile
  int32_t id = 0;
  ASSERT_EQ(rig.ch.CalculateMultisineWaveform(&id), S_OK);
  EXPECT_EQ(rig.Text(id), "MU20;MP1;MF0,ffff;FR10.000000;MB1;");
  // In a DC step the loaded definition has no sweep to start, so the acknowledgement leads back to
  // DORMANT.
  rig.Ack(id);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_DORMANT);
  for (int32_t step : {1, 2}) {
    SCOPED_TRACE(step);
    rig.ch.StepChange(0, step, 0);
    if (rig.ch.GetState() == IMPEDANCE_STATE_ABORT) {  // the first sweep is still on: end it
      rig.ch.ControlChannel(nullptr, CHANNEL_CONTROL_SKIPSTEP);
      rig.ch.StepChange(0, step, 0);
    }
    // Preset to -1 so that the 0 below must come from the call.
    id = -1;
    ASSERT_EQ(rig.ch.CalculateMultisineWaveform(&id), S_OK);
    // No command means no reply to wait for, so the channel goes on to RESETTING_FRA at once. Step
    // 2 profits from the load made for step 1.
    EXPECT_EQ(id, 0) << "loaded once";
    EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_RESETTING_FRA);
    rig.ch.ResetInstrument(&id);
    rig.Ack(id);
    rig.ch.StartSweep(0);
    rig.ch.ActivateImpedanceStep();
    rig.ch.InitialiseSweep(&id);
    rig.Ack(id);
    rig.ch.SingleMeasurement(&id);
    // Both passes look for SI00000: the measurement number starts again with each sweep.
    EXPECT_NE(rig.Text(id).find("SI00000"), std::string::npos);
    // Takes the sweep through abort and stop, so that the next pass does not begin with a measure
    // still outstanding.
    rig.ch.ControlChannel(nullptr, CHANNEL_CONTROL_SKIPSTEP);
    rig.ch.AbortSweep(&id);
    rig.ch.StopSweep(&id);
    rig.Ack(id);
    rig.ch.SweepComplete();
  }
}

// The fake clock lets the wait for the outstanding command expire without real time passing.
TEST(Channel8140, AStepChangeMidSweepWaitsForTheCommandThenBreaksTheMeasurement) {
  testsupport::FakeClock clock;
  Rig rig(&clock);
  ASSERT_GT(rig.ToFirstMeasure(Sweep({1000, 100}), NoOptions()), 0);
  rig.ch.StepChange(0, 1, 1);  // the unit moved on: the sweep aborts, and starts again for the new step
  ASSERT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_ABORT);
  int32_t id = 0;
  // The advances add up: at 0 and 1000 ms the abort is still waiting, and at 1001 ms it sends the
  // break. The limit itself therefore still belongs to the wait.
  struct Tick {
    int64_t advanceMs;
    HRESULT expected;
    int32_t state;
  } ticks[] = {
      {0, S_FALSE, IMPEDANCE_STATE_ABORT},
      {1000, S_FALSE, IMPEDANCE_STATE_ABORT},
      {1, S_OK, IMPEDANCE_STATE_ABORTING},
  };
  for (const auto& t : ticks) {
    clock.Advance(t.advanceMs);
    EXPECT_EQ(rig.ch.AbortSweep(&id), t.expected);
    EXPECT_EQ(rig.ch.GetState(), t.state);
  }
  EXPECT_EQ(rig.Texts().back(), "BM!");
  rig.Feed(Rig::Correlation(1000, 1, true));  // the broken measurement's packet ends the wait
  ASSERT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_STOP);
  ASSERT_EQ(rig.ch.StopSweep(&id), S_OK);
  EXPECT_EQ(rig.exp.Count(MSG_STATUS_CHANGE, STATUS_IMPEDANCE_STEP_ABORTED), 1u);
  rig.Ack(id);
  EXPECT_EQ(rig.ch.SweepComplete(), S_FALSE) << "the unit is not skipped: it has left the step itself";
  // The step change that caused the abort is still to be served, so the channel goes on to the new
  // step and not to DORMANT.
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_PRECALCULATING_MULTISINE);
}

// Two step changes can reach the channel before the experiment acts on the
// first (a loaded machine reads the unit's headers in one batch): nothing
// was sent for the first step, so the second takes its place. Aborting
// would leave the sweep unfinished and the unit never skipped on.
TEST(Channel8140, AStepChangeBeforeThePreviousOneWasActedOnStartsItsOwnSweep) {
  Rig rig;
  // Only step 1 is registered as an impedance step, which is what makes step 0 a DC step.
  ASSERT_EQ(rig.ch.AddImpedanceStep(1, Sweep({1000}), NoOptions()), S_OK);
  rig.ch.Start();
  rig.ch.StepChange(0, 0, 0);  // a DC step
  rig.ch.StepChange(0, 1, 0);  // the impedance step, the DC step not yet acted on
  ASSERT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_PRECALCULATING_MULTISINE);
  int32_t id = 0;
  ASSERT_EQ(rig.ch.CalculateMultisineWaveform(&id), S_OK);
  EXPECT_EQ(rig.ch.GetState(), IMPEDANCE_STATE_RESETTING_FRA) << "the impedance step's sweep starts";
  EXPECT_EQ(rig.exp.Count(MSG_STATUS_CHANGE, STATUS_IMPEDANCE_STEP_ABORTED), 0u);
}

TEST(Channel8140, MultisineDefinitionCommands) {
  // With a full harmonic text the MU number is 16 plus the exponent, and each MF piece covers 64
  // slots: 1024 / 64 = 16 pieces, MF0 to MF15. A text shorter than the 2^4 slots sends no pieces.
  // If only a buffer 2 point exists, buffer 1 still gets FR1.000000, so the last two rows expect
  // the same text.
  struct Case {
    const char* name;
    int32_t exponent;
    std::string harmonics;
    std::vector<std::pair<double, int32_t>> points;  // frequency, buffer
    std::string expectedStart, expectedEnd;
    size_t pieces;
  } cases[] = {
      {"h 10, every harmonic", 10, std::string(1024, '1'), {{1.0, 1}}, "MU26;MP1;MF0,ffffffffffffffff;",
       "MF15,ffffffffffffffff;FR1.000000;MB1;", 16},
      {"h 1", 1, "11", {{5.0, 1}}, "MU17;MP1;MF0,3;", "FR5.000000;MB1;", 1},
      {"h 2", 2, "1001", {{5.0, 1}}, "MU18;MP1;MF0,9;", "FR5.000000;MB1;", 1},
      {"text shorter than the slots", 4, "1", {{5.0, 1}}, "MU4;MP0;", "FR5.000000;MB1;", 0},
      {"buffer 2 without a second point", 4, "", {{100.0, 2}}, "MU4;MP0;", "FR100.000000;MB2;FR1.000000;MB1;", 0},
      {"buffer 2 and a second point", 4, "", {{100.0, 2}, {1.0, 1}}, "MU4;MP0;", "FR100.000000;MB2;FR1.000000;MB1;", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CImpedanceStep s;
    s.waveform = IMPEDANCE_WAVEFORM_MULTISINE;
    s.multisineExponent = c.exponent;
    s.harmonics = c.harmonics;
    for (const auto& [f, b] : c.points) {
      SImpedanceMeasurement m;
      m.frequency = f;
      m.multisineBuffer = b;
      s.measurements.push_back(m);
    }
    std::string text;
    CChannel8140::GenerateMultisineCommands(text, s);
    EXPECT_EQ(text.substr(0, c.expectedStart.size()), c.expectedStart);
    // Guards the subtraction below, which would wrap round for a text shorter than the expected
    // end.
    ASSERT_GE(text.size(), c.expectedEnd.size());
    EXPECT_EQ(text.substr(text.size() - c.expectedEnd.size()), c.expectedEnd);
    size_t pieces = 0;
    // The search cannot hit the data, because the hex digits are in lower case.
    for (size_t at = text.find("MF"); at != std::string::npos; at = text.find("MF", at + 2)) ++pieces;
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(Channel8140, AttributesReachTheFraFileOnlyWhenThereIsOne) {
  Rig rig;
  // The failure comes from the missing file alone; the key is kept so that the channel still knows
  // which unit channel it serves.
  EXPECT_EQ(rig.ch.SetAttribute(0, Variant::I4(static_cast<int32_t>(MakeEventWord(2, 1, 3, 2)))), E_FAIL);
  EXPECT_EQ(rig.ch.ServedChannelKey(), MakeEventWord(2, 1, 3, 2)) << "stored all the same";
  // One past the highest attribute; the links take up 1 to 5 and the key is 0.
  EXPECT_EQ(rig.ch.SetAttribute(6, Variant::I4(0)), E_INVALIDARG);
  EXPECT_EQ(rig.ch.GetAttribute(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(rig.ch.ControlChannel(nullptr, 7), E_INVALIDARG);
}

}  // namespace
