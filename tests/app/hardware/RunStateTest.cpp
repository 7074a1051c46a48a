// Live state of the hardware list's channels: run-state transitions,
// readings from the engine, the time-left estimate and the analysers' job
// queues.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "HardwareTestSupport.h"
#include "hardware/SessionSystem.h"
#include "platform/CurrentUi.h"
#include "schedule/Schedule.h"
#include "shared/TextHelpers.h"
#include "support/FakeClock.h"
#include "support/ScriptedUi.h"

using namespace hwtest;

namespace {

constexpr double kDay = 46000.0;       // some date
constexpr double kSecond = 1.0 / 86400.0;

// A schedule of normal steps (type 1) with an impedance step at `impedanceAt`.
void MakeSchedule(ScheduleClass& s, int steps, int impedanceAt = -1) {
  s.StepCount = static_cast<int16_t>(steps);
  int16_t fw = 0;
  for (int i = 0; i < steps; ++i) {
    StepClass& st = s.StepAt(i);
    st.StepType = i == impedanceAt ? StepTypeImpedance : StepTypeNormal;
    st.FirmwareStepNumber = ++fw;
    st.Duration = 3600;
  }
}

int32_t Key(int type, int id, int channel, int index) { return type << 24 | id << 16 | channel << 8 | index; }

}  // namespace

TEST(RunState, NewChannelIsBlank) {
  MainChannelClass ch;
  EXPECT_EQ(ch.Status(), 0);
  EXPECT_FALSE(ch.Paused() || ch.OverRange() || ch.Measuring() || ch.DoneFra());
  EXPECT_EQ(ch.FraFilename(), std::string(256, '\0'));  // never set: reads empty after trimming
  EXPECT_EQ(TrimString(ch.FraFilename()), "");
  ch.SetFraFilename("/data/run.fra/xx");
  EXPECT_EQ(ch.FraFilename(), Pad("/data/run.fra/xx", 256));
  EXPECT_FALSE(ch.HasImpedanceSteps());
}

TEST(RunState, StatusTransitions) {
  FreshSystem sys;
  enum Trigger { Book, StepChange, Stop, Complete, TidyUp };
  struct Case { int16_t from; Trigger t; int16_t to; };
  const Case cases[] = {
      {0, Book, 1},       {2, Book, 1},       {4, Book, 1},       {0, StepChange, 2}, {1, StepChange, 2},
      {2, StepChange, 2}, {3, StepChange, 3}, {4, StepChange, 4}, {1, Stop, 3},       {2, Stop, 3},
      {0, Complete, 0},   {1, Complete, 4},   {2, Complete, 4},   {3, Complete, 4},   {4, Complete, 4},
      {2, TidyUp, 0},     {4, TidyUp, 0},
  };
  for (const auto& c : cases) {
    MainChannelClass ch, exp;
    MakeSchedule(ch.Schedule(), 2);
    ch.SetStatus(c.from);
    exp.SetStatus(c.from == 0 ? 3 : 0);  // the experiment's value is overwritten by booking
    switch (c.t) {
      case Book: ch.Book(exp, "\\d.dat", "/p/e.exp", 3, kDay); break;
      case StepChange: ch.StepNumberChange(2, 0, 0, kDay); break;
      case Stop: ch.SetStatus(ChannelStopping); break;
      case Complete: ch.ChannelComplete(); break;
      case TidyUp: ch.SetStatus(ChannelIdle); break;
    }
    EXPECT_EQ(ch.Status(), c.to) << "from " << c.from << " trigger " << c.t;
  }
}

