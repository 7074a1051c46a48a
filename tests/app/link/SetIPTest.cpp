// The address dialog's rules: octet boxes, default masks, and Set IP
// Address against an engine double.
#include <gtest/gtest.h>

#include "hardware/SessionSystem.h"
#include "link/SetIP.h"
#include "support/ScriptedUi.h"
#include "LinkTestSupport.h"

using namespace linktest;
using setip::Outcome;
using setip::Row;

TEST(SetIPRules, OctetBoxLeaveRule) {
  struct Case {
    const char* typed;
    const char* left;
  };
  const Case cases[] = {{"192", "192"}, {"12.", "12"},  {"300", "0"},  {"abc", "0"},   {"", "0"},  {".", "0"},
                        {"-1", "0"},    {"255", "255"}, {"256", "0"},  {"12.5", "12.5"}, {"0", "0"}, {"010", "010"},
                        {"1..", "1."}};
  for (const Case& c : cases) EXPECT_EQ(setip::OctetLeave(c.typed), c.left) << c.typed;
}

TEST(SetIPRules, DefaultMaskByFirstOctet) {
  const Row a{"255", "0", "0", "0"}, b{"255", "255", "0", "0"}, c{"255", "255", "255", "0"};
  struct Case {
    const char* first;
    std::optional<Row> mask;
  };
  const Case cases[] = {{"10", a},  {"127", a}, {"0", a},          {"128", b},          {"191", b},
                        {"192", c}, {"230", c}, {"", std::nullopt}, {"x", std::nullopt}, {"99999999", std::nullopt}};
  for (const Case& k : cases) EXPECT_EQ(setip::DefaultSubnetMask(k.first), k.mask) << k.first;
  EXPECT_TRUE(setip::IsDotKey(190) && setip::IsDotKey(110));
  EXPECT_FALSE(setip::IsDotKey(46));
}

namespace {
struct SetAddress : testing::Test {
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  LinkWorld world;
  Row oldRow{"169", "254", "255", "1"}, newRow{"10", "1", "2", "3"}, mask{"255", "0", "0", "0"};
};
}  // namespace

