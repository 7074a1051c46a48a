// Ramp planning, the names of a sweep's files and the progress window's
// layout.
#include "chamber/SweepPlan.h"

#include <gtest/gtest.h>

#include "platform/ErrorReport.h"

namespace {

using chamber::PlanRamp;

TEST(RampPlan, Table) {
  struct Case {
    float start, target, rate;
    bool ramp, heating;
    int32_t count;
    std::vector<float> points;  // the intermediate set points
  };
  const std::vector<Case> cases = {
      {290.0F, 310.0F, 0.5F, true, true, 4, {295.0F, 300.0F, 305.0F, 310.0F}},
      {300.0F, 275.0F, 0.25F, true, false, 10, {297.5F, 295.0F}},
      {300.0F, 302.5F, 0.25F, false, true, 0, {}},  // t = 10 s, one period
      {300.0F, 302.0F, 0.25F, false, true, 0, {}},  // t = 8 s
      {300.0F, 300.0F, 0.5F, false, false, 0, {}},  // equal: cooling, t = 0
      {300.0F, 312.5F, 0.5F, true, true, 2, {305.0F, 310.0F}},
      // Rates that cannot ramp go straight to the target.
      {300.0F, 350.0F, 0.0F, false, true, 0, {}},
      {300.0F, 350.0F, -1.0F, false, true, 0, {}},
      // Beyond 32767 intermediate points the count is still right.
      {200.0F, 700.0F, 0.0009765625F, true, true, 51200, {200.009765625F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.target) + " at " + std::to_string(c.rate));
    const auto p = PlanRamp(c.start, c.target, c.rate);
    EXPECT_EQ(p.ramp, c.ramp);
    EXPECT_EQ(p.heating, c.heating);
    EXPECT_EQ(p.count, c.count);
    for (size_t i = 0; i < c.points.size(); ++i) EXPECT_FLOAT_EQ(p.Point(static_cast<int32_t>(i)), c.points[i]) << i;
  }
  const auto last = PlanRamp(290.0F, 310.0F, 0.5F);
  EXPECT_FLOAT_EQ(last.Point(last.count - 1), 310.0F) << "never beyond the target";
}

TEST(RampPlan, AFigureBeyondA32BitCountIsAnOverflow) {
  try {
    PlanRamp(0.0F, 1000.0F, 1e-9F);
    ADD_FAILURE();
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.Number(), 6);
  }
  EXPECT_FALSE(chamber::RampRateUsable(0.0F));
  EXPECT_FALSE(chamber::RampRateUsable(-0.5F));
  EXPECT_FALSE(chamber::RampRateUsable(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(chamber::RampRateUsable(0.01F));
}

TEST(SweepFileNames, PointFilesAndTheLog) {
  struct Case {
    std::string base;
    float kelvin;
    int16_t unit;
    std::string dat;
  };
  const std::vector<Case> cases = {
      {"\\data\\cell.dat", 300.0F, 2, "\\data\\cell_300K.dat"},
      {"\\data\\cell.dat", 298.15F, 2, "\\data\\cell_298K15.dat"},
      {"/home/lab/cell.dat", 298.15F, 0, "/home/lab/cell_25C.dat"},
      {"/home/lab/cell.dat", 310.65F, 0, "/home/lab/cell_37C5.dat"},
      // A "." in a folder name cuts nothing in that folder.
      {"/home/run.1/cell.dat", 300.0F, 2, "/home/run.1/cell_300K.dat"},
      // The points of "cell.v2.dat" are its own, not those of "cell.dat";
      // the base is named as a run's files are (only ".dat" is cut).
      {"/home/run.1/cell.v2.dat", 300.0F, 2, "/home/run.1/cell.v2_300K.dat"},
      {"/home/lab/cell 18.12", 300.0F, 2, "/home/lab/cell 18.12_300K.dat"},
      {"/home/lab/cell.DAT", 300.0F, 2, "/home/lab/cell_300K.dat"},
      {"  ", 300.0F, 2, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chamber::PointDataFile(c.base, c.kelvin, ".dat", c.unit, '.'), c.dat) << c.base << " " << c.kelvin;
  EXPECT_EQ(chamber::PointDataFile("/home/lab/cell.fra", 300.0F, ".fra", 2, ','), "/home/lab/cell_300K.fra");
  EXPECT_EQ(chamber::PointDataFile("/home/lab/cell.v2.fra", 300.0F, ".fra", 2, ','), "/home/lab/cell.v2_300K.fra");
  EXPECT_EQ(chamber::PointDataFile("/l/cell.dat", 298.15F, ".dat", 2, ','), "/l/cell_298K15.dat");

  EXPECT_EQ(chamber::PointExperimentFile("/home/run.1/sweep.exp"), "/home/run.1/sweep.tmp");
  EXPECT_EQ(chamber::PointExperimentFile("\\Run.1\\cell.exp"), "\\Run.1\\cell.tmp");
  EXPECT_EQ(chamber::TemperatureLogName("/home/Run.1/cell.exp", 1), "/home/Run.1/cell_1.tdf");
  EXPECT_EQ(chamber::TemperatureLogName("/home/lab/cell.exp", 2), "/home/lab/cell_2.tdf");
}

TEST(SweepLayout, Figures) {
  chamber::SweepLayoutInput in;
  in.windowWidth = 10800;
  in.windowHeight = 2700;
  in.gridWidth = 8955;
  in.gridHeight = 2415;
  in.rows = 4;
  auto l = chamber::LayOutSweepWindow(in);
  ASSERT_TRUE(l.laidOut);
  EXPECT_EQ(l.gridWidth, 8700);
  EXPECT_EQ(l.gridHeight, 2050);
  EXPECT_EQ(l.dataRowHeight, 508);  // (2050 - 525) / 3 = 508.33
  EXPECT_EQ(l.columnWidths, (std::vector<int>{2566, 870, 870, 2610, 870, 870}));
  EXPECT_EQ(l.closeButtonLeft, 10800 - 225 - 1620);
  EXPECT_EQ(l.iconLeft, 10800 - 750 - 765);

  in.humidity = true;
  in.windowWidth = 2100;  // not wider than 2100: the grid keeps its width
  in.windowHeight = 650;  // not higher than 650: height and rows stay
  l = chamber::LayOutSweepWindow(in);
  EXPECT_EQ(l.gridWidth, 8955);
  EXPECT_EQ(l.gridHeight, 2415);
  EXPECT_EQ(l.dataRowHeight, -1);
  // 8955 x 0.295 = 2641.725; x 0.05 = 447.75; x 0.1 = 895.5 (a half: to even)
  EXPECT_EQ(l.columnWidths, (std::vector<int>{2642, 896, 896, 2686, 448, 448, 448, 448}));

  in.windowWidth = 10800;
  in.windowHeight = 1175;
  in.rows = 3;
  l = chamber::LayOutSweepWindow(in);
  EXPECT_EQ(l.dataRowHeight, 0);  // (525 - 525) / 2
  in.rows = 1;
  EXPECT_EQ(chamber::LayOutSweepWindow(in).dataRowHeight, -1) << "no data rows to size";

  in.minimised = true;
  EXPECT_FALSE(chamber::LayOutSweepWindow(in).laidOut);
}

}  // namespace