TEST(RunState, BookingResetsTheRunAndKeepsTheRest) {
  MainChannelClass sysCh, expCh;
  sysCh.SetPaused(true);
  sysCh.SetSafetyLimit(3);
  sysCh.SetOverRange(true);
  sysCh.SetVoltage(4.1f);
  sysCh.SetAuxTemperature(300);
  sysCh.SetPointNumber(9);
  sysCh.SetCurrentFirmwareStepNumber(5);
  sysCh.SetCurrentRange(4);
  sysCh.SetTakenFirstReadingYet(true);
  sysCh.SetFrequency(10);
  sysCh.SetPausePeriod(0.5);
  expCh.SetConfigured(true);
  expCh.SetScheduleFilename("\\c.tsc");
  MakeSchedule(expCh.Schedule(), 4);
  expCh.SetCurrentStepNumber(2);
  expCh.SetFraSystemNumber(6);
  expCh.SetFraFileHandle(3);
  sysCh.Book(expCh, "\\d.dat", "/p/e.exp", 5, kDay);
  EXPECT_EQ(sysCh.Status(), 1);
  EXPECT_TRUE(sysCh.Configured());
  EXPECT_EQ(sysCh.Schedule().StepCount, 4);
  EXPECT_EQ(sysCh.CurrentStepNumber(), 2);
  EXPECT_EQ(sysCh.FraSystemNumber(), 6);
  EXPECT_EQ(sysCh.FraFileHandle(), 3);
  EXPECT_EQ(sysCh.ExperimentID(), 5);
  EXPECT_EQ(TrimString(sysCh.ExpFilename()), "/p/e.exp");
  EXPECT_FALSE(sysCh.Paused() || sysCh.OverRange() || sysCh.TakenFirstReadingYet());
  EXPECT_EQ(sysCh.SafetyLimit(), 0);
  EXPECT_EQ(sysCh.Voltage(), 0);
  EXPECT_EQ(sysCh.Frequency(), 0);
  EXPECT_EQ(sysCh.PauseTime(), kDay);
  EXPECT_EQ(sysCh.PausePeriod(), 0);
  // Kept from the previous run.
  EXPECT_EQ(sysCh.AuxTemperature(), 300);
  EXPECT_EQ(sysCh.PointNumber(), 9);
  EXPECT_EQ(sysCh.CurrentFirmwareStepNumber(), 5);
  EXPECT_EQ(sysCh.CurrentRange(), 4);

  // A channel whose schedule name is blank leaves the target's schedule alone.
  MainChannelClass blank;
  sysCh.Copy(blank);
  EXPECT_EQ(sysCh.Schedule().StepCount, 4);
}

TEST(RunState, StepChangeFindsTheStepAndRanges) {
  MainChannelClass ch;
  ScheduleClass& s = ch.Schedule();
  MakeSchedule(s, 5);
  s.StepAt(3).FirmwareStepNumber = 2;  // two steps carry 2: the first wins
  s.StepAt(1).VoltageRange = 2;
  s.StepAt(1).CurrentRange = 0;
  ch.SetCurrentRange(5);
  ch.SetPausePeriod(1);
  EXPECT_FALSE(ch.StepNumberChange(2, 7, 70000, kDay));
  EXPECT_EQ(ch.CurrentStepNumber(), 1);
  EXPECT_EQ(s.StepIndex, 1);
  EXPECT_EQ(ch.VoltageRange(), 2);
  EXPECT_EQ(ch.CurrentRange(), 5);  // auto-range leaves the last reported range
  EXPECT_EQ(ch.CurrentStepRepeatNumber(), 7);
  EXPECT_EQ(ch.CurrentScheduleRepeatNumber(), 32767);  // beyond 16 bits: held at the limit
  EXPECT_EQ(ch.CurrentStepStartTime(), kDay);
  EXPECT_EQ(ch.PausePeriod(), 0);

  // No match: the current step and the cursor stay, and no step's ranges
  // or type are taken (the last step is an impedance step with fixed ranges).
  s.StepAt(4).StepType = StepTypeImpedance;
  s.StepAt(4).VoltageRange = 3;
  s.StepAt(4).CurrentRange = 9;
  EXPECT_FALSE(ch.StepNumberChange(99, 0, 0, kDay + 1));
  EXPECT_EQ(ch.CurrentFirmwareStepNumber(), 99);
  EXPECT_EQ(ch.CurrentStepNumber(), 1);
  EXPECT_EQ(s.StepIndex, 1);
  EXPECT_EQ(ch.VoltageRange(), 2);
  EXPECT_EQ(ch.CurrentRange(), 5);
  EXPECT_EQ(ch.CurrentStepStartTime(), kDay + 1);  // the step clock restarts all the same
  // An empty schedule: no step examined either.
  MainChannelClass empty;
  empty.SetVoltageRange(1);
  EXPECT_FALSE(empty.StepNumberChange(1, 1, 1, kDay));
  EXPECT_EQ(empty.VoltageRange(), 1);
}

