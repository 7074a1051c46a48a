// The simulated unit's calibration tables through its command core: the
// selected table read and written (a ";" among the data is data), refused
// selections and writes, the calibrated and blank starts.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/SimulatedUnit.h"

namespace {

TEST(SimCalTables, SectionsReadAndWriteTheSelectedTable) {
  gsim::SimulatedUnit unit;
  gsim::CalTableStore& store = unit.CalTables();
  std::string data(392, ';');
  data[0] = '\0';
  data[391] = '\xFF';
  const std::string before7 = store.Table(7);
  const struct {
    std::string section;
    std::string reply;
  } cases[] = {
      {"CH5;YR;", "00:" + store.Table(5)},
      {"CH40;YR;", "01:CH40"},
      {"CH7;YW" + data.substr(0, 391), "01:YW"},  // one byte short: nothing stored
      {"CH6;YW" + data + ";ID;", "00:"},         // the data runs for exactly the table's size
      {"CH6;YR;", "00:" + data},
      {"CH0;YR;", "00:" + store.Table(0)},
  };
  for (const auto& c : cases) EXPECT_EQ(unit.Answer(c.section), c.reply) << c.section.substr(0, 12);
  EXPECT_EQ(store.Table(7), before7);
  EXPECT_EQ(store.Writes(), 1);
  EXPECT_EQ(unit.CurrentChannel(), 0);
}

TEST(SimCalTables, CalibratedAndBlankStarts) {
  gsim::SimulatedUnit::Config cfg;
  cfg.calibPlace = "NVLDS";
  cfg.calibDate = 45123.25;
  gsim::SimulatedUnit calibrated(cfg);
  const std::string unitTable = calibrated.CalTables().Table(0);
  ASSERT_EQ(unitTable.size(), 84u);
  EXPECT_EQ(unitTable.substr(0, 12), "7350CALNVLDS");
  double date = 0;
  std::memcpy(&date, unitTable.data() + 12, 8);
  EXPECT_EQ(date, 45123.25);
  EXPECT_EQ(calibrated.CalTables().Table(24).substr(0, 7), "7350CAL");
  EXPECT_NE(calibrated.CalTables().Table(1), calibrated.CalTables().Table(2));  // each table its own constants

  cfg.calibrated = false;
  gsim::SimulatedUnit blank(cfg);
  for (int n : {0, 1, 9, 17, 32}) EXPECT_EQ(blank.CalTables().Table(n), std::string(gsim::CalTableStore::TableSize(n), '\0'));
}

TEST(SimCalTables, Faults) {
  gsim::SimulatedUnit unit;
  gsim::CalTableStore& store = unit.CalTables();
  const std::string t3 = store.Table(3);
  store.RefuseSelection(2);
  store.RefuseWrite(4);
  store.ChangeReadByte(3, 0);
  store.CutReadReply(5, 10);
  EXPECT_EQ(unit.Answer("CH2;YR;"), "01:CH2");
  EXPECT_EQ(unit.Answer("CH4;YW" + std::string(392, 'x')), "01:YW");
  std::string changed = t3;
  changed[0] = static_cast<char>(~changed[0]);
  EXPECT_EQ(unit.Answer("CH3;YR;"), "00:" + changed);
  EXPECT_EQ(store.Table(3), t3);  // only what the read returns is changed
  EXPECT_EQ(unit.Answer("CH5;YR;").size(), 13u);
  store.ClearFaults();
  EXPECT_EQ(unit.Answer("CH3;YR;"), "00:" + t3);
}

}  // namespace
