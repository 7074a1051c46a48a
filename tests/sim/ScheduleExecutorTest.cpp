// The simulated unit runs the schedules it is sent: schedule strings read
// whole or refused with the unit's reply, every exit kind on a cell whose
// voltage rises linearly with charge, exit groups, loops, schedule repeats,
// stop, pause and the held impedance step; strings built by the program's
// own builders run as worked out by hand, and the engine's decoder reads
// the step changes and readings from the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/datafiles/CReadingDecoder.h"
#include "sim/ScheduleExecutor.h"
#include "sim/ScheduleProgram.h"
#include "sim/SimulatedUnit.h"
#include "StepBuilders.h"

using gsim::ChannelExecutor;
using gsim::ExecutionEvent;
using gsim::ScheduleRunner;
using gsim::SimCell;
using Kind = gsim::ExecutionEvent::Kind;

namespace {

// 3.0 V empty, 4.2 V at 360 As, 0.1 ohm: on charge at 1 A the terminal
// voltage is 3.1 V + t / 300 s.
SimCell Cell(double charge = 0, double resistance = 0.1) {
  SimCell c;
  c.emptyVoltage = 3.0;
  c.fullVoltage = 4.2;
  c.capacity = 360;
  c.seriesResistance = resistance;
  c.charge = charge;
  return c;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

gsim::ScheduleProgram Program(const std::string& text) {
  gsim::ScheduleParse p = gsim::ParseSchedule(Split(text));
  EXPECT_EQ(p.reply, "00:") << text;
  return p.program.value_or(gsim::ScheduleProgram{});
}

std::vector<ExecutionEvent> Only(const std::vector<ExecutionEvent>& events, Kind kind) {
  std::vector<ExecutionEvent> out;
  for (const auto& e : events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

// Sends a command string as the unit reads it: "CH<n>;" selects the channel
// for the commands after it. Returns the first reply that is not "00:".
std::string Send(ScheduleRunner& runner, const std::string& text, int64_t nowMs = 0) {
  static int channel = 0;
  std::string reply = "00:";
  for (const std::string& c : Split(text)) {
    if (c.size() > 2 && c.rfind("CH", 0) == 0) {
      channel = std::stoi(c.substr(2));
      continue;
    }
    auto r = runner.Command(channel, c, nowMs);
    if (r && reply == "00:") reply = *r;
  }
  return reply;
}

}  // namespace

TEST(SimulatedSchedules, BadStringsAreRefusedWholeWithTheReplyCodeAndTheCommand) {
  struct Case {
    const char* text;
    const char* reply;
  } cases[] = {
      {"US1;SN1;PO1;QZ1;SD10;", "01:QZ1"},
      {"US1;SN1;po1;", "01:po1"},
      {"US1;XT60;SN1;", "01:XT60"},  // an exit before any step
      {"US1;SN;", "02:SN"},
      {"US1;SN1;UE1;", "02:UE1"},
      {"US1;SN1;SD;", "02:SD"},
      {"US1;SN1;RI1,2;", "02:RI1,2"},
      {"US0;", "03:US0"},
      {"US32768;", "03:US32768"},
      {"US1;SN1;UR40000;", "03:UR40000"},
      {"US1;SN1;RI7;", "03:RI7"},
      {"US1;SN1;PO2;", "03:PO2"},
      {"US1;SN1;MI9;", "03:MI9"},
      {"US1;SN1;SD-1;", "03:SD-1"},
      {"US1;SN1;SDinf;", "03:SDinf"},
      {"US1;SN1;XB4,2;", "02:XB4,2"},  // a decimal comma reads as two arguments
      {"US1;SN1;XBfour;", "03:XBfour"},
  };
  for (const auto& c : cases) {
    gsim::ScheduleParse p = gsim::ParseSchedule(Split(c.text));
    EXPECT_EQ(p.reply, c.reply) << c.text;
    EXPECT_FALSE(p.program) << c.text;
  }

  // Through the unit: the refused channel will not start, and a good
  // schedule sent afterwards replaces the refusal.
  ScheduleRunner unit;
  EXPECT_EQ(Send(unit, "CH3;UB;US1;SN1;PO1;QA1;SD10;XQ;UF;"), "02:XQ");
  EXPECT_EQ(Send(unit, "CH3;CC;"), "04:CC");
  EXPECT_EQ(unit.Readings(3, 0), nullptr);
  EXPECT_EQ(Send(unit, "CH3;UB;US1;SN1;PO1;QA1;SD10;UF;"), "00:");
  EXPECT_EQ(Send(unit, "CH3;CC;"), "00:");
  EXPECT_NE(unit.Readings(3, 0), nullptr);
  // A channel that never had a schedule takes a trigger and does nothing.
  EXPECT_EQ(Send(unit, "CH4;CC;"), "00:");
  EXPECT_EQ(unit.Readings(4, 0), nullptr);
}

TEST(SimulatedSchedules, EachExitKindEndsTheStepWhenTheCellGetsThere) {
  struct Case {
    const char* name;
    SimCell cell;
    const char* step;
    double end;  // s
    double tolerance;
  } cases[] = {
      {"time", Cell(), "PO1;QA0.5;SD10000;XT60;", 60, 1e-9},
      {"voltage rising on charge", Cell(), "PO1;QA1;SD10000;XB3.4;", 90, 0.011},
      {"voltage falling on discharge", Cell(360), "PO1;QA-1;SD10000;XA3.8;", 90, 0.011},
      // Constant voltage 4 V from empty through 0.5 ohm: 2 A falling with a
      // time constant of 0.5 x 360 / 1.2 = 150 s.
      {"current falling at constant voltage", Cell(0, 0.5), "PO0;QA4;SD10000;XC0.5;", 150 * std::log(4.0), 0.05},
      // Discharge through 4 ohm: the open-circuit voltage decays with a time
      // constant of 4.1 x 300 s; the current reaches -0.9 A at 3.69 V.
      {"current rising through a resistance", Cell(360), "PO5;QA4;SD10000;XD-0.9;", 1230 * std::log(4.2 / 3.69), 0.05},
      {"charge passed on charge", Cell(), "PO1;QA0.5;SD10000;XV90;", 180, 0.011},
      {"charge passed on discharge", Cell(360), "PO1;QA-0.5;SD10000;XU-90;", 180, 0.011},
      {"power", Cell(), "PO3;QA0.4;SD10000;XF0.3;", 0.01, 1e-9},  // 0.4 W from the start
      {"resistance", Cell(360), "PO5;QA4;SD10000;XH-4.1;", 0.01, 1e-9},  // V / I = -4 ohm at once
      {"duration", Cell(), "PO1;QA0;SD45;", 45, 1e-9},
      {"temperature at or above", Cell(), "PO1;QA0;SD30;XP298;", 0.01, 1e-9},
      {"temperature at or below: never", Cell(), "PO1;QA0;SD30;XO298;", 30, 1e-9},
  };
  for (const auto& c : cases) {
    ChannelExecutor run(Program(std::string("US1;SN1;") + c.step), c.cell);
    run.RunToEnd(20000);
    ASSERT_TRUE(run.Finished()) << c.name;
    EXPECT_NEAR(run.Time(), c.end, c.tolerance) << c.name;
    // The unit reads the cell as the step ends.
    const auto readings = Only(run.Events(), Kind::Reading);
    ASSERT_FALSE(readings.empty()) << c.name;
    EXPECT_DOUBLE_EQ(readings.back().time, run.Time()) << c.name;
  }
}

TEST(SimulatedSchedules, AllConditionsOfAGroupMustHoldAndAnyGroupEndsTheStep) {
  // Charge at 1 A from empty: 3.2 V at 30 s, 3.9 V at 240 s.
  struct Case {
    const char* exits;
    double end;
  } cases[] = {
      {"XB3.2;XT100;", 100},               // one group: both must hold
      {"SS;XB3.2;XT100;SS;XT200;", 100},  // the first of two groups
      {"SS;XB3.9;XT100;SS;XT200;", 200},  // the second group comes first
      {"XT150;SS;XB3.2;XT100;", 100},      // a single first group goes without a marker
      {"SS;XB3.9;SS;XT250;XB3.2;", 240},
      {"SS;SS;XT70;", 70},                 // an empty group never ends a step
  };
  for (const auto& c : cases) {
    ChannelExecutor run(Program(std::string("US1;SN1;PO1;QA1;SD10000;") + c.exits), Cell());
    run.RunToEnd();
    EXPECT_NEAR(run.Time(), c.end, 0.011) << c.exits;
  }
}

TEST(SimulatedSchedules, LoopsRepeatStepsAndSchedulesRepeatWhole) {
  // An outer loop run twice around an inner loop run three times, then a
  // last step; the whole schedule twice.
  ChannelExecutor run(Program("US2;"
                              "SN1;UR2;PO1;QA0;SD10;"
                              "SN2;UR3;UE;PO1;QA0;SD5;"
                              "SN3;UE;PO1;QA0;SD1;"
                              "SN4;PO1;QA0;SD2;"),
                      Cell());
  run.RunToEnd();
  struct Seen {
    int step, stepRepeat, scheduleRepeat;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const auto& e : Only(run.Events(), Kind::Step)) seen.push_back({e.step, e.stepRepeat, e.scheduleRepeat});
  std::vector<Seen> once = {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {3, 1, 0},
                            {1, 2, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {3, 2, 0}, {4, 1, 0}};
  std::vector<Seen> expected;
  for (int r = 1; r <= 2; ++r)
    for (Seen s : once) expected.push_back({s.step, s.stepRepeat, r});
  EXPECT_EQ(seen, expected);
  EXPECT_NEAR(run.Time(), 2 * (2 * (10 + 3 * 5 + 1) + 2), 1e-9);

  // A loop end without a loop is passed over.
  ChannelExecutor stray(Program("US1;SN1;UE;PO1;QA0;SD3;SN2;PO1;QA0;SD4;"), Cell());
  stray.RunToEnd();
  EXPECT_EQ(Only(stray.Events(), Kind::Step).size(), 2u);
  EXPECT_NEAR(stray.Time(), 7, 1e-9);
}

TEST(SimulatedSchedules, StopPauseSkipAndTheHeldImpedanceStep) {
  // Stop: the completion words at once, nothing after them.
  ChannelExecutor stopped(Program("US1;SN1;PO1;QA1;SD100;SN2;PO1;QA0;SD100;"), Cell());
  stopped.Stop(30);
  EXPECT_TRUE(stopped.Finished());
  EXPECT_EQ(stopped.Events().back().kind, Kind::Complete);
  EXPECT_DOUBLE_EQ(stopped.Events().back().time, 30);
  EXPECT_NEAR(stopped.Cell().charge, 30, 1e-6);
  stopped.AdvanceTo(500);
  EXPECT_DOUBLE_EQ(stopped.Time(), 30);

  // A pause keeps the step's clock and the cell as they are.
  ChannelExecutor paused(Program("US1;SN1;PO1;QA1;SD100;"), Cell());
  paused.Pause(40);
  paused.AdvanceTo(1000);
  EXPECT_NEAR(paused.Cell().charge, 40, 1e-6);
  paused.Resume(1000);
  paused.RunToEnd();
  EXPECT_NEAR(paused.Time(), 1060, 1e-9);
  EXPECT_NEAR(paused.Cell().charge, 100, 1e-6);

  // A year-long step (an impedance step's DC state) is held until skipped;
  // its stream waits at the hold and goes on after the skip.
  ChannelExecutor held(Program("US1;SN1;PO1;QA0;SD5;SN2;PO0;QA3.5;SD3.1536E+07;SN3;PO1;QA0;SD5;"), Cell());
  held.AdvanceTo(1000);
  EXPECT_TRUE(held.Held());
  auto stream = held.Stream();
  stream->Answer(100000, 0);
  EXPECT_TRUE(stream->Holding());
  held.Skip(1000);
  held.RunToEnd();
  EXPECT_TRUE(held.Finished());
  EXPECT_NEAR(held.Time(), 1005, 1e-9);
  EXPECT_FALSE(stream->Holding());
  stream->Answer(100000, 0);
  EXPECT_TRUE(stream->Finished());

  // Skip moves a running step on at once.
  ChannelExecutor skipped(Program("US1;SN1;PO1;QA0;SD100;SN2;PO1;QA0;SD5;"), Cell());
  skipped.Skip(12);
  skipped.RunToEnd();
  EXPECT_NEAR(skipped.Time(), 17, 1e-9);
}

TEST(SimulatedSchedules, SafetyLimitsPauseTheChannel) {
  ChannelExecutor run(Program("US1;LV3.4;SN1;PO1;QA1;SD1000;"), Cell());
  run.AdvanceTo(500);
  EXPECT_TRUE(run.Paused());
  const auto limits = Only(run.Events(), Kind::SafetyLimit);
  ASSERT_EQ(limits.size(), 1u);
  EXPECT_EQ(limits[0].reason, 1);
  EXPECT_NEAR(limits[0].time, 90, 0.011);
}

TEST(SimulatedSchedules, WaveformsFollowTheLevelCommands) {
  // A ramp of current from 0 to 1 A over 10 s (QC 0.1 A/s), then held at the
  // last level; a square pulse of 1 A for 0.5 s in every 2 s.
  ChannelExecutor ramp(Program("US1;SN1;PO1;QA0;QB0;QC0.1;QD0;QE10;QF10;QG0;SD10;"), Cell());
  ramp.RunToEnd();
  EXPECT_NEAR(ramp.Cell().charge, 5, 0.011);
  ChannelExecutor pulse(Program("US1;SN1;PO1;MI4;QA1;QB0;QC0;QD0;QE1.99995;QF0.49995;QG0;SD20;"), Cell());
  pulse.RunToEnd();
  EXPECT_NEAR(pulse.Cell().charge, 5, 0.011);
  // A constant power of 3.4 W: every reading carries it.
  ChannelExecutor power(Program("US1;SN1;PO3;QA3.4;SD60;"), Cell());
  power.RunToEnd();
  for (const auto& r : Only(power.Events(), Kind::Reading)) EXPECT_NEAR(r.voltage * r.current, 3.4, 1e-9);
}

TEST(SimulatedSchedules, ReadingsComeAtTheSampleRateOrOnChange) {
  struct Case {
    const char* step;
    std::vector<double> times;  // of the readings, the last as the step ends
  } cases[] = {
      {"PO1;QA1;MM0;MI0;SD250;", {0, 100, 200, 250}},  // one reading per 100 s
      {"PO1;QA1;MM0;MI2;SD3.5;", {0, 1, 2, 3, 3.5}},
      // On a change of 0.1 V (every 30 s at 1 A), at most 50 a second, at
      // least one per 100 s.
      {"PO1;QA1;MM1;MC0.1;MG0;MI4;SD90;", {0, 30, 60, 90}},
  };
  for (const auto& c : cases) {
    ChannelExecutor run(Program(std::string("US1;SN1;") + c.step), Cell());
    run.RunToEnd();
    const auto readings = Only(run.Events(), Kind::Reading);
    ASSERT_EQ(readings.size(), c.times.size()) << c.step;
    for (size_t k = 0; k < readings.size(); ++k) EXPECT_NEAR(readings[k].time, c.times[k], 0.021) << c.step << " " << k;
  }
}

namespace {

// A reading as the stream tells a reader its time: 'p' plain (a sample
// interval after the reading before), 'e' after a step-end stamp, 'm' with
// its own measure-on-change stamp; the time a reader works out, and the
// rate code in force.
struct SentReading {
  char kind = 'p';
  double time = 0;
  int rateCode = -1;
};

float StampOf(uint16_t high, uint16_t low) {
  const uint32_t bits = static_cast<uint32_t>(high) << 16 | low;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Walks every word a channel sent (two words a reading) as a reader of the
// .dat stream times its readings.
std::vector<SentReading> SentReadings(ChannelExecutor& run) {
  const std::string reply = run.Stream()->Answer(UINT32_MAX, 0);
  std::vector<uint16_t> w;
  for (size_t i = 3; i + 1 < reply.size(); i += 2)
    w.push_back(static_cast<uint16_t>(static_cast<uint8_t>(reply[i]) << 8 | static_cast<uint8_t>(reply[i + 1])));
  std::vector<SentReading> out;
  double time = 0, pause = 0, stepEnd = 0;
  float interval = 0;
  int rate = -1;
  char kind = 'p';
  for (size_t i = 0; i < w.size();) {
    if (w[i] != 0x8000) {
      if (kind == 'e') time = stepEnd;
      else if (kind == 'p') time += interval;
      out.push_back({kind, time, rate});
      kind = 'p';
      i += 2;
      continue;
    }
    const int code = w[i + 1] >> 8, v = w[i + 1] & 0xFF;
    i += 2;
    if (code == 0x15) {
      rate = v;
      const double r[9] = {0.01, 0.1, 1, 10, 50, 60, 100, 1000, 10000};
      interval = static_cast<float>(1.0 / r[v]);
    }
    if (code != 0x20 || (v != 2 && v != 3 && v != 7 && v != 8 && v != 9)) continue;
    const double t = StampOf(w[i], w[i + 1]);
    i += 2;
    switch (v) {
      case 2: pause = t; break;
      case 3: time += t - pause; break;
      case 7: time = t, kind = 'm', interval = 0; break;
      case 8: time = std::max(time, t); break;
      default: stepEnd = time + t, kind = 'e'; break;
    }
  }
  return out;
}

}  // namespace

TEST(SimulatedSchedules, FixedRateReadingsArePlainAndMeasureOnChangeReadingsAreStamped) {
  struct Case {
    const char* steps;
    double pauseAt, resumeAt;  // unit time; 0: no pause
    std::vector<std::string> kinds;  // per step
    std::vector<int> rates;          // rate code of each step
  } cases[] = {
      // At 1 a second the first reading and the one at the step's end,
      // off the rate grid, go with the step-end stamp.
      {"SN1;PO1;QA1;MM0;MI2;SD3.5;", 0, 0, {"epppe"}, {2}},
      // The same with a pause of 10 s: a reader moves on by the pause.
      {"SN1;PO1;QA1;MM0;MI2;SD3.5;", 1.5, 11.5, {"epppe"}, {2}},
      // 60 a second: an interval that is no whole number of the unit's clock.
      {"SN1;PO1;QA1;MM0;MI5;SD0.5;", 0, 0, {"e" + std::string(29, 'p') + "e"}, {5}},
      // Measure on change between two fixed-rate steps.
      {"SN1;PO1;QA1;MM0;MI2;SD2;SN2;PO1;QA1;MM1;MC0.1;MG0;MI4;SD90;SN3;PO1;QA0;MM0;MI1;SD20;", 0, 0,
       {"epe", "mmmm", "epe"}, {2, 4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.steps) + (c.pauseAt > 0 ? " paused" : ""));
    ChannelExecutor run(Program(std::string("US1;") + c.steps), Cell());
    if (c.pauseAt > 0) {
      run.Pause(c.pauseAt);
      run.Resume(c.resumeAt);
    }
    run.RunToEnd();
    const auto events = run.Events();
    const auto sent = SentReadings(run);
    const auto taken = Only(events, Kind::Reading);
    ASSERT_EQ(sent.size(), taken.size());
    std::vector<std::string> kinds;
    std::vector<int> rates;
    int step = -1;
    for (size_t k = 0; k < sent.size(); ++k) {
      if (taken[k].step != step) {
        step = taken[k].step;
        kinds.emplace_back();
        rates.push_back(sent[k].rateCode);
      }
      kinds.back() += sent[k].kind;
      EXPECT_NEAR(sent[k].time, taken[k].time, 1e-4) << k;
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(rates, c.rates);
  }
}

TEST(SimulatedSchedules, TheUnitRunsWhatItIsSentOverItsCommandPath) {
  gsim::SimulatedUnit unit;  // answered directly, without a connection
  unit.Schedules().SetCell(0, Cell());
  EXPECT_EQ(unit.Answer("CH1;UB;US1;SN1;PO1;QZ;UF;"), "01:QZ");
  // An impedance step's DC state first: held until "ST;" reaches its channel.
  EXPECT_EQ(unit.Answer("CH1;CS;CH1;CB;CH1;UB;US1;SN1;PO0;QA3.5;SD3.1536E+07;SN2;PO1;QA0;SD10;UF;"), "00:");
  EXPECT_EQ(unit.Answer("CH1;CC;"), "00:");
  EXPECT_GT(unit.Answer("GR01,01000;").size(), 3u);
  unit.Answer("CH2;ST;");
  EXPECT_EQ(Only(unit.Schedules().Events(1), Kind::Step).size(), 1u);
  unit.Answer("CH1;ST;");
  EXPECT_EQ(Only(unit.Schedules().Events(1), Kind::Step).size(), 2u);
  unit.Answer("CH1;CS;");
  EXPECT_TRUE(unit.Schedules().Finished(1));

  // A handler's answer is the unit's: the channel is not stopped.
  unit.SetCommandHandler([](int channel, const std::string& command) -> std::optional<std::string> {
    if (channel == 2 && command == "CS") return "04:CS";
    return std::nullopt;
  });
  EXPECT_EQ(unit.Answer("CH2;UB;US1;SN1;PO1;QA0;SD100;UF;CH2;CC;"), "00:");
  EXPECT_EQ(unit.Answer("CH2;CS;"), "04:CS");
  EXPECT_FALSE(unit.Schedules().Finished(2));

  // A scripted stream plays instead of the schedule.
  auto scripted = std::make_shared<gsim::ReadingStream>();
  scripted->Step(7).Readings(3).Complete();
  unit.SetReadingStream(3, scripted);
  EXPECT_EQ(unit.Answer("CH3;UB;US1;SN1;PO1;QA0;SD100;UF;CH3;CC;"), "00:");
  unit.Answer("GR03,01000;");
  EXPECT_TRUE(scripted->Finished());

  // Schedules are only taken when the unit executes them.
  unit.SetScheduleExecution(false);
  EXPECT_EQ(unit.Answer("CH4;UB;US1;SN1;QZ;UF;"), "00:");
}

TEST(SimulatedSchedules, AChannelSentANewScheduleIsIdleAndKeepsItsChargeUnlessGivenANewCell) {
  ScheduleRunner unit;
  unit.SetCell(5, Cell());
  ASSERT_EQ(Send(unit, "CH5;UB;US1;SN1;PO1;QA1;SD30;UF;CH5;CC;", 0), "00:");
  unit.Readings(5, 30000);
  ASSERT_TRUE(unit.Finished(5));
  // At rest the terminal voltage is the open-circuit voltage: 3.0 V + q / 300 As.
  struct Case {
    bool newCell;
    double volts;
  } cases[] = {{false, 3.1}, {false, 3.1}, {true, 3.3}};
  int64_t now = 30000;
  for (const auto& c : cases) {
    if (c.newCell) unit.SetCell(5, Cell(90));
    // A new schedule leaves the channel idle until it is started: nothing
    // of the last run is reported as finished or read.
    ASSERT_EQ(Send(unit, "CH5;UB;US1;SN1;PO1;QA0;SD1;UF;", now), "00:");
    EXPECT_FALSE(unit.Finished(5));
    EXPECT_EQ(unit.Readings(5, now), nullptr);
    ASSERT_EQ(Send(unit, "CH5;CC;", now), "00:");
    unit.Readings(5, now += 1000);
    const auto readings = Only(unit.Events(5), Kind::Reading);
    ASSERT_FALSE(readings.empty());
    EXPECT_NEAR(readings.front().voltage, c.volts, 1e-9);
  }
}

// ---------------------------------------------------------------------------
// Strings built by the program's own builders.

namespace {

using simtest::Built;
using simtest::Loop;
using simtest::LoopSchedule;
using simtest::Normal;
using simtest::Rest;
using simtest::Schedule;

// The commands between "UB;" and "UF;".
std::string Body(const std::string& text) {
  const size_t from = text.find("UB;") + 3;
  return text.substr(from, text.rfind("UF;") - from);
}

struct Change {
  int step, stepRepeat, scheduleRepeat;
  double time;
};

void ExpectSteps(const std::vector<ExecutionEvent>& events, const std::vector<Change>& expected, double tolerance) {
  const auto steps = Only(events, Kind::Step);
  ASSERT_EQ(steps.size(), expected.size());
  for (size_t k = 0; k < steps.size(); ++k) {
    EXPECT_EQ(steps[k].step, expected[k].step) << k;
    EXPECT_EQ(steps[k].stepRepeat, expected[k].stepRepeat) << k;
    EXPECT_EQ(steps[k].scheduleRepeat, expected[k].scheduleRepeat) << k;
    EXPECT_NEAR(steps[k].time, expected[k].time, tolerance) << k;
  }
}

}  // namespace

TEST(SimulatedSchedules, TransmittedSchedulesRunAsWorkedOut) {
  ScheduleRunner unit;
  unit.SetCell(1, Cell());
  ASSERT_EQ(Send(unit, "CH1;CS;CH1;CB;CH1;AV1;" + Built(LoopSchedule()), 0), "00:");
  ASSERT_EQ(Send(unit, "CH1;CC;", 0), "00:");
  unit.SetTimeScale(1000);
  for (int64_t ms = 0; ms <= 1000 && !unit.Finished(1); ms += 10) unit.Readings(1, ms);
  ASSERT_TRUE(unit.Finished(1));
  const auto events = unit.Events(1);
  ExpectSteps(events, {{1, 1, 1, 0}, {2, 1, 1, 60}, {1, 2, 1, 90}, {2, 2, 1, 120}, {3, 1, 1, 150}}, 0.011);
  EXPECT_NEAR(events.back().time, 150 + 30 * std::log(30.0), 0.05);

  // "US2": everything again as schedule repeat 2, on the same steps.
  ScheduleClass twice = Schedule({Loop(0, 1), Normal(1, 0.5f, 20), Rest(10), Loop(1, -1), Normal(1, -0.5f, 5)});
  ChannelExecutor again(Program(Body(Built(twice, true, 1))), Cell());
  again.RunToEnd();
  std::vector<Change> expected;
  for (int r = 1; r <= 2; ++r) {
    const double t0 = (r - 1) * 65.0;
    for (Change c : std::vector<Change>{{1, 1, r, 0}, {2, 1, r, 20}, {1, 2, r, 30}, {2, 2, r, 50}, {3, 1, r, 60}}) {
      c.time += t0;
      expected.push_back(c);
    }
  }
  ExpectSteps(again.Events(), expected, 1e-9);

  // A step ending on charge: 0.025 Ah is 90 As on the wire, 180 s at 0.5 A.
  StepClass onCharge = Normal(1, 0.5f, 1000);
  onCharge.SetExit(0, 4, 0, 0.025f);
  const std::string text = Built(Schedule({onCharge}));
  EXPECT_NE(text.find("XV90;"), std::string::npos) << text;
  ChannelExecutor charge(Program(Body(text)), Cell());
  charge.RunToEnd();
  EXPECT_NEAR(charge.Time(), 180, 0.011);
  EXPECT_NEAR(Only(charge.Events(), Kind::Reading).back().stepCharge, 90, 1e-6);
}

// ---------------------------------------------------------------------------
// The engine's decoder reads the stream.

namespace {

struct Sink : gctl::IReadingSink {
  void StatusChange(uint32_t code) override { statuses.push_back(code); }
  void StepNumberChange(const gctl::SChannel7350Step& step) override { steps.push_back(step); }
  void ChannelPause(uint32_t) override {}
  void ChannelResume(uint32_t) override {}
  void VoltageRangeChange(uint32_t) override {}
  void CurrentRangeChange(uint32_t r) override { currentRanges.push_back(r); }
  void SafetyLimitExceeded(uint32_t) override {}
  void StepChange(const gctl::SChannel7350Step&) override {}
  double VoltageScalingFactor() override { return 1; }
  double CurrentScalingFactor() override { return 1; }
  bool PublishReading(const std::array<double, gctl::datapath::kReadingsPerSet7350>& set) override {
    sets.push_back(set);
    return true;
  }
  bool Disabled() const override { return disabled; }
  void Disable() override { disabled = true; }

  std::vector<uint32_t> statuses, currentRanges;
  std::vector<gctl::SChannel7350Step> steps;
  std::vector<std::array<double, gctl::datapath::kReadingsPerSet7350>> sets;
  bool disabled = false;
};

}  // namespace

TEST(SimulatedSchedules, TheEnginesDecoderReadsStepsRepeatsAndReadings) {
  ScheduleRunner unit;
  unit.SetCell(0, Cell());
  unit.SetTimeScale(1000);
  // Temperature input 0 and voltage inputs 2 and 5 read with channel 1.
  ASSERT_EQ(Send(unit, "CH9;CT1;CD3;CH19;CO1;CH22;CO1;CH23;CO2;"), "00:");
  ASSERT_EQ(Send(unit, Built(LoopSchedule(), true, 1)), "00:");
  ASSERT_EQ(Send(unit, "CH9;CC;CH19;CC;CH1;CC;"), "00:");

  Sink sink;
  gctl::CReadingDecoder decoder(sink);
  decoder.Start({2, 5, gctl::CReadingDecoder::kNoLink, gctl::CReadingDecoder::kNoLink}, 3);
  std::vector<uint8_t> out(4096);
  for (int64_t ms = 0; ms <= 2000 && !sink.disabled; ms += 7) {
    auto stream = unit.Readings(1, ms);
    ASSERT_NE(stream, nullptr);
    const std::string reply = stream->Answer(333, ms);  // replies end anywhere, even inside a reading
    if (reply.size() <= 3) continue;
    std::string_view words(reply);
    words.remove_prefix(3);
    size_t position = 0, written = 0;
    while (decoder.ProcessData(words, position, out.data(), out.size(), written) == gctl::datapath::kFalse) {
    }
  }
  ASSERT_TRUE(sink.disabled);  // completion read
  EXPECT_EQ(sink.statuses.back(), gctl::datapath::kStatusChannelComplete);

  const auto events = unit.Events(1);
  const auto steps = Only(events, Kind::Step);
  ASSERT_EQ(sink.steps.size(), steps.size());
  for (size_t k = 0; k < steps.size(); ++k) {
    EXPECT_EQ(sink.steps[k].stepNumber, steps[k].step) << k;
    EXPECT_EQ(sink.steps[k].stepRepeat, steps[k].stepRepeat) << k;
    EXPECT_EQ(sink.steps[k].scheduleRepeat, steps[k].scheduleRepeat) << k;
  }
  EXPECT_EQ(steps.size(), 10u);
  const auto readings = Only(events, Kind::Reading);
  ASSERT_EQ(sink.sets.size(), readings.size());
  // The steps run at a fixed rate: a step's first reading has the time of
  // the step's start stamp, the others no time stamp of their own.
  std::vector<bool> firstOfStep(readings.size(), false);
  for (size_t k = 0, e = 0; e < events.size(); ++e) {
    if (events[e].kind == Kind::Step && k < readings.size()) firstOfStep[k] = true;
    if (events[e].kind == Kind::Reading) ++k;
  }
  for (size_t k = 0; k < readings.size(); ++k) {
    const auto& set = sink.sets[k];
    EXPECT_NEAR(set[gctl::datapath::kReadingVoltage], readings[k].voltage, 2e-4) << k;
    EXPECT_NEAR(set[gctl::datapath::kReadingCurrent], readings[k].current,
                std::fabs(readings[k].current) * 1e-4 + 1e-9) << k;
    EXPECT_NEAR(set[gctl::datapath::kReadingVAux1], readings[k].voltage, 5e-4) << k;
    EXPECT_NEAR(set[gctl::datapath::kReadingVAux1 + 1], readings[k].voltage, 5e-4) << k;
    EXPECT_NEAR(set[gctl::datapath::kReadingAuxT], 298.125, 1e-9) << k;
    if (firstOfStep[k]) EXPECT_NEAR(set[gctl::datapath::kReadingTime], readings[k].time, 1e-3) << k;
    else EXPECT_EQ(set[gctl::datapath::kReadingTime], gctl::datapath::kNoValue) << k;
  }
}