TEST(RunState, StepChangeQueuesImpedanceJobsInGpibMode) {
  FreshSystem sys(1);
  TraceCapture trace;
  SystemClass& list = TheSystem();
  list.FraAt(4).SetName("Norvane 5960");
  MainChannelClass& ch = list.UnitAt(2).MainChannelAt(5);
  MakeSchedule(ch.Schedule(), 3, 1);
  ch.SetFraSystemNumber(4);
  ASSERT_TRUE(list.StepNumberChange(2, 5, 0, 2, 0, kDay));
  EXPECT_TRUE(trace.Has("Current step (2) is an impedance step. Add to FRA job queue"));
  ASSERT_EQ(list.FraAt(4).NumberOfJobs(), 1);
  list.FraAt(4).SetJobQueueIndex(0);
  EXPECT_EQ(list.FraAt(4).JobUnit(), 2);
  EXPECT_EQ(list.FraAt(4).JobChannel(), 5);

  // An analyser number outside the list queues nothing, with a trace line.
  ch.SetFraSystemNumber(96);
  EXPECT_TRUE(list.StepNumberChange(2, 5, 0, 2, 0, kDay));
  EXPECT_TRUE(trace.HasPart("FRA 96 is not in the hardware list"));
  // So does an event naming a unit or channel outside the list.
  EXPECT_FALSE(list.StepNumberChange(12, 0, 0, 1, 0, kDay));
  EXPECT_FALSE(list.StepNumberChange(0, 8, 0, 1, 0, kDay));
  EXPECT_TRUE(trace.HasPart("StepNumberChange : unit 12, channel 0 is not in the hardware list"));
  EXPECT_EQ(list.SystemChannel(-1, 0, "x"), nullptr);
}

TEST(RunState, ChannelEventsStayInsideTheList) {
  FreshSystem sys;
  TraceCapture trace;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scoped(&ui);
  SystemClass& list = TheSystem();
  MainChannelClass& ch = list.UnitAt(11).MainChannelAt(7);
  ch.SetStatus(ChannelRunning);
  ch.SetMeasuring(true);
  ch.SetFrequency(10);

  EXPECT_TRUE(list.ChannelPause(11, 7));
  EXPECT_TRUE(ch.Paused());
  EXPECT_TRUE(list.ChannelResume(11, 7));
  EXPECT_FALSE(ch.Paused());
  EXPECT_TRUE(list.VoltageRangeChange(11, 7, 3));
  EXPECT_TRUE(list.CurrentRangeChange(11, 7, 6));
  EXPECT_EQ(ch.VoltageRange(), 3);
  EXPECT_EQ(ch.CurrentRange(), 6);
  ASSERT_TRUE(list.SafetyLimitExceeded(11, 7, 5).has_value());
  EXPECT_EQ(ch.SafetyLimit(), 5);
  EXPECT_TRUE(list.ChannelComplete(11, 7));
  EXPECT_EQ(ch.Status(), ChannelCompleted);
  EXPECT_FALSE(ch.Measuring());
  EXPECT_EQ(ch.Frequency(), 0);
  EXPECT_TRUE(trace.Has("ActiveX_RaiseStatusChange : Channel complete (Measuring)"));
  MainChannelClass& idle = list.UnitAt(0).MainChannelAt(0);
  EXPECT_FALSE(list.ChannelComplete(0, 0));
  EXPECT_EQ(idle.Status(), ChannelIdle);
  EXPECT_TRUE(trace.Has("ActiveX_RaiseStatusChange : Channel complete (NOT Measuring)"));

  // Every event naming a unit or channel outside the list is ignored with a
  // trace line.
  struct Case { int16_t unit, channel; };
  for (const Case& c : {Case{12, 0}, Case{-1, 0}, Case{0, 8}, Case{100, 0}, Case{0, -1}}) {
    trace.lines.clear();
    EXPECT_FALSE(list.ChannelPause(c.unit, c.channel));
    EXPECT_FALSE(list.ChannelResume(c.unit, c.channel));
    EXPECT_FALSE(list.VoltageRangeChange(c.unit, c.channel, 1));
    EXPECT_FALSE(list.CurrentRangeChange(c.unit, c.channel, 1));
    EXPECT_FALSE(list.SafetyLimitExceeded(c.unit, c.channel, 1).has_value());
    EXPECT_FALSE(list.ChannelComplete(c.unit, c.channel));
    const std::string where =
        " : unit " + std::to_string(c.unit) + ", channel " + std::to_string(c.channel) + " is not in the hardware list; ignored";
    for (const char* event :
         {"ChannelPause", "ChannelResume", "VoltageRangeChange", "CurrentRangeChange", "SafetyLimitExceeded", "StatusChange"})
      EXPECT_TRUE(trace.Has(event + where)) << event << where;
  }
  EXPECT_TRUE(ui.statusTexts.empty());
}

