// The equipment tree built from the hardware list, the items its keys
// stand for, the store taking items of missing units, and the drop rules.
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "hardwareeditor/HardwareTree.h"
#include "platform/CurrentUi.h"

using namespace hwedit;
using namespace hwtest;

namespace {

using TreeTest = EditorFixture;

// Collects the keys directly below one node in row order, so comparisons check the display order
// as well as membership. An unknown parent gives the same empty result as a node without children.
std::vector<std::string> ChildrenOf(const std::vector<TreeRow>& rows, const std::string& parent) {
  std::vector<std::string> keys;
  for (const TreeRow& r : rows)
    if (r.parent == parent) keys.push_back(r.key);
  return keys;
}

}  // namespace

// The two digits after the prefix select the slot, and a channel suffix is ignored. Units run from
// 0 to 11 and analysers from 0 to 95, so btu12 and fra96 are the first keys out of range and give
// an empty ItemRef.
TEST(HardwareKeys, ItemOfKey) {
  struct Case {
    std::string key;
    ItemRef item;
  } cases[] = {
      {"btu03", {ItemKind::Unit, 3}},
      {"btu00mch05", {ItemKind::Unit, 0}},
      {"btu11opv12", {ItemKind::Unit, 11}},
      {"btu02opt07", {ItemKind::Unit, 2}},
      {"fra95", {ItemKind::Fra, 95}},
      {"tmp07", {ItemKind::TemperatureController, 7}},
      {"boo00", {ItemKind::PowerBooster, 0}},
      {"btu12", {}},
      {"fra96", {}},
      {"pc", {}},
      {"bin", {}},
      {"", {}},
      {"btuxx", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemOfKey(c.key), c.item) << c.key;
}

// Even an empty list has the host as root and the store below it, so there is always a place to
// drop an unused item.
TEST_F(TreeTest, EmptyListShowsHostAndStore) {
  const auto rows = HardwareTreeRows(s);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (TreeRow{"pc", "", "Host PC", "pc"}));
  EXPECT_EQ(rows[1], (TreeRow{"bin", "pc", "Unused equipment store", "bin"}));
}

