// The run's map from experiment unit slots to the units of the hardware
// list, paired by unique id.
#include <gtest/gtest.h>

#include "hardware/SessionSystem.h"
#include "run/UnitMap.h"

namespace {

using Items = std::array<run::UnitMap::Item, 12>;

// A 16-character id as records store it.
std::string Id(const std::string& id) { return id + std::string(16 - id.size(), ' '); }

// One pairing to try. Each list has twelve slots, and expected[i] is the system unit that
// experiment slot i must map to, or N where it must stay unpaired.
struct PairCase {
  const char* what;
  Items experiment;
  Items system;
  std::array<int, 12> expected;
};

// Slots not named keep a default Item, so a case lists just the units it is about. The index is
// not checked and has to lie in 0 to 11.
Items With(std::initializer_list<std::pair<int, run::UnitMap::Item>> items) {
  Items a;
  for (auto& [slot, item] : items) a[slot] = item;
  return a;
}

constexpr int N = run::UnitMap::kNone;

TEST(UnitMap, PairsExperimentSlotsWithSystemUnitsByUniqueId) {
  const PairCase cases[] = {
      {"aligned",
       With({{0, {"Rack A", Id("A1")}}, {1, {"Rack B", Id("B1")}}}),
       With({{0, {"Rack A", Id("A1")}}, {1, {"Rack B", Id("B1")}}}),
       {0, 1, N, N, N, N, N, N, N, N, N, N}},
      {"misaligned: slot 0 is system unit 3",
       With({{0, {"Rack D", Id("D1")}}}),
       With({{0, {"Rack A", Id("A1")}}, {3, {"Rack D", Id("D1")}}}),
       {3, N, N, N, N, N, N, N, N, N, N, N}},
      {"crossed",
       With({{0, {"Rack B", Id("B1")}}, {1, {"Rack A", Id("A1")}}}),
       With({{0, {"Rack A", Id("A1")}}, {1, {"Rack B", Id("B1")}}}),
       {1, 0, N, N, N, N, N, N, N, N, N, N}},
      {"no unit with the id: none",
       With({{0, {"Rack Z", Id("Z9")}}}),
       With({{0, {"Rack A", Id("A1")}}}),
       {N, N, N, N, N, N, N, N, N, N, N, N}},
      {"case and padding count",
       With({{0, {"Rack A", Id("a1")}}, {1, {"Rack A", "A1"}}}),
       With({{0, {"Rack A", Id("A1")}}}),
       {N, N, N, N, N, N, N, N, N, N, N, N}},
      {"an unnamed experiment slot pairs with nothing",
       With({{0, {"   ", Id("A1")}}}),
       With({{0, {"Rack A", Id("A1")}}}),
       {N, N, N, N, N, N, N, N, N, N, N, N}},
      {"a blank id pairs with nothing, not with an emptied slot",
       With({{2, {"Rack C", Id("")}}}),
       With({{0, {"", Id("")}}, {2, {"", Id("")}}}),
       {N, N, N, N, N, N, N, N, N, N, N, N}},
      {"an id held twice: the same slot first",
       With({{5, {"Rack E", Id("E1")}}}),
       With({{1, {"Rack E", Id("E1")}}, {5, {"Rack E", Id("E1")}}}),
       {N, N, N, N, N, 5, N, N, N, N, N, N}},
      {"an id held twice elsewhere: the lowest slot",
       With({{0, {"Rack E", Id("E1")}}}),
       With({{7, {"Rack E", Id("E1")}}, {4, {"Rack E", Id("E1")}}}),
       {4, N, N, N, N, N, N, N, N, N, N, N}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In the misaligned case experiment slot 0 holds D1, which the list holds in slot 3, so
    // System(0) is 3 and slots 1 to 11 answer N.
    auto map = run::UnitMap::Pair(c.experiment, c.system);
    for (int slot = 0; slot < 12; ++slot) {
      EXPECT_EQ(map.System(slot), c.expected[slot]) << "slot " << slot;
      // Mapped has to agree with System in every slot, so a caller may test either one.
      EXPECT_EQ(map.Mapped(slot), c.expected[slot] != N) << "slot " << slot;
    }
  }
}

TEST(UnitMap, AnswersBothWaysAndOutsideItsSlots) {
  run::UnitMap map;
  // The experiment slot comes first and the system unit second.
  map.Set(0, 3);
  map.Set(2, 7);
  EXPECT_EQ(map.System(0), 3);
  EXPECT_EQ(map.Experiment(3), 0);
  EXPECT_EQ(map.Experiment(7), 2);
  // The reverse lookup goes by system unit: experiment slot 0 is mapped, but no slot points at
  // unit 0.
  EXPECT_EQ(map.Experiment(0), N);
  // -1 and 12 lie just outside the valid range on either side.
  for (int outside : {-1, 12, 100}) {
    EXPECT_EQ(map.System(outside), N);
    EXPECT_EQ(map.Experiment(outside), N);
    EXPECT_FALSE(map.Mapped(outside));
  }
  map.Set(1, 12);  // no such system unit
  EXPECT_EQ(map.System(1), N);
}

TEST(UnitMap, IsBuiltFromTheExperimentAndTheHardwareList) {
  // TheSystem is shared by the whole process, so it is emptied before the test and again at its
  // end.
  ResetTheSystem();
  SystemClass& sys = TheSystem();
  sys.UnitAt(0).SetName("Rack A");
  sys.UnitAt(0).SetUniqueId("A1");
  sys.UnitAt(3).SetName("Rack D");
  sys.UnitAt(3).SetUniqueId("D1");
  sys.FraAt(4).SetName("FRA");
  sys.FraAt(4).SetUniqueId("F1");
  ExperimentClass exp;
  exp.UnitAt(0).SetName("Rack D");
  exp.UnitAt(0).SetUniqueId("D1");
  exp.FraAt(0).SetName("FRA");
  exp.FraAt(0).SetUniqueId("F1");
  // 5 and 6 are slots that nothing above fills, so a cursor left on a unit that was looked at
  // would show.
  sys.SetUnitIndex(5);
  exp.SetUnitIndex(6);
  auto maps = run::BuildRunMaps(exp, sys);
  EXPECT_EQ(maps.units.System(0), 3);
  // 3 is where slot 0 leads, not an experiment slot in use.
  EXPECT_FALSE(maps.units.Mapped(3));
  // Analysers are paired in a map of their own, here slot 0 with list slot 4.
  EXPECT_EQ(maps.fras.System(0), 4);
  // Built without moving a cursor.
  EXPECT_EQ(sys.UnitIndex(), 5);
  EXPECT_EQ(exp.UnitIndex(), 6);
  ResetTheSystem();
}

}  // namespace