TEST(RunState, PausesAndSafetyLimits) {
  MainChannelClass ch;
  // A user pause at 10:00:00 and resume at 10:02:30 add 150 s.
  ch.UserPause(kDay + 36000 * kSecond);
  ch.UserResume(kDay + 36150 * kSecond);
  EXPECT_NEAR(ch.PausePeriod(), 0.0017361, 1e-7);

  // Step change at 10:00, safety pause at 10:20, user resume at 10:25: 25 minutes.
  MainChannelClass c2;
  MakeSchedule(c2.Schedule(), 1);
  c2.StepNumberChange(1, 0, 0, kDay + 36000 * kSecond);
  c2.SafetyLimitExceeded(1, platform::ui());
  EXPECT_TRUE(c2.Paused());
  c2.UserResume(kDay + 37500 * kSecond);
  EXPECT_NEAR(c2.PausePeriod(), 0.0173611, 1e-7);
  EXPECT_EQ(c2.SafetyLimit(), 0);
  EXPECT_FALSE(c2.Paused());

  struct Case { int16_t reason; int16_t limit; bool paused, over, restart, refresh; const char* trace; };
  const Case cases[] = {
      {0, 0, false, true, false, true, "Over-range!"},
      {1, 1, true, false, false, true, ""},
      {6, 6, true, false, false, true, ""},
      {10, 10, true, false, false, true, ""},
      {7, 0, false, false, false, false, ""},
      {8, 0, false, false, false, false, ""},
      {9, 0, false, false, true, false, ""},
      {11, 0, false, true, false, true, "FRA current over-range!"},
      {12, 0, false, true, false, true, "FRA voltage over-range!"},
      {13, 0, false, true, false, true, "FRA auto-integration failed!"},
      {14, 0, false, false, false, false, "Bad safety limit code"},
      {-1, 0, false, false, false, false, "Bad safety limit code"},
  };
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scoped(&ui);
  TraceCapture trace;
  for (const auto& c : cases) {
    MainChannelClass m;
    SafetyLimitOutcome o = m.SafetyLimitExceeded(c.reason, ui);
    if (*c.trace) {
      EXPECT_EQ(trace.lines.back(), c.trace);
    }
    EXPECT_EQ(m.SafetyLimit(), c.limit) << c.reason;
    EXPECT_EQ(m.Paused(), c.paused) << c.reason;
    EXPECT_EQ(m.OverRange(), c.over) << c.reason;
    EXPECT_EQ(o.restart, c.restart) << c.reason;
    EXPECT_EQ(o.refresh, c.refresh) << c.reason;
    EXPECT_EQ(o.trace, c.trace) << c.reason;
  }
  EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{"Over-range!", "FRA current over-range!",
                                                      "FRA voltage over-range!", "FRA auto-integration failed!"}));
  MainChannelClass r;
  r.SetSafetyLimit(3);
  r.SafetyLimitExceeded(9, ui);
  EXPECT_EQ(r.SafetyLimit(), 3);  // until both restart commands succeed
  r.RestartSucceeded();
  EXPECT_EQ(r.SafetyLimit(), 0);
}

