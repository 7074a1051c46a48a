// The simulated unit's lithium-ion cell: its open-circuit voltage has a
// plateau between a knee near empty and a knee near full; a change of
// current steps the terminal voltage by the change times the series
// resistance; in a rest the voltage relaxes toward the open-circuit voltage;
// the readings' noise is the same for the same seed. The straight-line cell
// stays the default.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/ScheduleExecutor.h"
#include "sim/ScheduleProgram.h"

using gsim::ChannelExecutor;
using gsim::ExecutionEvent;
using gsim::SimCell;
using Kind = gsim::ExecutionEvent::Kind;

namespace {

gsim::ScheduleProgram Program(const std::string& text) {
  std::vector<std::string> commands;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) commands.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  gsim::ScheduleParse p = gsim::ParseSchedule(commands);
  EXPECT_EQ(p.reply, "00:") << text;
  return p.program.value_or(gsim::ScheduleProgram{});
}

std::vector<ExecutionEvent> Readings(const ChannelExecutor& run, int step) {
  std::vector<ExecutionEvent> out;
  for (const auto& e : run.Events())
    if (e.kind == Kind::Reading && e.step == step) out.push_back(e);
  return out;
}

// 1 A for 60 s from half charge, then a 120 s rest.
constexpr const char* kPulseAndRest = "US1;SN1;PO1;QA1;SD60;SN2;PO1;QA0;SD120;";

}  // namespace

TEST(SimulatedCellShape, TheOpenCircuitVoltageHasKneesAtBothEndsAndAPlateauBetween) {
  const SimCell cell = SimCell::Shaped(100);
  EXPECT_NEAR(cell.OpenCircuitVoltage(0), 3.0, 1e-6);
  EXPECT_NEAR(cell.OpenCircuitVoltage(100), 4.2, 1e-6);
  // Volts per ampere-second over a stretch of the charge.
  auto slope = [&](double from, double to) {
    return (cell.OpenCircuitVoltage(to) - cell.OpenCircuitVoltage(from)) / (to - from);
  };
  for (double q = 0; q < 100; q += 0.5) EXPECT_LT(cell.OpenCircuitVoltage(q), cell.OpenCircuitVoltage(q + 0.5)) << q;
  // The plateau: from a fifth to four fifths of the charge it rises under
  // half a volt, evenly.
  const double plateau = slope(20, 80);
  EXPECT_LT(cell.OpenCircuitVoltage(80) - cell.OpenCircuitVoltage(20), 0.5);
  EXPECT_NEAR(slope(20, 50), slope(50, 80), 0.2 * plateau);
  // The knees: the first and last few percent climb many times as steeply.
  EXPECT_GT(slope(0, 3), 5 * plateau);
  EXPECT_GT(slope(97, 100), 3 * plateau);
  EXPECT_GT(cell.OpenCircuitVoltage(5) - cell.OpenCircuitVoltage(0), 0.35);
  // Past the ends it goes on rising and falling, so a voltage exit is met.
  EXPECT_LT(cell.OpenCircuitVoltage(-1), 3.0);
  EXPECT_GT(cell.OpenCircuitVoltage(101), 4.2);

  // The straight-line cell stays the default.
  SimCell linear;
  linear.capacity = 100;
  EXPECT_DOUBLE_EQ(linear.OpenCircuitVoltage(25), 3.3);
  EXPECT_DOUBLE_EQ(linear.OpenCircuitVoltage(75), 3.9);
}

TEST(SimulatedCellShape, ACurrentChangeStepsTheVoltageAndARestRelaxesIt) {
  SimCell cell = SimCell::Shaped(1000);
  cell.noiseVolts = 0;
  cell.charge = 500;
  ChannelExecutor run(Program(kPulseAndRest), cell);
  run.RunToEnd();
  const auto charge = Readings(run, 1), rest = Readings(run, 2);
  ASSERT_GE(charge.size(), 30u);
  ASSERT_GE(rest.size(), 60u);
  const double ocvBefore = cell.OpenCircuitVoltage(500);
  const double ocvAfter = run.Cell().OpenCircuitVoltage(run.Cell().charge);
  EXPECT_NEAR(run.Cell().charge, 560, 0.05);

  // On the current's start the voltage jumps by 1 A x 0.05 ohm at once,
  // then rises further while the polarisation builds up.
  EXPECT_NEAR(charge.front().voltage - ocvBefore, 0.05, 0.005);
  EXPECT_GT(charge.back().voltage - charge.front().voltage, 0.03);
  // On the rest it drops by the same step at once...
  const double last = charge.back().voltage;
  EXPECT_NEAR(last - rest.front().voltage, 0.05, 0.005);
  // ...and relaxes toward the open-circuit voltage, never below it.
  EXPECT_GT(rest.front().voltage - ocvAfter, 0.025);
  for (size_t k = 1; k < rest.size(); ++k) {
    EXPECT_LE(rest[k].voltage, rest[k - 1].voltage + 1e-12) << k;
    EXPECT_GE(rest[k].voltage, ocvAfter - 1e-9) << k;
  }
  EXPECT_LT(rest.back().voltage - ocvAfter, 0.001);
  for (const auto& r : rest) EXPECT_EQ(r.current, 0);
}

TEST(SimulatedCellShape, TheSameSeedGivesTheSameReadings) {
  auto reported = [](uint64_t seed) {
    SimCell cell = SimCell::Shaped(1000, seed);
    cell.charge = 500;
    ChannelExecutor run(Program(kPulseAndRest), cell);
    run.RunToEnd();
    std::vector<double> volts;
    for (const auto& e : run.Events())
      if (e.kind == Kind::Reading) volts.push_back(e.reportedVoltage);
    return volts;
  };
  const std::vector<double> first = reported(7);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(reported(7), first);
  EXPECT_NE(reported(8), first);
  // The noise is small and spread both ways about the true voltage.
  SimCell quiet = SimCell::Shaped(1000, 7);
  quiet.noiseVolts = 0;
  quiet.charge = 500;
  ChannelExecutor exact(Program(kPulseAndRest), quiet);
  exact.RunToEnd();
  int above = 0, below = 0;
  size_t k = 0;
  for (const auto& e : exact.Events()) {
    if (e.kind != Kind::Reading) continue;
    ASSERT_LT(k, first.size());
    const double noise = first[k++] - e.voltage;
    EXPECT_LE(std::fabs(noise), SimCell::Shaped(1).noiseVolts + 1e-9);
    (noise > 0 ? above : below)++;
  }
  EXPECT_GT(above, 10);
  EXPECT_GT(below, 10);
}
