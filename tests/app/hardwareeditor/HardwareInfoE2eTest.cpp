// The hardware editor against the engine library and the simulated unit
// on 127.0.0.1: Get Info shows the unit's identity, and an edited unit
// whose address changed is deleted from the engine.
#include <filesystem>

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "control/threads/SimpleHostLoop.h"
#include "hardwareeditor/HardwareCommands.h"
#include "hardwareeditor/NewHardware.h"
#include "link/ActiveXHost.h"
#include "session/SessionCommands.h"
#include "platform/Com.h"
#include "sim/SimulatedUnit.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"
#include "platform/CurrentUi.h"

using namespace hwedit;
using namespace hwtest;

namespace {

struct HardwareInfoE2e : EditorFixture {
  void SetUp() override {
    platform::AddComSearchFolder(GALVORA_ENGINE_DIR);
    ASSERT_TRUE(sim.Start());
    host.Load(loop);
    SetCommandEngine(ProgramCommandHost(), &host);
    host.Events().WatchCommands(&ProgramCommandHost());
    UnitClass& u = AddUnit(0, "rig-1");
    u.SetIpAddress(gsim::SimulatedUnit::LoopbackAddress());
    u.SetPortNumber(static_cast<int16_t>(sim.Port()));
    u.SetCardNumber(4);
  }
  void TearDown() override {
    host.DoAbortDataTransfer();
    SetCommandEngine(ProgramCommandHost(), nullptr);
  }
  gsim::SimulatedUnit sim;
  gctl::SimpleHostLoop loop;
  ActiveXHost host;
  // The editor's calls through the engine host installed above.
  hwedit::HostEngine hostEngine{&ProgramCommandHost()};
};

}  // namespace

TEST_F(HardwareInfoE2e, GetInfoShowsTheUnitsIdentity) {
  const gsim::SimulatedUnit::Config unit;
  ui.ExpectMsg("Information for unit 'rig-1'\r\n\r\nID : " + unit.identity + "\r\nFirmware version : " + unit.version);
  GetInfo(s, "btu00", hostEngine, Context());
  ui.VerifyAllShown();
  EXPECT_TRUE(s.UnitAt(0).CreatedInActiveX());
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_NE(ui.shown.back().text.find("Calibration info : Date : "), std::string::npos);
}

TEST_F(HardwareInfoE2e, AnAddressChangeDeletesTheEngineInstrument) {
  ui.ExpectMsg("ID : " + gsim::SimulatedUnit::Config{}.identity);
  GetInfo(s, "btu00", hostEngine, Context());
  ASSERT_TRUE(s.UnitAt(0).CreatedInActiveX());

  NewHardwareForm f;
  f.mode = 0;
  UnitClass tempUnit;
  ASSERT_TRUE(LoadItemForEdit(platform::ui(), f, s, {ItemKind::Unit, 0}, tempUnit, PowerBoosterTable()));
  EXPECT_EQ(f.port, std::to_string(sim.Port()));
  f.octets = {"127", "0", "0", "2"};
  ASSERT_EQ(StoreItem(f, s, tempUnit, hostEngine, Context()), StoreOutcome::Stored);
  EXPECT_FALSE(s.UnitAt(0).CreatedInActiveX());
  // The engine holds no instrument 0 any more.
  EXPECT_FALSE(gctl::SUCCEEDED(host.ControlDLL()->DeleteInstrument(0)));
  EXPECT_EQ(host.ControlDLL()->GetErrorDescription(), "Instrument does not exist. ID (0)");
}

// A new user's first use: the default unit pointed at the simulated unit,
// its identity read, the list saved on closing and loaded again as it was;
// an unchanged second use writes nothing.
TEST_F(HardwareInfoE2e, FirstUseSavesTheUnitAndAnUnchangedUseWritesNothing) {
  ClearList();
  ASSERT_FALSE(s.Load());  // no hardware.cfg yet: the default unit
  ASSERT_EQ(TrimString(s.UnitAt(0).UniqueId()), "btu01");
  {
    HardwareSession session(platform::ui(), s);
    NewHardwareForm f;
    f.mode = s.CommsMode();
    UnitClass tempUnit;
    ASSERT_TRUE(LoadItemForEdit(platform::ui(), f, s, ItemOfKey("btu00"), tempUnit, PowerBoosterTable()));
    f.octets = {"127", "0", "0", "1"};
    f.port = std::to_string(sim.Port());
    ASSERT_EQ(StoreItem(f, s, tempUnit, hostEngine, Context()), StoreOutcome::Stored);
    ui.ExpectMsg("ID : " + gsim::SimulatedUnit::Config{}.identity);
    GetInfo(s, "btu00", hostEngine, Context());
    EXPECT_TRUE(session.Close());
  }
  const std::string file = SystemClass::HardwareFilePath(GetPathMyData());
  ASSERT_TRUE(std::filesystem::exists(file));
  ClearList();
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.UnitAt(0).IpAddress(), gsim::SimulatedUnit::LoopbackAddress());
  EXPECT_EQ(static_cast<uint16_t>(s.UnitAt(0).PortNumber()), sim.Port());
  EXPECT_EQ(s.UnitCount(), 1);
  {
    // The file is taken away after the load: a use that writes would
    // bring it back.
    std::filesystem::remove(file);
    HardwareSession session(platform::ui(), s);
    EXPECT_TRUE(session.Close());
    EXPECT_FALSE(std::filesystem::exists(file));  // nothing written
  }
}