TEST(TimeLeft, DurationSteps) {
  struct Case { float duration; double pauseSeconds; double elapsedSeconds; int32_t expected; };
  const Case cases[] = {
      {3600, 0, 1000, 2600}, {3600, 300, 1000, 2900}, {3600, 0, 4000, 0},
      {3600, 0, -5, 3600},   {2.5f, 0, 0, 2},          {3.5f, 0, 0, 4},
      {3e9f, 0, 0, 0},  // beyond 32 bits: counts as 0
  };
  for (const auto& c : cases) {
    MainChannelClass ch;
    MakeSchedule(ch.Schedule(), 2);
    ch.Schedule().StepAt(1).Duration = c.duration;
    ch.SetCurrentStepNumber(1);
    ch.Schedule().StepIndex = 1;
    ch.SetCurrentStepStartTime(kDay);
    ch.SetPausePeriod(c.pauseSeconds / 86400.0);
    EXPECT_EQ(ch.CalcEstTimeLeft(kDay + c.elapsedSeconds * kSecond, TheSystem().CommsMode()), c.expected) << c.duration << " " << c.elapsedSeconds;
    EXPECT_EQ(ch.Schedule().StepIndex, 1);
  }
  // A start time never set gives the full allowed time; a paused channel
  // gives the previous estimate.
  MainChannelClass ch;
  MakeSchedule(ch.Schedule(), 1);
  EXPECT_EQ(ch.CalcEstTimeLeft(kDay, TheSystem().CommsMode()), 3600);
  MainChannelClass p;
  MakeSchedule(p.Schedule(), 1);
  p.SetPaused(true);
  EXPECT_EQ(p.CalcEstTimeLeft(kDay, TheSystem().CommsMode()), 0);
  p.SetPaused(false);
  p.SetCurrentStepStartTime(kDay);
  EXPECT_EQ(p.CalcEstTimeLeft(kDay + 100 * kSecond, TheSystem().CommsMode()), 3500);
  p.SetPaused(true);
  EXPECT_EQ(p.CalcEstTimeLeft(kDay + 900 * kSecond, TheSystem().CommsMode()), 3500);
}

TEST(TimeLeft, ImpedanceSteps) {
  struct Case {
    int16_t mode;
    bool seconds;
    float period;
    float frequency;
    bool spectral;
    int32_t expected;
    float start = 1, end = 100;
  };
  const Case cases[] = {
      {0, true, 2, 0, false, 6},     // 3 x 2.15 s
      {0, true, 2, 10, false, 2},    // after 10 Hz: one point left
      {0, true, 2, 100, false, 0},   // last point measured
      {1, true, 2, 0, false, 9},     // GPIB: 3 x 3 s
      {0, false, 10, 0, false, 12},  // 10 cycles: 10.15 + 1.15 + 0.25
      {0, true, 2, 55, false, 6},    // a frequency of no entry counts every point
      {0, true, 2, 10, true, 2},     // multisine: one point at its base frequency
      {1, true, 0.5f, 0, false, 4, 10, 1000},  // GPIB: 3 x 1.5 s = 4.5 s, halves to even
  };
  for (const auto& c : cases) {
    FreshSystem sys(c.mode);
    MainChannelClass ch;
    MakeSchedule(ch.Schedule(), 1, 0);
    StepClass& st = ch.Schedule().StepAt(0);
    st.LogSweep = true;
    st.FreqStart = c.start;
    st.FreqEnd = c.end;
    st.NumFreqPoints = 1;
    st.IntegrationSeconds = c.seconds;
    st.IntegrationPeriod = c.period;
    st.SpectralAnalysis = c.spectral;
    st.BaseFreq = 1;
    ch.SetFrequency(c.frequency);
    EXPECT_EQ(ch.CalcEstTimeLeft(kDay, TheSystem().CommsMode()), c.expected) << c.mode << " " << c.frequency;
  }
}