// The list mixes valid assignments with ones to units that do not exist. Assigned unit -1 means
// system wide and 1000 means the store; channel -1 means the whole unit.
TEST_F(TreeTest, EveryKindOfAssignmentAndItemsOfARemovedUnit) {
  UnitClass& u0 = AddUnit(0);
  u0.SetOptionCard(2);
  u0.AuxTChannelAt(3).SetThermocouple(3);
  // The main channel is stored counting from 1, so the value 2 puts both inputs under btu00mch01.
  // Input 12 is set before input 4, but the rows come out in input order.
  u0.AuxVChannelAt(12).SetUsedWithMainChannel(2);
  u0.AuxVChannelAt(4).SetUsedWithMainChannel(2);
  AddUnit(2).AuxTChannelAt(0).SetThermocouple(1);  // no option card: not shown
  s.SetCommsMode(1);
  AddFra(5, -1, -1, 3);   // system wide
  AddFra(1, 0, -1, 3);    // whole unit 0
  AddFra(2, 0, 1, 11);    // main channel 2 of unit 0
  AddFra(3, 1000, 0, 3);  // store
  AddFra(4, 7, 0, 3);     // unit 7 is not in the list
  AddTmp(0, 0, 1);
  AddTmp(1, 9, 1);  // unit 9 is not in the list
  AddBoo(0, 0, 1);
  AddBoo(2, 2, 9);  // channel outside the unit: not shown
  AddBoo(3, -1, 0);

  // Analyser 4 and controller 1 point at missing units and move to the store. Booster 3 moves as
  // well, because only analysers may be system wide, so analyser 5 keeps its -1.
  EXPECT_TRUE(MoveOrphansToStore(s));
  EXPECT_EQ(s.FraAt(4).AssignedToUnit(), 1000);
  EXPECT_EQ(s.TemperatureControllerAt(1).AssignedToUnit(), 1000);
  EXPECT_EQ(s.PowerBoosterAt(3).AssignedToUnit(), 1000);
  EXPECT_EQ(s.PowerBoosterAt(3).AssignedToMainChannel(), 0);
  EXPECT_EQ(s.FraAt(5).AssignedToUnit(), -1);
  // A second pass finds nothing to move and returns false, so the result tells whether the list
  // was altered.
  EXPECT_FALSE(MoveOrphansToStore(s));

  const auto rows = HardwareTreeRows(s);
  EXPECT_EQ(ChildrenOf(rows, "pc"), (std::vector<std::string>{"btu00", "btu02", "fra05", "bin"}));
  EXPECT_EQ(ChildrenOf(rows, "btu00"),
            (std::vector<std::string>{"btu00mch00", "btu00mch01", "btu00mch02", "btu00mch03", "btu00mch04",
                                      "btu00mch05", "btu00mch06", "btu00mch07", "fra01"}));
  // Under one main channel: inputs, then analysers, controllers, boosters.
  EXPECT_EQ(ChildrenOf(rows, "btu00mch01"),
            (std::vector<std::string>{"btu00opv04", "btu00opv12", "fra02", "tmp00", "boo00"}));
  EXPECT_EQ(ChildrenOf(rows, "btu00mch03"), (std::vector<std::string>{"btu00opt03"}));
  EXPECT_TRUE(ChildrenOf(rows, "btu02mch00").empty());
  EXPECT_EQ(ChildrenOf(rows, "bin"), (std::vector<std::string>{"fra03", "fra04", "tmp01", "boo03"}));
  // Booster 2 belongs to an existing unit, so it is not moved to the store, but its channel 9 has
  // no node and it gets no row.
  EXPECT_EQ(FindRow(rows, "boo02"), nullptr);

  const TreeRow* t = FindRow(rows, "btu00opt03");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, "Auxiliary Temperature Channel 4");
  EXPECT_EQ(t->picture, "optiont");
  // Shown numbers count from 1 while keys count from 0: opv12 reads Channel 13 and mch07 reads
  // Main Channel 8.
  EXPECT_EQ(FindRow(rows, "btu00opv12")->text, "Auxiliary Voltage Channel 13");
  EXPECT_EQ(FindRow(rows, "btu00mch07")->text, "Main Channel 8");
  EXPECT_EQ(FindRow(rows, "btu00")->text, "Norvane 7350E on GPIB address 1, Card 0 (ID: btu1)");
}

