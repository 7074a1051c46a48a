// Booking a run into the hardware list and releasing it, with a
// misaligned experiment: experiment unit slot 0 is system unit 3.
#include <gtest/gtest.h>

#include "RunCheckSupport.h"
#include "session/SessionRuns.h"
#include "hardware/SessionSystem.h"
#include "run/Booking.h"
#include "contexts/ProgramRunContext.h"
#include "shared/TextHelpers.h"

#include <memory>
#include <utility>

namespace {

using runcheck::Log;

// Experiment slot 0 = system unit 3 (channels 0 and 2 configured); slot 1
// names a unit the hardware list does not hold (channel 0 configured).
// System unit 0 carries another unit.
struct BookBench : runcheck::World {
  BookBench() {
    SystemUnit(0, "Rack A", "A1");
    SystemUnit(3, "Rack D", "D1");
    ExperimentUnit(exp, 0, "Rack D", "D1", {0, 2});
    ExperimentUnit(exp, 1, "Rack Z", "Z9", {0});
    exp.SetDataFile("\\data\\run.dat");
    exp.SetLastSaveLocation("/lab/proj/cell.exp");
    exp.UnitAt(0).MainChannelAt(0).SetRepetitions(4);
    run.SetMySlotNumber(5);
    run.Maps() = run::BuildRunMaps(exp, TheSystem());
  }
  MainChannelClass& Listed(int unit, int channel) { return TheSystem().UnitAt(unit).MainChannelAt(channel); }
  // The experiment lists a chamber (T1) and a booster (B1), each held twice
  // in the hardware list (slots 2 and 40).
  void ListChamberAndBooster() {
    for (int i : {2, 40}) {
      TheSystem().TemperatureControllerAt(i).SetUniqueId("T1");
      TheSystem().PowerBoosterAt(i).SetUniqueId("B1");
    }
    exp.TemperatureControllerAt(0).SetName("Chamber");
    exp.TemperatureControllerAt(0).SetUniqueId("T1");
    exp.PowerBoosterAt(3).SetName("Booster");
    exp.PowerBoosterAt(3).SetUniqueId("B1");
  }
  frmExpRunning run{run::ProgramRunContext()};
  ExperimentClass& exp = run.ExperimentBeingRun();
};
struct Booking : BookBench, testing::Test {};

TEST_F(Booking, ChannelsGoToTheSystemUnitWithTheUniqueId) {
  MainChannelClass& ch0 = Listed(3, 0);
  ch0.SetVoltage(4.2f);
  ch0.SetNewReading(true);
  ch0.SetOverRange(true);
  ch0.SetSafetyLimit(3);
  ch0.SetPaused(true);
  ch0.SetPausePeriod(0.5);
  Listed(3, 1).SetStatus(2);  // another run's channel, not in this experiment
  Listed(3, 1).SetExperimentID(9);
  TheSystem().SetUnitIndex(6);
  TheSystem().UnitAt(6).SetMainChannelIndex(4);
  exp.SetUnitIndex(2);

  ProgramSystemClass(run);

  for (int c : {0, 2}) {
    SCOPED_TRACE(c);
    MainChannelClass& ch = Listed(3, c);
    EXPECT_EQ(ch.Status(), 1);
    EXPECT_EQ(ch.ExperimentID(), 5);
    EXPECT_TRUE(ch.Configured());
    EXPECT_EQ(TrimString(ch.DataFilename()), "\\data\\run.dat");
    EXPECT_EQ(TrimString(ch.ExpFilename()), "/lab/proj/cell.exp");
    EXPECT_EQ(Listed(0, c).Status(), 0);  // the unit in the experiment's own slot is another unit
  }
  EXPECT_EQ(ch0.Repetitions(), 4);
  EXPECT_EQ(ch0.Voltage(), 0);
  EXPECT_FALSE(ch0.NewReading());
  EXPECT_FALSE(ch0.OverRange());
  EXPECT_EQ(ch0.SafetyLimit(), 0);
  EXPECT_FALSE(ch0.Paused());
  EXPECT_EQ(ch0.PausePeriod(), 0);
  EXPECT_EQ(Listed(3, 1).Status(), 2);
  EXPECT_EQ(Listed(3, 1).ExperimentID(), 9);
  EXPECT_TRUE(TheSystem().UnitAt(3).InUse());
  EXPECT_FALSE(TheSystem().UnitAt(0).InUse());
  EXPECT_FALSE(TheSystem().UnitAt(1).InUse());
  // No cursor of either list moved.
  EXPECT_EQ(TheSystem().UnitIndex(), 6);
  EXPECT_EQ(TheSystem().UnitAt(6).MainChannelIndex(), 4);
  EXPECT_EQ(exp.UnitIndex(), 2);
  EXPECT_TRUE(trace.Has("Copying MainChannel 0 to System"));

  // A second booking writes the same records.
  Listed(3, 0).SetStatus(2);
  ProgramSystemClass(run);
  EXPECT_EQ(Listed(3, 0).Status(), 1);
}

TEST_F(Booking, AnalyserAssignmentsControllersAndBoosters) {
  const struct {
    int16_t listedUnit, listedChannel;
    int16_t expUnit, expChannel;
    int16_t unitAfter, channelAfter;
    std::vector<std::string> boxes;
  } cases[] = {
      {3, 1, 3, 1, 3, 1, {}},
      {-1, -1, 3, 1, 3, 1, {}},
      {3, 2, 5, 2, 3, 2, {"The FRA is already exclusively assigned to unit 3"}},
      {3, 2, 3, 6, 3, 2, {"The FRA is already exclusively assigned to channel 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.listedUnit) + "/" + std::to_string(c.listedChannel));
    FraClass& listed = TheSystem().FraAt(7);
    listed.SetName("FRA");
    listed.SetUniqueId("F1");
    listed.SetAssignedToUnit(c.listedUnit);
    listed.SetAssignedToMainChannel(c.listedChannel);
    FraClass& mine = exp.FraAt(0);
    mine.SetName("FRA");
    mine.SetUniqueId("F1");
    mine.SetAssignedToUnit(c.expUnit);
    mine.SetAssignedToMainChannel(c.expChannel);
    run.Maps() = run::BuildRunMaps(exp, TheSystem());
    for (const auto& box : c.boxes) ui.ExpectMsg(box);
    ProgramSystemClass(run);
    ui.VerifyAllShown();
    EXPECT_EQ(listed.AssignedToUnit(), c.unitAfter);
    EXPECT_EQ(listed.AssignedToMainChannel(), c.channelAfter);
    EXPECT_FALSE(listed.InUse());
  }

  exp.FraAt(0).SetName("");
  ListChamberAndBooster();
  ProgramSystemClass(run);
  for (int i : {2, 40}) {
    EXPECT_TRUE(TheSystem().TemperatureControllerAt(i).InUse());
    EXPECT_TRUE(TheSystem().PowerBoosterAt(i).InUse());
  }
  EXPECT_FALSE(TheSystem().TemperatureControllerAt(0).InUse());
}

TEST_F(Booking, TheReleaseFreesWhatTheBookingTookAndNothingElse) {
  // Another run (slot 9) holds channel 2 of unit 0 and channel 5 of unit 3.
  Listed(0, 2).SetStatus(2);
  Listed(0, 2).SetExperimentID(9);
  TheSystem().UnitAt(0).SetInUse(true);
  ProgramSystemClass(run);
  Listed(3, 0).SetStatus(2);  // running
  Listed(3, 2).SetStatus(3);  // shutting down
  Listed(3, 5).SetStatus(2);
  Listed(3, 5).SetExperimentID(9);

  RemoveExperimentFromSystem(run);
  EXPECT_EQ(Listed(3, 0).Status(), 0);
  EXPECT_EQ(Listed(3, 2).Status(), 0);
  EXPECT_EQ(Listed(3, 5).Status(), 2);
  EXPECT_EQ(Listed(0, 2).Status(), 2);  // the experiment's own slot is another unit
  EXPECT_TRUE(TheSystem().UnitAt(3).InUse());  // slot 9 still runs on it
  EXPECT_TRUE(TheSystem().UnitAt(0).InUse());
  EXPECT_TRUE(trace.Has("Removing MainChannel 1 from System"));

  Listed(3, 5).SetStatus(0);
  RemoveExperimentFromSystem(run);
  EXPECT_FALSE(TheSystem().UnitAt(3).InUse());
}

// A run lists a chamber and a booster: it books them, ends, and a second
// run of it books them again. Another run listing the same chamber keeps
// it booked; a temperature-controlled experiment leaves its chamber to
// the sweep that holds it.
TEST_F(Booking, ARunsChamberAndBoosterAreFreedWhenItEndsAndBookedAgainByTheNextRun) {
  ListChamberAndBooster();
  auto booked = [](int i) {
    return std::make_pair(TheSystem().TemperatureControllerAt(i).InUse(), TheSystem().PowerBoosterAt(i).InUse());
  };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ProgramSystemClass(run);
    EXPECT_EQ(booked(2), std::make_pair(true, true));
    EXPECT_EQ(booked(40), std::make_pair(true, true));
    RemoveExperimentFromSystem(run);
    EXPECT_EQ(booked(2), std::make_pair(false, false));
    EXPECT_EQ(booked(40), std::make_pair(false, false));
  }

  // Another run in slot 1 lists the chamber (not the booster).
  auto& other =
      static_cast<frmExpRunning&>(Runs().Install(1, std::make_unique<frmExpRunning>(run::ProgramRunContext())));
  other.ExperimentBeingRun().TemperatureControllerAt(5).SetName("Chamber");
  other.ExperimentBeingRun().TemperatureControllerAt(5).SetUniqueId("T1");
  ProgramSystemClass(run);
  RemoveExperimentFromSystem(run);
  EXPECT_EQ(booked(2), std::make_pair(true, false));
  Runs().Remove(1);

  // A point of a temperature sweep: the sweep frees its chamber itself.
  exp.SetUsingTemperatureControl(1);
  ProgramSystemClass(run);
  RemoveExperimentFromSystem(run);
  EXPECT_EQ(booked(2), std::make_pair(true, false));
}

TEST_F(Booking, ARunRefusedForClashesReleasesNoneOfTheOtherRunsChannels) {
  // The clash: slot 9 holds both channels this experiment configures.
  for (int c : {0, 2}) {
    Listed(3, c).SetStatus(2);
    Listed(3, c).SetExperimentID(9);
  }
  TheSystem().UnitAt(3).SetInUse(true);
  RemoveExperimentFromSystem(run);
  EXPECT_EQ(Listed(3, 0).Status(), 2);
  EXPECT_EQ(Listed(3, 2).Status(), 2);
  EXPECT_TRUE(TheSystem().UnitAt(3).InUse());

  // A run whose map was never built releases no channel at all.
  frmExpRunning unmapped{run::ProgramRunContext()};
  unmapped.SetMySlotNumber(9);
  ExperimentUnit(unmapped.ExperimentBeingRun(), 3, "Rack D", "D1", {0});
  RemoveExperimentFromSystem(unmapped);
  EXPECT_EQ(Listed(3, 0).Status(), 2);
  EXPECT_EQ(Listed(3, 2).Status(), 2);
}

}  // namespace

namespace {

TEST(BookingUnits, AUnitWithoutChannelsIsBookedAndFreedByTheNextRelease) {
  BookBench b;
  BookBench::ExperimentUnit(b.exp, 2, "Rack A", "A1", {});
  b.run.Maps() = run::BuildRunMaps(b.exp, TheSystem());
  ProgramSystemClass(b.run);
  EXPECT_TRUE(TheSystem().UnitAt(0).InUse());
  for (int c = 0; c < 8; ++c) EXPECT_EQ(b.Listed(0, c).Status(), 0);
  RemoveExperimentFromSystem(b.run);
  EXPECT_FALSE(TheSystem().UnitAt(0).InUse());
  EXPECT_FALSE(TheSystem().UnitAt(3).InUse());
}

}  // namespace