TEST(Readings, DcAndImpedanceSets) {
  FreshSystem sys;
  TraceCapture trace;
  SystemClass& list = TheSystem();
  MainChannelClass& ch = list.UnitAt(1).MainChannelAt(3);
  ch.SetAuxVoltage1(9);
  ch.SetAuxTemperature(300);
  // Voltage and current only: the auxiliary members get their defaults.
  ASSERT_EQ(0, list.StoreReadings({{Key(2, 1, 3, 0), 3.7}, {Key(2, 1, 3, 1), -0.5}, {Key(2, 1, 3, 7), 123}}));
  EXPECT_FLOAT_EQ(ch.Voltage(), 3.7f);
  EXPECT_FLOAT_EQ(ch.Current(), -0.5f);
  EXPECT_EQ(ch.AuxVoltage1(), 0);
  EXPECT_EQ(ch.AuxTemperature(), -1);
  EXPECT_TRUE(ch.NewReading() && ch.TakenFirstReadingYet());
  // A set without voltage stores 0; two channels' sets stand together.
  MainChannelClass& other = list.UnitAt(1).MainChannelAt(4);
  ASSERT_EQ(0, list.StoreReadings({{Key(2, 1, 3, 1), 1.0}, {Key(2, 1, 3, 6), 298.0}, {Key(2, 1, 4, 0), 2.0}}));
  EXPECT_EQ(ch.Voltage(), 0);
  EXPECT_EQ(ch.AuxTemperature(), 298);
  EXPECT_EQ(other.Voltage(), 2);

  // Impedance sets name the channel in readings 1 and 2; reading 24 restarts the count.
  ch.SetPointNumber(17);
  ASSERT_EQ(0, list.StoreReadings({{Key(3, 100, 0, 0), 1000}, {Key(3, 100, 0, 1), 1}, {Key(3, 100, 0, 2), 3},
                                  {Key(3, 100, 0, 4), 0.1}, {Key(3, 100, 0, 24), 1}}));
  EXPECT_EQ(ch.PointNumber(), 1);
  EXPECT_EQ(ch.Frequency(), 1000);
  EXPECT_FLOAT_EQ(ch.Vreal(), 0.1f);
  EXPECT_TRUE(ch.NewImpedanceReading());
  EXPECT_TRUE(trace.Has("Last FRA Reading : Unit 1, Chan 3 : Point = 17"));
  ASSERT_EQ(0, list.StoreReadings({{Key(3, 100, 0, 0), 500}, {Key(3, 100, 0, 1), 1}, {Key(3, 100, 0, 2), 3}}));
  EXPECT_EQ(ch.PointNumber(), 2);
  EXPECT_EQ(ch.Vreal(), 0);

  // Other instrument types change nothing.
  ASSERT_EQ(0, list.StoreReadings({{Key(1, 1, 3, 0), 9.0}, {Key(4, 1, 3, 0), 9.0}}));
  EXPECT_EQ(ch.Voltage(), 0);

  list.ClearNewReadingFlags();
  EXPECT_FALSE(ch.NewReading() || ch.NewImpedanceReading());
  EXPECT_TRUE(ch.TakenFirstReadingYet());
}

TEST(Readings, OutsideTheListAndBadValues) {
  FreshSystem sys;
  TraceCapture trace;
  SystemClass& list = TheSystem();
  MainChannelClass& ch = list.UnitAt(0).MainChannelAt(0);
  // Sets naming a unit or channel beyond the list are bad sets: skipped,
  // counted, and the sets after them stored.
  EXPECT_EQ(4, list.StoreReadings({{Key(2, 12, 0, 0), 1.0}, {Key(2, 0, 8, 0), 1.0}, {Key(2, 255, 255, 0), 1.0},
                                   {Key(3, 100, 0, 1), 40}, {Key(3, 100, 0, 2), 0}, {Key(2, 0, 0, 0), 4.0}}));
  EXPECT_EQ(ch.Voltage(), 4);

  // A value that is no 32-bit float spoils its own set only.
  EXPECT_EQ(1, list.StoreReadings({{Key(2, 0, 0, 0), 1.0}, {Key(2, 0, 1, 0), 1e300}, {Key(2, 0, 1, 1), 2.0},
                                   {Key(2, 0, 2, 0), 7.0}}));
  EXPECT_EQ(ch.Voltage(), 1);
  EXPECT_EQ(list.UnitAt(0).MainChannelAt(1).Current(), 0);
  EXPECT_EQ(list.UnitAt(0).MainChannelAt(2).Voltage(), 7);
  EXPECT_EQ(1, list.StoreReadings({{Key(2, 0, 0, 0), std::nan("")}}));
  EXPECT_EQ(ch.Voltage(), 1);
  // A channel number beyond 16 bits and a point count at its limit.
  EXPECT_EQ(1, list.StoreReadings({{Key(3, 100, 0, 1), 0}, {Key(3, 100, 0, 2), 40000}}));
  ch.SetPointNumber(2147483647);
  EXPECT_EQ(1, list.StoreReadings({{Key(3, 100, 0, 1), 0}, {Key(3, 100, 0, 2), 0}}));
  EXPECT_EQ(ch.PointNumber(), 2147483647);
  // An impedance set naming no cell channel is not stored, and is no error.
  ch.SetPointNumber(5);
  EXPECT_EQ(0, list.StoreReadings({{Key(3, 100, 0, 0), 10}, {Key(3, 100, 0, 4), 1}}));
  EXPECT_EQ(ch.PointNumber(), 5);
  EXPECT_EQ(0, list.StoreReadings({}));
}

