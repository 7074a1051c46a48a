// The engine experiment of a starting run: file flags, booster types, the
// calls planned from a misaligned experiment (slot 0 = system unit 3), and
// the calls made on the engine.
#include <gtest/gtest.h>

#include "RunCheckSupport.h"
#include "hardware/SessionSystem.h"
#include "run/ActiveXMap.h"
#include "contexts/ProgramRunContext.h"
#include "schedule/Schedule.h"

namespace {

using runcheck::Log;

// Both rules are checked as tables. In the flags, 1 is present in each row and 4 joins it only for
// an impedance schedule in mode 0, so (true, 0) gives 5 while (true, 1) stays at 1.
TEST(ActiveXMapRules, FileFlagsAndBoosterTypes) {
  const struct {
    bool impedance;
    int16_t mode;
    int32_t flags;
  } flags[] = {{false, 0, 1}, {true, 0, 5}, {false, 1, 1}, {true, 1, 1}};
  for (const auto& c : flags)
    EXPECT_EQ(run::ExperimentFileFlags(c.impedance, c.mode), c.flags) << c.impedance << " mode " << c.mode;

  // Models share types: 1 to 4 and 8 give 3, and 5 to 7 give 7. Models outside the table, here 9
  // and -1, give no value rather than a default type.
  const std::pair<int16_t, std::optional<int32_t>> boosters[] = {
      {0, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {8, 3}, {5, 7}, {6, 7}, {7, 7}, {9, std::nullopt}, {-1, std::nullopt}};
  for (const auto& [model, type] : boosters) EXPECT_EQ(run::BoosterType(model), type) << model;
}

// A schedule of the given step types (1 normal, 3 impedance, 4 loop marker).
void Steps(MainChannelClass& channel, std::initializer_list<int16_t> types, int16_t rate = 3) {
  ScheduleClass& s = channel.Schedule();
  int i = 0;
  for (int16_t t : types) {
    // The index moves on before the name is built, so the step at index 0 is called "step 1".
    StepClass& step = s.StepAt(i++);
    step.Name("step " + std::to_string(i));
    step.StepType = t;
    step.NormalMode = true;
    step.NormalRate = rate;
  }
  s.StepCount = static_cast<int16_t>(types.size());
}

// Renders a planned call with just the fields its kind uses, so a whole plan can be compared as a
// list of strings and a mismatch reads directly in the test output.
std::string Text(const run::MapCall& c) {
  auto d = [](int v) { return std::to_string(v); };
  switch (c.kind) {
    case run::MapCall::Kind::CreateExperiment:
      return "Create(" + d(c.experimentId) + "," + c.fileName + "," + d(c.flags) + ")";
    case run::MapCall::Kind::AddChannel:
      return "Add(" + d(c.experimentId) + "," + d(c.instrumentId) + "," + d(c.channel) + ")";
    case run::MapCall::Kind::SetAttribute:
      return "Attr(" + d(c.instrumentId) + "," + d(c.channel) + "," + d(c.attribute) + "," + d(c.value) + ")";
  }
  return {};
}

Log Texts(const run::MapPlan& plan) {
  Log out;
  for (const auto& c : plan.calls) out.push_back(Text(c));
  return out;
}

// Experiment unit slot 0 is system unit 3 (option card 2): channels 0 and
// 3 configured; temperature input 0 with a thermocouple; voltage inputs 2
// and 9 linked to channel 4 (index 3); two boosters on channel 0; an
// analyser (experiment slot 0 = system analyser 5) on channel 3, whose
// schedule holds an impedance step. Slot 1 names a unit without channels,
// slot 2 a unit the list does not hold.
struct MapBench : runcheck::World {
  MapBench() {
    SystemUnit(0, "Rack A", "A1");
    SystemUnit(3, "Rack D", "D1");
    TheSystem().FraAt(5).SetName("FRA");
    TheSystem().FraAt(5).SetUniqueId("F1");

    UnitClass& d = ExperimentUnit(exp, 0, "Rack D", "D1", {0, 3});
    d.SetOptionCard(2);
    d.SetNumberOfChannelsWithSchedules(2);
    d.AuxTChannelAt(0).SetThermocouple(3);
    d.AuxTChannelAt(1).SetThermocouple(2);  // its main channel takes no part
    // The link counts main channels from 1, so 4 means index 3. Input 9 is linked before input 2,
    // yet the plan must list them by input number, not in the order they were set.
    d.AuxVChannelAt(9).SetUsedWithMainChannel(4);
    d.AuxVChannelAt(2).SetUsedWithMainChannel(4);
    Steps(d.MainChannelAt(0), {4, 1, 1}, 5);
    Steps(d.MainChannelAt(3), {1, 3});
    UnitClass& a = ExperimentUnit(exp, 1, "Rack A", "A1", {});
    a.SetNumberOfChannelsWithSchedules(0);
    UnitClass& z = ExperimentUnit(exp, 2, "Rack Z", "Z9", {0});
    z.SetNumberOfChannelsWithSchedules(1);

    // Both boosters claim the same channel. Model 1 has type 3 and model 5 has type 7, so the
    // value sent shows which one was taken.
    for (int b : {0, 1}) {
      PowerBoosterClass& booster = exp.PowerBoosterAt(b);
      booster.SetName("Booster " + std::to_string(b));
      // Boosters and analysers name the system unit, 3, not experiment slot 0 where that unit
      // sits. Their main channel counts from 0, unlike the link of a voltage input.
      booster.SetAssignedToUnit(3);
      booster.SetAssignedToMainChannel(0);
      booster.SetModel(b == 0 ? 1 : 5);
    }
    FraClass& fra = exp.FraAt(0);
    fra.SetName("FRA");
    fra.SetUniqueId("F1");
    fra.SetAssignedToUnit(3);
    fra.SetAssignedToMainChannel(3);
    exp.SetDataFile("\\Runs\\run.1.dat");
    // Built last, because the maps pair the experiment's entries with the system list and need the
    // names and unique ids set above.
    maps = run::BuildRunMaps(exp, TheSystem());
  }
  runcheck::ProjectFolderAt folder{"/lab/proj"};
  // `exp` refers to the experiment inside `run`, so `run` must stay declared before it. The
  // constructor body runs after all these members exist.
  frmExpRunning run{run::ProgramRunContext()};
  ExperimentClass& exp = run.ExperimentBeingRun();
  run::RunMaps maps;
};
struct ActiveXMap : MapBench, testing::Test {};

TEST_F(ActiveXMap, AMisalignedUnitIsMappedAsTheUnitOfTheList) {
  // 7 is the experiment id and 0 the comms mode. Unit calls carry system number 3, and the
  // analyser appears as instrument 105, matching its system slot 5 rather than its experiment slot
  // 0.
  run::MapPlan plan = run::PlanActiveXMap(exp, maps, 7, 0);
  EXPECT_EQ(Texts(plan), (Log{
                             "Create(7,/lab/proj/Runs/run.1,5)",
                             "Add(7,3,0)",
                             "Attr(3,0,4,3)",
                             "Attr(3,0,9,3)",  // the lower booster only
                             "Add(7,3,3)",
                             "Attr(3,3,0,2)",  // linked inputs in ascending order
                             "Attr(3,3,1,9)",
                             "Add(7,105,0)",
                         }));
  // Channels 0 and 3 count; the added analyser does not.
  EXPECT_EQ(plan.numActiveChannels, 2);
  EXPECT_EQ(plan.traces, (Log{"Initial rate code is 5", "Initial rate code is 3"}));
}

TEST(ActiveXMapPlan, VariantsOfTheSameRun) {
  const struct {
    const char* what;
    // Applied after the bench has built its maps, which are not rebuilt. A change may therefore
    // alter settings, but not the units or ids that the maps rest on. Null leaves the bench as it
    // is.
    std::function<void(MapBench&)> change;
    int16_t mode;
    Log calls;
  } cases[] = {
      {"GPIB: no analyser joins and the program writes the .fra", nullptr, 1,
       {"Create(7,/lab/proj/Runs/run.1,1)", "Add(7,3,0)", "Attr(3,0,4,3)", "Attr(3,0,9,3)", "Add(7,3,3)",
        "Attr(3,3,0,2)", "Attr(3,3,1,9)"}},
      {"no impedance step: the .dat only, no analyser",
       [](MapBench& b) { b.exp.UnitAt(0).MainChannelAt(3).Schedule().StepAt(1).StepType = 1; }, 0,
       {"Create(7,/lab/proj/Runs/run.1,1)", "Add(7,3,0)", "Attr(3,0,4,3)", "Attr(3,0,9,3)", "Add(7,3,3)",
        "Attr(3,3,0,2)", "Attr(3,3,1,9)"}},
      {"option card 1: the thermocouple only",
       [](MapBench& b) { b.exp.UnitAt(0).SetOptionCard(1); }, 0,
       {"Create(7,/lab/proj/Runs/run.1,5)", "Add(7,3,0)", "Attr(3,0,4,3)", "Attr(3,0,9,3)", "Add(7,3,3)",
        "Add(7,105,0)"}},
      {"no option card, a booster outside the table ends the search",
       [](MapBench& b) {
         // Without an option card, neither the thermocouple (attribute 4) nor the linked voltage
         // inputs (attributes 0 and 1 on channel 3) are sent.
         b.exp.UnitAt(0).SetOptionCard(0);
         // Model 9 has no type. The second booster, model 5, would have one, but it is not tried,
         // so no attribute 9 appears.
         b.exp.PowerBoosterAt(0).SetModel(9);
       },
       0, {"Create(7,/lab/proj/Runs/run.1,5)", "Add(7,3,0)", "Add(7,3,3)", "Add(7,105,0)"}},
      {"five inputs linked: the fifth is not sent",
       [](MapBench& b) {
         // With inputs 2 and 9 already linked, the ascending order is 0, 2, 4, 9, 11. The first
         // four fill attributes 0 to 3, and 11 is dropped.
         for (int k : {0, 4, 11}) b.exp.UnitAt(0).AuxVChannelAt(k).SetUsedWithMainChannel(4);
       },
       0,
       {"Create(7,/lab/proj/Runs/run.1,5)", "Add(7,3,0)", "Attr(3,0,4,3)", "Attr(3,0,9,3)", "Add(7,3,3)",
        "Attr(3,3,0,0)", "Attr(3,3,1,2)", "Attr(3,3,2,4)", "Attr(3,3,3,9)", "Add(7,105,0)"}},
      {"an analyser for all units is not added",
       [](MapBench& b) { b.exp.FraAt(0).SetAssignedToUnit(-1); }, 0,
       {"Create(7,/lab/proj/Runs/run.1,5)", "Add(7,3,0)", "Attr(3,0,4,3)", "Attr(3,0,9,3)", "Add(7,3,3)",
        "Attr(3,3,0,2)", "Attr(3,3,1,9)"}},
      {"an absolute data file keeps its folder; only the last dot is cut",
       [](MapBench& b) { b.exp.SetDataFile("/data/cell.v1.x.dat"); }, 1,
       {"Create(7,/data/cell.v1.x,1)", "Add(7,3,0)", "Attr(3,0,4,3)", "Attr(3,0,9,3)", "Add(7,3,3)",
        "Attr(3,3,0,2)", "Attr(3,3,1,9)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new bench for each row keeps one row's change out of the next.
    MapBench b;
    if (c.change) c.change(b);
    EXPECT_EQ(Texts(run::PlanActiveXMap(b.exp, b.maps, 7, c.mode)), c.calls);
  }
}

TEST_F(ActiveXMap, TheEngineGetsThePlannedCallsAndTheRunItsChannelCount) {
  // The slot number becomes the experiment id in the engine calls.
  run.SetMySlotNumber(7);
  // ProgramActiveXMap takes nothing but the run, so the bench's maps must be stored there first.
  run.Maps() = maps;
  TheSystem().SetCommsMode(0);
  EXPECT_TRUE(ProgramActiveXMap(run));
  // The log also shows the value types: thermocouple and voltage inputs go out as i2, the booster
  // type as i4.
  EXPECT_EQ(engine.log, (Log{"CreateExperiment(7,/lab/proj/Runs/run.1,Galvora,5)", "AddChannel(7,3,0)",
                             "SetAttribute(3,0,4,i2:3)", "SetAttribute(3,0,9,i4:3)", "AddChannel(7,3,3)",
                             "SetAttribute(3,3,0,i2:2)", "SetAttribute(3,3,1,i2:9)", "AddChannel(7,105,0)"}));
  EXPECT_EQ(run.NumActiveChannels(), 2);
  EXPECT_TRUE(trace.Has("Initial rate code is 5"));
}

TEST_F(ActiveXMap, ARefusedCallEndsTheMapWithFalseAndAReport) {
  run.SetMySlotNumber(7);
  run.Maps() = maps;
  engine.refuse = "AddChannel(7,3,3)";
  EXPECT_FALSE(ProgramActiveXMap(run));
  // The refused call is the last one logged, so the attributes and the analyser planned after it
  // were not sent.
  EXPECT_EQ(engine.log.back(), "AddChannel(7,3,3)");
  // Asserted rather than expected, since the next line reads the first report.
  ASSERT_EQ(reports.log.size(), 1u);
  EXPECT_EQ(reports.log[0], "ProgramActiveXMap: Engine refused AddChannel(7,3,3)");
}

}  // namespace