// Analyser 1, controller 1 and booster 1 occupy the channels that the refused drops aim at. GPIB
// analysers go on a whole unit or the host, Ethernet ones on a single main channel. A drop on the
// store changes the unit alone, so fra01 keeps channel 3.
TEST_F(TreeTest, DropRules) {
  AddUnit(0);
  AddUnit(2);
  AddFra(0, 1000, 0);
  AddFra(1, 0, 3);
  AddTmp(0, 1000, 4);
  AddTmp(1, 0, 5);
  AddBoo(0, 1000, 6);
  AddBoo(1, 2, 0);
  struct Case {
    int16_t mode;
    std::string drag, target;
    std::string message;  // part of the warning, "" when accepted
    int16_t unit, channel;  // the dragged item's assignment afterwards
  } cases[] = {
      {1, "fra00", "btu00mch02", "GPIB FRAs cannot be assigned to individual", 1000, 0},
      {1, "fra00", "btu02", "", 2, -1},
      {1, "fra00", "pc", "", -1, -1},
      {0, "fra00", "btu02", "Ethernet FRAs cannot be multiplexed", 1000, 0},
      {0, "fra00", "pc", "Ethernet FRAs cannot be 'system wide'", 1000, 0},
      {0, "fra00", "btu00mch03", "Main Channel 4 already has an FRA assigned to it", 1000, 0},
      {0, "fra01", "btu00mch03", "Main Channel 4 already has an FRA assigned to it", 0, 3},
      {0, "fra00", "btu02mch07", "", 2, 7},
      {0, "fra01", "bin", "", 1000, 3},
      {1, "tmp00", "btu02mch01", "", 2, 1},
      {0, "tmp00", "btu00mch05", "Main Channel 6 already has a Temperature Controller assigned to it", 1000, 4},
      {0, "tmp00", "btu00", "Temperature Controllers cannot be multiplexed", 1000, 4},
      {0, "tmp00", "pc", "Temperature Controllers cannot be 'system wide'", 1000, 4},
      {0, "boo00", "btu02mch00", "Main Channel 1 already has a Power Booster assigned to it", 1000, 6},
      {0, "boo00", "btu02", "Power Boosters cannot be multiplexed", 1000, 6},
      {0, "boo00", "pc", "Power Boosters cannot be 'system wide'", 1000, 6},
      {0, "boo00", "btu02mch03", "", 2, 3},
      {0, "boo00", "btu00mch05opt", "", 1000, 6},  // no such node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag + " onto " + c.target);
    // The dragged items get their starting assignment back before each case, since an accepted
    // drop changes the list. Controller 1 and booster 1 are never dragged and need no reset.
    s.FraAt(0).SetAssignedToUnit(1000), s.FraAt(0).SetAssignedToMainChannel(0);
    s.FraAt(1).SetAssignedToUnit(0), s.FraAt(1).SetAssignedToMainChannel(3);
    s.TemperatureControllerAt(0).SetAssignedToUnit(1000), s.TemperatureControllerAt(0).SetAssignedToMainChannel(4);
    s.PowerBoosterAt(0).SetAssignedToUnit(1000), s.PowerBoosterAt(0).SetAssignedToMainChannel(6);
    s.SetCommsMode(c.mode);
    // The rows are built after the mode is set and before the drop, so DropItem works on the tree
    // as the user would see it.
    const auto rows = HardwareTreeRows(s);
    if (!c.message.empty()) ui.ExpectMsg(c.message);
    const DropResult r = DropItem(platform::ui(), s, rows, c.drag, c.target);
    ui.VerifyAllShown();
    // A target without a row changes nothing and shows no warning, as the last case checks.
    EXPECT_EQ(r.changed, c.message.empty() && FindRow(rows, c.target) != nullptr);
    const ItemRef item = ItemOfKey(c.drag);
    int16_t unit = 0, channel = 0;
    if (item.kind == ItemKind::Fra) unit = s.FraAt(item.index).AssignedToUnit(), channel = s.FraAt(item.index).AssignedToMainChannel();
    if (item.kind == ItemKind::TemperatureController)
      unit = s.TemperatureControllerAt(item.index).AssignedToUnit(),
      channel = s.TemperatureControllerAt(item.index).AssignedToMainChannel();
    if (item.kind == ItemKind::PowerBooster)
      unit = s.PowerBoosterAt(item.index).AssignedToUnit(), channel = s.PowerBoosterAt(item.index).AssignedToMainChannel();
    EXPECT_EQ(unit, c.unit);
    EXPECT_EQ(channel, c.channel);
  }
}

// The result separates two things: rebuild asks for the tree to be drawn again, changed says that
// the list was altered. An empty target or the item itself sets neither.
TEST_F(TreeTest, DropOnNothingOrOnItselfDoesNothing) {
  AddUnit(0);
  AddFra(0, 1000, 0);
  AddBoo(0, 1000, 0);
  const auto rows = HardwareTreeRows(s);
  EXPECT_FALSE(DropItem(platform::ui(), s, rows, "fra00", "").rebuild);
  EXPECT_FALSE(DropItem(platform::ui(), s, rows, "fra00", "fra00").rebuild);
  // Another item is no target, but the tree is rebuilt.
  const DropResult onItem = DropItem(platform::ui(), s, rows, "fra00", "boo00");
  EXPECT_TRUE(onItem.rebuild);
  EXPECT_FALSE(onItem.changed);
  EXPECT_EQ(s.FraAt(0).AssignedToUnit(), 1000);
}

// The in-use check refuses even a move to the store. The tree is still rebuilt, while the
// assignment to unit 0 stays.
TEST_F(TreeTest, AnItemInUseIsNotReassigned) {
  AddUnit(0);
  AddBoo(0, 0, 1).SetInUse(true);
  const auto rows = HardwareTreeRows(s);
  ui.ExpectMsg("This piece of hardware is currently in use!");
  const DropResult r = DropItem(platform::ui(), s, rows, "boo00", "bin");
  EXPECT_TRUE(r.rebuild);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(s.PowerBoosterAt(0).AssignedToUnit(), 0);
}
