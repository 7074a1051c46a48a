// The simulated unit's calibration: its tables in flash and the working
// copy in RAM ("YW" writes both, "YV"/"YP" the RAM copy only, "YR;" reads
// flash), and readings scaled by the RAM constant over the unit's hidden
// true one, taken on the station's calibrator in place of a channel's cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sim/ScheduleExecutor.h"
#include "sim/SimulatedUnit.h"

using gsim::ExecutionEvent;

namespace {

std::string Text(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// Runs a one-second 0 A step on channel 1 with the given range commands on
// `cell` to its end; the readings it took.
std::vector<ExecutionEvent> RunStep(gsim::SimulatedUnit& unit, const gsim::SimCell& cell, const std::string& ranges) {
  unit.Schedules().SetCell(1, cell);
  EXPECT_EQ(unit.Answer("CH1;UB;US1;SN1;PO1;QA0;" + ranges + "MI3;SD1;UF;CH1;CC;"), "00:");
  unit.Schedules().Readings(1, gsim::SimulatedUnit::NowMs() + 5000);
  EXPECT_TRUE(unit.Schedules().Finished(1));
  std::vector<ExecutionEvent> out;
  for (const auto& e : unit.Schedules().Events(1))
    if (e.kind == ExecutionEvent::Kind::Reading) out.push_back(e);
  EXPECT_GE(out.size(), 10u);
  return out;
}

TEST(SimCalibration, RamCommandsChangeTheWorkingCopyAndReadsAndWritesTheFlash) {
  gsim::SimulatedUnit unit;
  gsim::CalTableStore& cal = unit.CalTables();
  EXPECT_EQ(unit.Answer("CH1;YP1.5;"), "03:YP1.5");  // no location chosen yet
  const std::string flash1 = cal.Table(1);
  const struct {
    std::string section, reply;
  } cases[] = {
      {"CH1;YV8;", "00:"},         {"CH1;YP1.0302;", "00:"},  {"CH1;YV2;", "03:YV2"},
      {"CH1;YV392;", "03:YV392"},  {"CH1;YV-4;", "03:YV-4"},  {"CH1;YVx;", "02:YVx"},
      {"CH1;YV;", "02:YV"},        {"CH1;YP;", "02:YP"},      {"CH1;YP1,5;", "02:YP1,5"},
      {"CH1;YPnan;", "02:YPnan"},  {"CH0;YV12;", "03:YV12"},  {"CH0;YV20;", "00:"},  // not the unit table's date
      {"CH9;YV60;", "03:YV60"},    {"CH17;YV136;", "00:"},    {"CH40;YV8;", "01:CH40"},
      {"CH2;YV8;YP2;", "00:"},
  };
  for (const auto& c : cases) EXPECT_EQ(unit.Answer(c.section), c.reply) << c.section;
  EXPECT_EQ(cal.RamConstant(1, 8), 1.0302f);
  EXPECT_EQ(cal.RamConstant(2, 8), 2.0f);
  EXPECT_EQ(cal.Table(1), flash1);
  EXPECT_EQ(unit.Answer("CH1;YR;"), "00:" + flash1);

  // A written table is what the unit then works with.
  std::string table = flash1;
  const float gain = 1.25f;
  std::memcpy(table.data() + 8, &gain, 4);
  EXPECT_EQ(unit.Answer("CH1;YW" + table), "00:");
  EXPECT_EQ(cal.Table(1), table);
  EXPECT_EQ(cal.RamTable(1), table);
}

TEST(SimCalibration, ReadingsFollowTheRamGainOverTheTrueGainOfTheirRange) {
  gsim::SimulatedUnit unit;
  gsim::CalTableStore& cal = unit.CalTables();
  unit.SetGainError(1, true, 1, 2.0);  // 10 V range of channel 1
  EXPECT_EQ(gsim::SimulatedUnit::GainLocation(true, 1, false), 8);
  EXPECT_EQ(gsim::SimulatedUnit::GainLocation(false, 3, true), 92);
  EXPECT_EQ(gsim::SimulatedUnit::GainLocation(true, 0, false), -1);

  struct Case {
    const char* name;
    gsim::SimCell cell;
    const char* ranges;
    double voltage, current;  // reported
  };
  const Case before[] = {
      {"8 V on the 10 V range", gsim::CalibratorCell(true, 8), "RV1;RI4;", 8 / 1.02, 0},
      {"-8 V: the negative gain", gsim::CalibratorCell(true, -8), "RV1;RI4;", -8 / 1.02, 0},
      {"0.5 V on the 1 V range", gsim::CalibratorCell(true, 0.5), "RV2;RI4;", 0.5, 0},
      {"10 mA on the 50 mA range", gsim::CalibratorCell(false, 0.01), "RV3;RI3;", 0, 0.01},
  };
  for (const Case& c : before) {
    SCOPED_TRACE(c.name);
    for (const auto& r : RunStep(unit, c.cell, c.ranges)) {
      EXPECT_NEAR(r.reportedVoltage, c.voltage, 1e-6);
      EXPECT_NEAR(r.reportedCurrent, c.current, 1e-9);
    }
  }

  // The true gain in RAM: the unit reads true; the 50 mA gain doubled in
  // RAM: it reads double. Flash is untouched.
  const std::string flash1 = cal.Table(1);
  EXPECT_EQ(unit.Answer("CH1;YV8;"), "00:");
  EXPECT_EQ(unit.Answer("CH1;YP" + Text(cal.TrueConstant(1, 8)) + ";"), "00:");
  EXPECT_EQ(unit.Answer("CH1;YV88;"), "00:");
  EXPECT_EQ(unit.Answer("CH1;YP" + Text(2 * cal.RamConstant(1, 88)) + ";"), "00:");
  for (const auto& r : RunStep(unit, gsim::CalibratorCell(true, 8), "RV1;RI4;")) EXPECT_NEAR(r.reportedVoltage, 8, 1e-5);
  for (const auto& r : RunStep(unit, gsim::CalibratorCell(false, 0.01), "RV3;RI3;"))
    EXPECT_NEAR(r.reportedCurrent, 0.02, 1e-9);
  EXPECT_EQ(cal.Table(1), flash1);
}

TEST(SimCalibration, ABlankUnitReadsTrueValuesWhateverItsTablesHold) {
  gsim::SimulatedUnit::Config cfg;
  cfg.calibrated = false;
  gsim::SimulatedUnit unit(cfg);
  for (const auto& r : RunStep(unit, gsim::CalibratorCell(true, 4), "RV1;RI4;")) EXPECT_EQ(r.reportedVoltage, 4);
  EXPECT_EQ(unit.Answer("CH1;YV8;YP1;"), "00:");
  for (const auto& r : RunStep(unit, gsim::CalibratorCell(true, 4), "RV1;RI4;")) EXPECT_EQ(r.reportedVoltage, 4);
}

}  // namespace

// A simulated unit reports a calibration a little before today, so trying
// the program does not stop on an expired-calibration box.
TEST(SimCalibration, AUnitWasCalibratedALittleBeforeTodayUnlessToldOtherwise) {
  const double today = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
  const double date = gsim::SimulatedUnit::Config{}.calibDate;
  EXPECT_LT(date, today);
  EXPECT_GT(date, today - 60);
}