TEST_F(SetAddress, UnitAndAnalyserCallTheEngineInOrder) {
  struct Case {
    int16_t index;
    bool created;
    Log calls;
    const char* restart;
  };
  const Case cases[] = {
      {3, false,
       {"CreateInstrument(3,4,33554089,2,0)", "SetInstrumentAddress(3,50462986,255,-1,0)", "DeleteInstrument(3)"},
       "Please restart your 7350"},
      {3, true, {"SetInstrumentAddress(3,50462986,255,-1,0)", "DeleteInstrument(3)"}, "Please restart your 7350"},
      {105, false,
       {"CreateInstrument(105,4,33554089,3,0)", "SetInstrumentAddress(105,50462986,255,-1,-1)",
        "DeleteInstrument(105)"},
       "Please restart your FRA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    world.engine.log.clear();
    auto& item = c.index >= 100 ? static_cast<hardware::InstrumentRecord&>(TheSystem().FraAt(c.index - 100))
                                : TheSystem().UnitAt(c.index);
    if (c.index >= 100)
      TheSystem().FraAt(c.index - 100).SetCreatedInActiveX(c.created);
    else
      TheSystem().UnitAt(c.index).SetCreatedInActiveX(c.created);
    ui.ExpectMsg(std::string("IP address changed ok\r\n\r\n") + c.restart);
    EXPECT_EQ(setip::SetIpAddress(world.Context(), c.index, oldRow, newRow, mask), Outcome::Closed);
    ui.VerifyAllShown();
    EXPECT_EQ(world.engine.log, c.calls);
    EXPECT_EQ(item.IpAddress(), 0x0302010A);
    const bool createdNow = c.index >= 100 ? TheSystem().FraAt(c.index - 100).CreatedInActiveX()
                                           : TheSystem().UnitAt(c.index).CreatedInActiveX();
    EXPECT_FALSE(createdNow);  // the next command creates it at the new address
  }
}

TEST_F(SetAddress, RowsThatNameNoAddressAndBusyInstrumentsAreRefused) {
  struct Case {
    const char* what;
    Row oldRow, newRow, mask;
    const char* message;
  };
  const Row ok{"10", "0", "0", "2"}, m{"255", "255", "255", "0"}, all{"255", "255", "255", "255"};
  const Case cases[] = {
      {"new row 255.255.255.255", ok, all, m, "The new IP address is not a valid address."},
      {"new row that does not convert", ok, {"10", "0", "x", "1"}, m, "The new IP address is not a valid address."},
      {"new row out of range", ok, {"10", "0", "300", "1"}, m, "The new IP address is not a valid address."},
      {"new row not whole", ok, {"10", "0", "12.5", "1"}, m, "The new IP address is not a valid address."},
      {"old row", {"", "0", "0", "1"}, ok, m, "The old IP address is not a valid address."},
      {"mask", ok, ok, all, "The subnet mask is not a valid mask."},
  };
  TheSystem().UnitAt(0).SetIpAddress(0x0100000A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.ExpectMsg(c.message);
    EXPECT_EQ(setip::SetIpAddress(world.Context(), 0, c.oldRow, c.newRow, c.mask), Outcome::Refused);
    ui.VerifyAllShown();
  }
  // An instrument a running experiment holds.
  TheSystem().FraAt(2).SetInUse(true);
  ui.ExpectMsg("The instrument is being used by a running experiment.");
  EXPECT_EQ(setip::SetIpAddress(world.Context(), 102, ok, {"10", "0", "0", "9"}, m), Outcome::Refused);
  ui.VerifyAllShown();
  EXPECT_TRUE(world.engine.log.empty());
  EXPECT_EQ(TheSystem().UnitAt(0).IpAddress(), 0x0100000A);
  EXPECT_EQ(TheSystem().FraAt(2).IpAddress(), TheSystem().FraAt(3).IpAddress());
}

TEST_F(SetAddress, EngineFailuresAndBadIndexes) {
  struct Case {
    const char* refuse;
    Log calls;
    bool stored, createdAfter;
  };
  const Case cases[] = {
      {"CreateInstrument", {"CreateInstrument(1,4,33554089,2,0)"}, false, false},
      {"SetInstrumentAddress",
       {"CreateInstrument(1,4,33554089,2,0)", "SetInstrumentAddress(1,50462986,255,-1,0)"}, false, true},
      {"DeleteInstrument",
       {"CreateInstrument(1,4,33554089,2,0)", "SetInstrumentAddress(1,50462986,255,-1,0)", "DeleteInstrument(1)"},
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuse);
    UnitClass& u = TheSystem().UnitAt(1);
    u.SetIpAddress(0x01FFFEA9);
    u.SetCreatedInActiveX(false);
    world.engine.log.clear();
    world.engine.refuse = c.refuse;
    if (std::string(c.refuse) == "DeleteInstrument") ui.ExpectMsg("IP address changed ok");
    ui.ExpectMsg(std::string("An error occurred whilst trying to change the IP address\r\n\r\nEngine refused ") +
                 c.refuse);
    EXPECT_EQ(setip::SetIpAddress(world.Context(), 1, oldRow, newRow, mask), Outcome::Closed);
    ui.VerifyAllShown();
    EXPECT_EQ(world.engine.log, c.calls);
    EXPECT_EQ(u.IpAddress(), c.stored ? 0x0302010A : 0x01FFFEA9);
    EXPECT_EQ(u.CreatedInActiveX(), c.createdAfter);
  }
  world.engine.refuse.clear();
  world.engine.log.clear();
  for (int16_t bad : {-1, 12, 99, 196}) {
    ui.ExpectMsg("SetIP : Bad Equipment Index!");
    EXPECT_EQ(setip::SetIpAddress(world.Context(), bad, oldRow, newRow, mask), Outcome::Closed);
  }
  EXPECT_TRUE(world.engine.log.empty());
}
