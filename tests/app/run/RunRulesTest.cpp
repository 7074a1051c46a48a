// The run's decisions over plain inputs: start and stop strings of a unit,
// what a refresh does with one channel, and the files a run is filed under.
#include <gtest/gtest.h>

#include "hardware/Unit.h"
#include "run/RunRules.h"

namespace {

struct UnitSetup {
  const char* name;
  int16_t optionCard;
  std::vector<int> mainConfigured;
  std::vector<int> thermocouples;                  // temperature inputs with a thermocouple
  std::vector<std::pair<int, int16_t>> voltageLinks;  // voltage input, main channel 1-8
};

void Apply(UnitClass& u, const UnitSetup& s) {
  u.SetName(s.name);
  u.SetOptionCard(s.optionCard);
  for (int m : s.mainConfigured) u.MainChannelAt(m).SetConfigured(true);
  for (int k : s.thermocouples) u.AuxTChannelAt(k).SetThermocouple(1);
  for (auto [k, linked] : s.voltageLinks) u.AuxVChannelAt(k).SetUsedWithMainChannel(linked);
}

TEST(RunRules, TheStartStringOfAUnitTakesItsInputsInOrderAfterTheOptionCards) {
  struct Case {
    UnitSetup unit;
    const char* trigger;
    const char* stop;
  } cases[] = {
      // The example of a unit with both cards: temperature, voltage, main.
      {{"Rack A", 2, {0, 1}, {0}, {{2, 2}}}, "CH9;CC;CH19;CC;CH1;CC;CH2;CC;", "CH1;CS;CH2;CS;"},
      // No card: only the main channels.
      {{"Rack A", 0, {0, 7}, {0, 7}, {{2, 1}}}, "CH1;CC;CH8;CC;", "CH1;CS;CH8;CS;"},
      // The temperature card: an input counts only beside a configured channel.
      {{"Rack A", 1, {3}, {2, 3}, {{0, 4}}}, "CH12;CC;CH4;CC;", "CH4;CS;"},
      // A voltage input linked to a channel not in the run stays off.
      {{"Rack A", 5, {0}, {}, {{0, 1}, {15, 2}, {7, 1}}}, "CH17;CC;CH24;CC;CH1;CC;", "CH1;CS;"},
      // A unit slot in use without a configured channel sends nothing.
      {{"Rack A", 2, {}, {0}, {{0, 1}}}, "", ""},
      // A slot without a name takes no part.
      {{"  ", 2, {0}, {0}, {}}, "", ""},
  };
  for (const Case& c : cases) {
    UnitClass unit;
    Apply(unit, c.unit);
    EXPECT_EQ(run::TriggerString(unit), c.trigger) << c.trigger;
    EXPECT_EQ(run::StopString(unit), c.stop) << c.trigger;
  }
  // What a start string started is what its stop string stops.
  EXPECT_EQ(run::StopStringFor("CH9;CC;CH19;CC;CH1;CC;CH2;CC;"), "CH9;CS;CH19;CS;CH1;CS;CH2;CS;");
  EXPECT_EQ(run::StopStringFor(""), "");
}

TEST(RunRules, ARefreshPlotsOnlyARunningChannelsReadingsThatNoLimitHolds) {
  using S = run::ChannelLiveState;
  struct Case {
    const char* what;
    S before;
    bool sweep;
    S after;
    bool active, dc, fra, temperature;
  } cases[] = {
      {"idle", {0, true, true, false, 0}, false, {0, true, true, false, 0}, false, false, false, false},
      {"initialising counts, plots nothing", {1, true, true, true, 0}, true, {1, true, true, true, 0}, true, false,
       false, false},
      {"running with both", {2, true, true, false, 0}, false, {2, true, true, false, 0}, true, true, true, false},
      {"a new reading ends an over-range", {2, true, false, true, 0}, false, {2, true, false, false, 0}, true, true,
       false, false},
      {"over-range without a reading plots no impedance", {2, false, true, true, 0}, false,
       {2, false, true, true, 0}, true, false, false, false},
      {"safety limit drops the reading", {2, true, true, false, 3}, false, {2, false, true, false, 3}, true, false,
       false, false},
      {"sweep channel takes the chamber", {2, false, false, false, 0}, true, {2, false, false, false, 0}, true, false,
       false, true},
      {"shutting down", {3, true, false, false, 0}, true, {3, true, false, false, 0}, false, false, false, false},
      {"completed", {4, true, false, false, 0}, false, {4, true, false, false, 0}, false, false, false, false},
  };
  for (const Case& c : cases) {
    const run::ChannelRefresh r = run::RefreshChannel(c.before, c.sweep);
    EXPECT_TRUE(r.after == c.after) << c.what;
    EXPECT_EQ(r.active, c.active) << c.what;
    EXPECT_EQ(r.plotDc, c.dc) << c.what;
    EXPECT_EQ(r.plotFra, c.fra) << c.what;
    EXPECT_EQ(r.takesChamberTemperature, c.temperature) << c.what;
  }
}

TEST(RunRules, ASweepCopyFilesItsDataUnderItsExperiment) {
  EXPECT_EQ(run::ParentExperimentFile("/p/cell.tmp"), "/p/cell.exp");
  EXPECT_EQ(run::ParentExperimentFile("/p/cell.exp"), "/p/cell.exp");
  EXPECT_EQ(run::ParentExperimentFile("/p.v2/cell.tmp"), "/p.v2/cell.exp");
  EXPECT_EQ(run::InvalidScheduleMessage(3, "Rack B  ", 7),
            "The schedule assigned to channel 4 on Rack B on address 7 is not valid.");
}

}  // namespace