TEST(JobQueue, OrderDuplicatesAndMisuse) {
  TraceCapture trace;
  FraClass f;
  f.AddJobToQueue(2, 5);
  f.AddJobToQueue(2, 5);
  EXPECT_TRUE(trace.Has("Adding FRA job to queue at position 1"));
  EXPECT_TRUE(trace.Has("Adding FRA job to queue at position 2"));
  EXPECT_TRUE(trace.Has("Job already in queue for unit 2, channel 5"));
  EXPECT_EQ(f.NumberOfJobs(), 1);
  f.RemoveTopmostJob();

  auto jobs = [&f] {
    std::vector<std::pair<int, int>> v;
    for (int16_t i = 0; i < f.NumberOfJobs(); ++i) {
      f.SetJobQueueIndex(i);
      v.emplace_back(f.JobUnit(), f.JobChannel());
    }
    return v;
  };
  f.AddJobToQueue(0, 1);
  f.AddJobToQueue(3, 2);
  f.AddJobToQueue(0, 4);
  f.RemoveJob(1);
  EXPECT_TRUE(trace.Has("Removing FRA job 1 from queue. Jobcount now =  2"));
  EXPECT_EQ(jobs(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 4}}));
  f.AddJobToQueue(3, 2);
  f.RemoveTopmostJob();
  EXPECT_TRUE(trace.Has("Removing topmost FRA job from queue. Jobcount now =  2"));
  EXPECT_EQ(jobs(), (std::vector<std::pair<int, int>>{{0, 4}, {3, 2}}));
  f.RemoveJob(1);  // the last position: nothing moves
  EXPECT_EQ(jobs(), (std::vector<std::pair<int, int>>{{0, 4}}));

  // Misuse: removing from an empty queue and at positions that hold no job.
  f.RemoveTopmostJob();
  f.RemoveTopmostJob();
  EXPECT_EQ(f.NumberOfJobs(), 0);
  f.RemoveJob(0);
  f.RemoveJob(-1);
  EXPECT_EQ(f.NumberOfJobs(), 0);
  f.AddJobToQueue(7, 7);
  EXPECT_TRUE(trace.Has("Adding FRA job to queue at position 1"));
  EXPECT_EQ(jobs(), (std::vector<std::pair<int, int>>{{7, 7}}));
  // A sweep ending after its own job was removed by a stop leaves the next
  // channel's job alone.
  f.AddJobToQueue(1, 1);
  EXPECT_FALSE(f.RemoveTopmostJob(3, 3));
  EXPECT_EQ(jobs(), (std::vector<std::pair<int, int>>{{7, 7}, {1, 1}}));
  EXPECT_TRUE(f.RemoveTopmostJob(7, 7));
  EXPECT_EQ(jobs(), (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_TRUE(f.RemoveTopmostJob(1, 1));
  EXPECT_FALSE(f.RemoveTopmostJob(1, 1));
  EXPECT_EQ(f.NumberOfJobs(), 0);
  f.SetJobQueueIndex(100);
  EXPECT_THROW(f.JobUnit(), platform::AppError);
  f.SetJobQueueIndex(99);
  EXPECT_NO_THROW(f.JobChannel());

  // All 96 unit channels fit; queues of different analysers are independent.
  FreshSystem sys;
  SystemClass& list = TheSystem();
  for (int u = 0; u < 12; ++u)
    for (int c = 0; c < 8; ++c) list.FraAt(0).AddJobToQueue(u, c);
  list.FraAt(1).AddJobToQueue(4, 4);
  EXPECT_EQ(list.FraAt(0).NumberOfJobs(), 96);
  list.RemoveFraJobs(4, 4);
  EXPECT_EQ(list.FraAt(0).NumberOfJobs(), 95);
  EXPECT_EQ(list.FraAt(1).NumberOfJobs(), 0);
  list.EmptyFraQueues();
  EXPECT_EQ(list.FraAt(0).NumberOfJobs(), 0);
}

TEST(RunState, NowIsTheProgramsDateValue) {
  testsupport::FakeClock clock;
  testsupport::ScopedClock scoped(&clock);
  const char* prevTz = std::getenv("TZ");
  std::string saved = prevTz ? prevTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  clock.SetWall(std::chrono::system_clock::from_time_t(946684800));  // 1 January 2000, midnight
  EXPECT_DOUBLE_EQ(hardware::NowDate(clock), 36526.0);
  clock.Advance(6 * 3600 * 1000);
  EXPECT_DOUBLE_EQ(hardware::NowDate(clock), 36526.25);
  if (prevTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
