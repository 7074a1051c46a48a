// What a temperature sweep does with the live graphs of each point's run
// (their caption, whether they stay after the run and the title they get),
// and what it says of a chamber another experiment holds.
#include <gtest/gtest.h>

#include "../chamber/SweepFixture.h"

namespace chambertest {
namespace {

struct PointGraphsCase {
  const char* name;
  const char* file;        // the experiment file swept
  int16_t unit;            // the user's temperature unit
  bool preserve;           // keep every point's graphs
  std::vector<float> temps;
  // per point: graphs kept, and the title they carry when kept
  std::vector<bool> kept;
  std::vector<std::string> titles;
  const char* caption;
};

class SweepGraphsTable : public SweepFixture, public ::testing::WithParamInterface<PointGraphsCase> {};

TEST_P(SweepGraphsTable, EachPointsGraphsAreCaptionedAndKeptAsTheSweepSays) {
  const PointGraphsCase& c = GetParam();
  Options().TemperatureUnit = c.unit;
  Options().PreserveTempSweepGraphs = c.preserve;
  SweepSpec spec;
  spec.controllers = {Ctl{0, "Chamber A", "UID-A", 0, -1, 1}};
  spec.temps = c.temps;
  spec.fileName = c.file;
  Make(spec);
  Start();
  for (size_t point = 0; point < c.temps.size(); ++point) {
    SCOPED_TRACE(point);
    if (point > 0) {
      runs.End(0);
      clock.Advance(5000);  // the end of the run: the next set point
    }
    clock.Advance(5000);  // stable: the point's run starts
    ASSERT_EQ(runs.started.size(), point + 1);
    FakeRun* run = runs.Run(0);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->graphCaption, c.caption);
    EXPECT_EQ(run->graphsKept, c.kept[point]);
    if (c.kept[point]) {
      EXPECT_EQ(run->graphTitle, c.titles[point]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, SweepGraphsTable,
    ::testing::Values(
        PointGraphsCase{"OnePointInKelvin", "sweep.exp", 2, false, {300.0F}, {true}, {"Temperature = 300K"}, "Real-time Graph : sweep.exp"},
        PointGraphsCase{"TwoPointsLastKept", "cell run.exp", 0, false, {298.15F, 310.65F}, {false, true}, {"", "Temperature = 37.5'C"},
                        "Real-time Graph : cell run.exp"},
        PointGraphsCase{"TwoPointsAllKept", "sweep.exp", 2, true, {300.0F, 310.0F},
                        {true, true}, {"Temperature = 300K", "Temperature = 310K"}, "Real-time Graph : sweep.exp"}),
    [](const ::testing::TestParamInfo<PointGraphsCase>& i) { return std::string(i.param.name); });

struct BookedCase {
  const char* row;
  const char* name;
  const char* comment;
  const char* message;
};

class SweepBookedTable : public SweepFixture, public ::testing::WithParamInterface<BookedCase> {};

TEST_P(SweepBookedTable, AChamberHeldElsewhereIsNamedWithItsComment) {
  const BookedCase& c = GetParam();
  SweepSpec spec;
  spec.controllers = {Ctl{0, c.name, "UID-A", 0, -1, 1, c.comment}};
  spec.temps = {298.15F};
  Make(spec);
  TheSystem().TemperatureControllerAt(0).SetInUse(true);
  ui.ExpectMsg("is already in use with another experiment.");
  Start();
  ui.VerifyAllShown();
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_EQ(ui.shown.back().text, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Chambers, SweepBookedTable,
    ::testing::Values(BookedCase{"WithComment", "Chamber B", "chamber", "Sorry, Chamber B chamber is already in use with another experiment."},
                      BookedCase{"EmptyComment", "Chamber B", "", "Sorry, Chamber B  is already in use with another experiment."},
                      BookedCase{"PaddedNameAndComment", "  Oven 2 ", " left bench ", "Sorry, Oven 2 left bench is already in use with another experiment."}),
    [](const ::testing::TestParamInfo<BookedCase>& i) { return std::string(i.param.row); });

}  // namespace
}  // namespace chambertest
