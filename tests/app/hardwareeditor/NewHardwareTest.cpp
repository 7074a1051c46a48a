// The new-hardware dialog's model: type defaults, the edit fill, the
// checks of OK with their messages, storing each kind, serial port codes,
// network addresses and the thermocouple list.
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "caltables/SessionCalibration.h"
#include "hardwareeditor/HardwareCommands.h"
#include "hardwareeditor/NewHardware.h"
#include "shared/InstrumentOptions.h"
#include "session/SessionBoosters.h"
#include "shared/TemperatureControl.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"
#include "platform/CurrentUi.h"

using namespace hwedit;
using namespace hwtest;

namespace {

// Adds what the dialog's model needs to the shared fixture. The base constructor runs first, so
// the data folder is already the temporary one when the booster list is loaded.
struct NewHardwareTest : EditorFixture {
  NewHardwareTest() { LoadBoosterList(); }
  UnitClass tempUnit;
  // Builds a form as the dialog has it after a type is chosen. The mode goes into both the form
  // and the list, and must be set before SelectType, which picks models and units by it. An item
  // index of -1 marks an addition rather than an edit.
  NewHardwareForm Adding(int type, int16_t mode = 0) {
    NewHardwareForm f;
    f.mode = mode;
    s.SetCommsMode(mode);
    f.editItemIndex = -1;
    SelectType(f, s, type, PowerBoosterTable());
    return f;
  }
  StoreOutcome Store(NewHardwareForm& f) { return StoreItem(f, s, tempUnit, engine, Context()); }
};

// Records the chamber driver calls.
struct FakeChamber : app::TemperatureControlService {
  std::vector<std::string> calls;
  bool loads = true;
  bool SelectTemperatureController(int16_t model, const std::string& dll, const std::string&) override {
    calls.push_back("Select " + std::to_string(model) + " " + dll);
    return true;
  }
  bool LoadTemperatureDll() override {
    calls.push_back("Load");
    return loads;
  }
  // Records the temperature as whole hundredths of a kelvin, so 298.15 K appears as 29815 and the
  // calls can be compared as text.
  bool TcSetTemperature(app::TcControlBlock& b, float k) override {
    calls.push_back("Set " + std::to_string(b.Port) + " " + std::to_string(b.Address) + " " + std::to_string(b.Rs232) +
                    " " + std::to_string(static_cast<int>(k * 100)));
    return true;
  }
};

}  // namespace

// The number proposed is the first free slot plus one: with slots 0, 1 and 3 filled, slot 2 gives
// btu03.
TEST_F(NewHardwareTest, ProposedUniqueIds) {
  EXPECT_EQ(ProposedUniqueId(s, kTypeUnit), "btu01");
  AddUnit(0);
  AddUnit(1);
  AddUnit(3);
  EXPECT_EQ(ProposedUniqueId(s, kTypeUnit), "btu03");  // a gap is reused
  // This refills slots already in use, and AddUnit raises the count each time, so the count ends
  // at 15 with twelve slots filled.
  for (int i = 0; i < 12; ++i) AddUnit(i);
  EXPECT_EQ(ProposedUniqueId(s, kTypeUnit), "btu12");  // full: the last slot
  for (int i = 0; i < 96; ++i) AddBoo(i, 1000, 0);
  EXPECT_EQ(ProposedUniqueId(s, kTypePowerBooster), "boo96");
  AddTmp(0, 1000, 0);
  EXPECT_EQ(ProposedUniqueId(s, kTypeTemperatureController), "tmp02");
  EXPECT_EQ(ProposedUniqueId(s, kTypeFra), "fra01");
}

// Defaults depend on the type, the mode and the number of analysers. Two analysers propose last
// octet 22 and channel entry 2; nine go back to 20 and entry 0. In GPIB mode the unit list also
// offers -1 for all units, the store is preselected, and the channel list is disabled on entry 8.
TEST_F(NewHardwareTest, TypeDefaults) {
  AddUnit(0);
  AddUnit(2);
  struct Case {
    int type;
    int16_t mode;
    int fras;  // analysers in the list
    std::vector<std::string> models;
    int model;
    std::string lastOctet, port;
    int gpibIndex;
    std::vector<int32_t> units;
    int unitSelected;
    int channelSelected;
    bool channelEnabled;
  } cases[] = {
      {kTypeUnit, 1, 0, {"Norvane 7350A/7360A", "Norvane 7350E"}, 0, "1", "7350", 7, {}, 0, 0, true},
      {kTypeUnit, 0, 0, {"Norvane 7350E"}, 0, "1", "7350", 7, {}, 0, 0, true},
      {kTypeFra, 1, 0, {"Norvane 5940", "Norvane 5943", "Norvane 5945", "Norvane 5960", "Norvane 5942"}, 3, "20", "3315", 11,
       {0, 2, -1, 1000}, 3, 8, false},
      {kTypeFra, 0, 2, {"Norvane 3311", "Norvane 3315"}, 1, "22", "3315", 11, {0, 2, 1000}, 0, 2, true},
      {kTypeFra, 0, 9, {"Norvane 3311", "Norvane 3315"}, 1, "20", "3315", 11, {0, 2, 1000}, 0, 0, true},
      {kTypeTemperatureController, 0, 0, {"Kestrova 2000 Series", "Polvenn PL4000 Series", "Other"}, 0, "0", "", 7,
       {0, 2, 1000}, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " mode " + std::to_string(c.mode) + " fras " + std::to_string(c.fras));
    // The count alone is set, with no slots filled, because the proposed octet and channel follow
    // the count.
    s.SetFraCount(static_cast<int16_t>(c.fras));
    NewHardwareForm f;
    f.mode = c.mode;
    SelectType(f, s, c.type, PowerBoosterTable());
    std::vector<std::string> models;
    for (const ListEntry& e : f.models) models.push_back(e.text);
    EXPECT_EQ(models, c.models);
    // This is the position in the model list, not the model number stored with the item.
    EXPECT_EQ(f.model, c.model);
    EXPECT_EQ(f.octets[3], c.lastOctet);
    EXPECT_EQ(f.port, c.port);
    EXPECT_EQ(f.gpib, c.gpibIndex);
    std::vector<int32_t> units;
    for (const ListEntry& e : f.unitsUsedWith) units.push_back(e.data);
    EXPECT_EQ(units, c.units);
    if (!c.units.empty()) {
      EXPECT_EQ(f.unitUsedWith, c.unitSelected);
      EXPECT_EQ(f.channelUsedWith, c.channelSelected);
      EXPECT_EQ(f.channelListEnabled, c.channelEnabled);
    }
  }
  NewHardwareForm boosters;
  SelectType(boosters, s, kTypePowerBooster, PowerBoosterTable());
  ASSERT_EQ(boosters.models.size(), PowerBoosterTable().size());
  EXPECT_EQ(boosters.models[5].data, PowerBoosterTable()[5].Model);
}

// Each refused case breaks one rule and must leave the list untouched. Ids are compared without
// leading blanks, ports 1023 and 65536 lie just outside the range, and a host name takes
// precedence over the octets. The same address with another port is allowed, as the last case
// shows.
TEST_F(NewHardwareTest, UnitChecksOnOk) {
  AddUnit(0, "btu01").SetIpAddress(IpAddressValue(10, 0, 0, 5));
  s.UnitAt(0).SetPortNumber(7350);
  struct Case {
    std::string uniqueId;
    std::array<std::string, 4> octets;
    std::string host, port;
    std::string message;  // "" when stored
  } cases[] = {
      {"btu01", {"169", "254", "255", "1"}, "", "", "already in use"},
      {" btu01", {"169", "254", "255", "1"}, "", "", "already in use"},
      {"", {"169", "254", "255", "1"}, "", "", "Please enter a unique ID."},
      {"btu02", {"169", "", "255", "1"}, "", "", "Please enter a valid host name or IP address"},
      {"btu02", {"169", "254", "255", "1.5"}, "", "", "Please enter a valid host name or IP address"},
      {"btu02", {"169", "254", "256", "1"}, "", "", "Please enter a valid host name or IP address"},
      {"btu02", {"1", "1", "1", "1"}, "10.0.1.999", "", "Invalid host name!"},
      {"btu02", {"169", "254", "255", "1"}, "", "73x", "Invalid port number!"},
      {"btu02", {"169", "254", "255", "1"}, "", "1023", "Port number must be between 1024 and 65535!"},
      {"btu02", {"169", "254", "255", "1"}, "", "65536", "Port number must be between 1024 and 65535!"},
      {"btu02", {"10", "0", "0", "5"}, "", "7350", "IP address 10.0.0.5 with port 7350 is already used by"},
      {"btu02", {"1", "1", "1", "1"}, "10.0.0.5", "7350", "already used by"},
      {"btu02", {"10", "0", "0", "5"}, "", "7351", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("id '" + c.uniqueId + "' host '" + c.host + "' port '" + c.port + "'");
    NewHardwareForm f = Adding(kTypeUnit);
    f.uniqueId = c.uniqueId;
    f.octets = c.octets;
    f.host = c.host;
    f.port = c.port;
    if (!c.message.empty()) ui.ExpectMsg(c.message);
    EXPECT_EQ(Store(f), c.message.empty() ? StoreOutcome::Stored : StoreOutcome::Refused);
    ui.VerifyAllShown();
  }
  // Only the last case is stored, in free slot 1 beside the existing unit. A refused form that had
  // slipped in would raise the count.
  EXPECT_EQ(s.UnitCount(), 2);
  EXPECT_EQ(TrimString(s.UnitAt(1).UniqueId()), "btu02");
  EXPECT_EQ(s.UnitAt(1).IpAddress(), IpAddressValue(10, 0, 0, 5));
  EXPECT_EQ(s.UnitAt(1).CardNumber(), 4);
  EXPECT_EQ(LastHardwareType(), kTypeUnit);
}

TEST_F(NewHardwareTest, AHighPortIsKeptAsSixteenBits) {
  NewHardwareForm f = Adding(kTypeUnit);
  f.port = "65535";
  ASSERT_EQ(Store(f), StoreOutcome::Stored);
  // The port is held in a signed 16-bit field, where 65535 is -1. Readers have to convert it to
  // unsigned to get the port back.
  EXPECT_EQ(static_cast<uint16_t>(s.UnitAt(0).PortNumber()), 65535);
  EXPECT_EQ(s.UnitAt(0).IpAddress(), 0x01FFFEA9);  // 169.254.255.1, first octet low
  NewHardwareForm empty = Adding(kTypeUnit);
  empty.uniqueId = "btu09";
  empty.port = "";
  empty.octets[3] = "9";
  ASSERT_EQ(Store(empty), StoreOutcome::Stored);
  // An empty port is replaced by 7350 in the form as well as in the stored unit.
  EXPECT_EQ(empty.port, "7350");
  EXPECT_EQ(s.UnitAt(1).PortNumber(), 7350);
}

// An edit skips its own slot in the duplicate id check. A changed address means the engine's
// instrument points at the old place, so it has to be deleted before the new address is stored.
TEST_F(NewHardwareTest, EditChecksItsIdAgainstOthersAndDeletesAMovedInstrument) {
  AddUnit(0, "btu01");
  UnitClass& u = AddUnit(1, "btu02");
  u.SetCreatedInActiveX(true);
  NewHardwareForm f;
  f.mode = 0;
  ASSERT_TRUE(LoadItemForEdit(platform::ui(), f, s, {ItemKind::Unit, 1}, tempUnit, PowerBoosterTable()));
  EXPECT_EQ(f.uniqueId, "btu02");
  EXPECT_EQ(f.port, "7350");
  f.uniqueId = "btu01";
  ui.ExpectMsg("already in use");
  EXPECT_EQ(Store(f), StoreOutcome::Refused);
  // Its own id passes; a changed port alone keeps the engine instrument.
  f.uniqueId = "btu02";
  f.port = "7352";
  EXPECT_EQ(Store(f), StoreOutcome::Stored);
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_TRUE(u.CreatedInActiveX());
  f.octets = {"10", "1", "1", "1"};
  engine.deleteError = "Engine busy";
  ui.ExpectMsg("could not be removed from the instrument engine");
  EXPECT_EQ(Store(f), StoreOutcome::Refused);
  // A failed delete must leave the old address in the list, or list and engine would disagree
  // about where instrument 1 is.
  EXPECT_NE(u.IpAddress(), IpAddressValue(10, 1, 1, 1));
  engine.deleteError.clear();
  EXPECT_EQ(Store(f), StoreOutcome::Stored);
  EXPECT_EQ(engine.calls.back(), "Delete 1");
  // With the flag cleared, the next use creates the instrument again at its new address.
  EXPECT_FALSE(u.CreatedInActiveX());
  EXPECT_EQ(u.IpAddress(), IpAddressValue(10, 1, 1, 1));
}

// Whatever the PC copy holds for a slot belonged to the unit stored there
// before: every OK for a unit marks that slot's unit table as not
// calibrated, so a run reads the tables from the unit again instead of
// sending another unit's constants to the engine.
TEST_F(NewHardwareTest, StoringAUnitMarksItsSlotsPcCalibrationTablesStale) {
  // The calibration tables are shared by the whole program. A destructor clears them even when an
  // ASSERT leaves the test early.
  struct ClearedCalData {
    ~ClearedCalData() { ClearCalData(); }
  } cleared;
  // Every slot starts with an id that counts as calibrated, so a cleared slot stands out from the
  // untouched ones.
  for (auto& t : CalDataUnit()) t.SetID("7350CAL-0001");
  AddUnit(0, "btu01");
  NewHardwareForm add = Adding(kTypeUnit);
  add.uniqueId = "btu02";
  add.octets = {"10", "0", "0", "7"};
  ASSERT_EQ(Store(add), StoreOutcome::Stored);
  // The new unit takes slot 1, the first free one, and only that slot's table is marked; slot 0
  // still counts as present.
  EXPECT_EQ(CalDataUnit()[1].ID(), "ABC         ");
  EXPECT_FALSE(CalTablesPresent(CalDataUnit()[1]));
  EXPECT_TRUE(CalTablesPresent(CalDataUnit()[0]));

  // An edit that changes only the comment does the same for its slot.
  NewHardwareForm edit;
  edit.mode = 0;
  ASSERT_TRUE(LoadItemForEdit(platform::ui(), edit, s, {ItemKind::Unit, 0}, tempUnit, PowerBoosterTable()));
  edit.comment = "bench 2";
  ASSERT_EQ(Store(edit), StoreOutcome::Stored);
  EXPECT_FALSE(CalTablesPresent(CalDataUnit()[0]));
  EXPECT_TRUE(CalTablesPresent(CalDataUnit()[2]));
}

// The form shows option cards 0 to 2. Stored values 3 to 5 appear as 2, and values outside the
// known range, such as 7 or -1, as 0. Loading must not write the shown value back, or opening the
// dialog would lose the stored one.
TEST_F(NewHardwareTest, EditOfAUnitWithMoreVoltageInputsChangesNothingUntilOk) {
  struct Case {
    int16_t stored;
    int shown;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {7, 0}, {-1, 0}};
  UnitClass& u = AddUnit(0);
  for (const Case& c : cases) {
    u.SetOptionCard(c.stored);
    NewHardwareForm f;
    ASSERT_TRUE(LoadItemForEdit(platform::ui(), f, s, ItemOfKey("btu00mch03"), tempUnit, PowerBoosterTable()));
    EXPECT_EQ(f.optionCard, c.shown) << c.stored;
    EXPECT_EQ(u.OptionCard(), c.stored);
  }
}

// A main channel takes one item of each kind, and so does a whole unit or the whole system for
// GPIB analysers. The store, unit 1000, takes any number, even with equal channels.
TEST_F(NewHardwareTest, OnePerAssignment) {
  AddUnit(0);
  AddUnit(1);
  struct Case {
    int type;
    int16_t mode;
    int16_t existingUnit, existingChannel;
    int32_t unit;  // chosen unit value
    int channel;   // chosen channel entry
    bool refused;
  } cases[] = {
      {kTypeFra, 1, 0, -1, 0, 8, true},        // a second GPIB analyser for unit 0
      {kTypeFra, 1, 0, -1, 1, 8, false},       // for unit 1
      {kTypeFra, 1, 0, -1, -1, 8, false},      // all units
      {kTypeFra, 1, -1, -1, -1, 8, true},      // a second for all units
      {kTypeFra, 1, 1000, -1, 1000, 8, false}, // two unused analysers
      {kTypeFra, 0, 0, 2, 0, 2, true},
      {kTypeFra, 0, 0, 2, 1, 2, false},
      {kTypePowerBooster, 0, 1000, 0, 1000, 0, false},  // two stored boosters on channel 1
      {kTypePowerBooster, 0, 1, 0, 1, 0, true},
      {kTypeTemperatureController, 0, 0, 4, 0, 4, true},
      {kTypeTemperatureController, 0, 0, 4, 0, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " unit " + std::to_string(c.unit));
    ClearList();
    AddUnit(0);
    AddUnit(1);
    if (c.type == kTypeFra) AddFra(0, c.existingUnit, c.existingChannel, c.mode == 1 ? 3 : 11);
    if (c.type == kTypePowerBooster) AddBoo(0, c.existingUnit, c.existingChannel);
    if (c.type == kTypeTemperatureController) AddTmp(0, c.existingUnit, c.existingChannel);
    // Storing a temperature controller selects its driver, so a fake service has to be in place
    // before Store.
    FakeChamber chamber;
    app::ScopedService<app::TemperatureControlService> use(&chamber);
    NewHardwareForm f = Adding(c.type, c.mode);
    // Octet and GPIB index are moved away from the existing items so that a refusal can come only
    // from the assignment, not from an address clash.
    f.octets[3] = "77";
    f.gpib = 20;
    // Entries are found by their data, since positions in the unit list vary with the mode and the
    // units present.
    ASSERT_TRUE(SelectByData(f.unitsUsedWith, c.unit, f.unitUsedWith));
    f.channelUsedWith = c.channel;
    if (c.refused) ui.ExpectMsg("This main channel already has");
    EXPECT_EQ(Store(f), c.refused ? StoreOutcome::Refused : StoreOutcome::Stored);
    ui.VerifyAllShown();
  }
}

// Stores one item of each kind and checks how form positions become stored values. In Ethernet
// mode analyser entry 1 is stored as model 11; in GPIB mode entry 4 is stored as 4, and GPIB index
// 11 as address 12.
TEST_F(NewHardwareTest, StoringEachKind) {
  AddUnit(0);
  FakeChamber chamber;
  app::ScopedService<app::TemperatureControlService> use(&chamber);

  NewHardwareForm fra = Adding(kTypeFra, 0);
  ASSERT_EQ(Store(fra), StoreOutcome::Stored);
  EXPECT_EQ(s.FraAt(0).Model(), 11);
  EXPECT_EQ(s.FraAt(0).AssignedToUnit(), 0);
  EXPECT_EQ(s.FraAt(0).AssignedToMainChannel(), 0);
  EXPECT_EQ(s.FraAt(0).PortNumber(), 3315);

  NewHardwareForm gpibFra = Adding(kTypeFra, 1);
  gpibFra.model = 4;
  gpibFra.cardNum = 2;
  ASSERT_EQ(Store(gpibFra), StoreOutcome::Stored);
  EXPECT_EQ(s.FraAt(1).Model(), 4);
  EXPECT_EQ(s.FraAt(1).GpibAddress(), 12);
  EXPECT_EQ(s.FraAt(1).CardNumber(), 2);
  EXPECT_EQ(s.FraAt(1).AssignedToMainChannel(), -1);

  NewHardwareForm tmp = Adding(kTypeTemperatureController, 0);
  tmp.interfaceType = 1;
  tmp.portNo = 2;
  tmp.slaveAddress = 30;
  EXPECT_TRUE(chamber.calls.empty());  // choosing the type puts no driver in place
  ASSERT_EQ(Store(tmp), StoreOutcome::Stored);
  // Interface type 1 with port entry 2 is stored as -(101 + 2) = -103.
  EXPECT_EQ(s.TemperatureControllerAt(0).CardNumber(), -103);
  EXPECT_EQ(s.TemperatureControllerAt(0).Address(), 30);
  EXPECT_EQ(chamber.calls, std::vector<std::string>{"Select 0 "});

  NewHardwareForm boo = Adding(kTypePowerBooster, 0);
  boo.model = 7;
  ASSERT_EQ(Store(boo), StoreOutcome::Stored);
  EXPECT_EQ(s.PowerBoosterAt(0).Model(), PowerBoosterTable()[7].Model);
  EXPECT_EQ(LastHardwareType(), kTypePowerBooster);

  for (int i = 1; i < 96; ++i) AddBoo(i, 1000, 0);
  NewHardwareForm full = Adding(kTypePowerBooster, 0);
  // The last entry is the store. Choosing it avoids the one-per-channel refusal, so the form
  // reaches the check for a free slot.
  full.unitUsedWith = static_cast<int>(full.unitsUsedWith.size()) - 1;
  full.uniqueId = "extra";
  ui.ExpectMsg("Sorry you cannot have more than 96 in a system");
  // A full list has its own outcome, distinct from Refused, where the user can correct the form.
  EXPECT_EQ(Store(full), StoreOutcome::ListFull);
  EXPECT_EQ(ui.shown.back().title, "Add PowerBooster");
}

// The driver file and its settings file belong together: cancelling the second dialog discards the
// first choice from both the form and the options.
TEST_F(NewHardwareTest, OtherChamberDriverNeedsBothFilesAndSet25COnlyAfterALoad) {
  NewHardwareForm f = Adding(kTypeTemperatureController, 0);
  f.model = 2;
  ui.ExpectOpen({"/opt/other.so"}).ExpectOpen({});
  EXPECT_FALSE(ChooseOtherChamberDriver(platform::ui(), f, InstrumentOptions(), GetPathMyData()));
  EXPECT_TRUE(f.otherDll.empty());
  EXPECT_TRUE(InstrumentOptions().OtherTempControlDll.empty());
  ui.ExpectOpen({"/opt/other.so"}).ExpectOpen({"/data/other.set"});
  EXPECT_TRUE(ChooseOtherChamberDriver(platform::ui(), f, InstrumentOptions(), GetPathMyData()));
  EXPECT_EQ(f.otherSet, "/data/other.set");

  FakeChamber chamber;
  app::ScopedService<app::TemperatureControlService> use(&chamber);
  f.portNo = 2;
  f.interfaceType = 1;
  f.slaveAddress = 5;
  chamber.loads = false;
  EXPECT_FALSE(SetChamberTo25C(f, Context()));
  // When the driver does not load, the sequence stops before any temperature is sent.
  EXPECT_EQ(chamber.calls, (std::vector<std::string>{"Select 2 /opt/other.so", "Load"}));
  chamber.calls.clear();
  chamber.loads = true;
  EXPECT_TRUE(SetChamberTo25C(f, Context()));
  // The recorded values are port -3, slave address 5, RS232 flag 0 for interface type 1, and
  // 298.15 K, which is 25 degrees Celsius.
  EXPECT_EQ(chamber.calls.back(), "Set -3 5 0 29815");
}

// Interface type 0 is coded as -(port + 1) and type 1 as -(port + 101), so the two ranges do not
// meet: entry 7 gives -8 and -108. Zero and positive codes are not serial ports and give no
// result.
TEST(SerialPorts, CodesBothWays) {
  struct Case {
    int interfaceType, portNo;
    int16_t code;
  } cases[] = {{0, 0, -1}, {0, 7, -8}, {1, 0, -101}, {1, 2, -103}, {1, 7, -108}};
  for (const Case& c : cases) {
    EXPECT_EQ(SerialPortCode(c.interfaceType, c.portNo), c.code);
    auto back = SerialPortOfCode(c.code);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->interfaceType, c.interfaceType);
    EXPECT_EQ(back->portNo, c.portNo);
  }
  EXPECT_FALSE(SerialPortOfCode(0));
  EXPECT_FALSE(SerialPortOfCode(3));
  // The driver's block drops the 100 offset: -103 becomes port -3 with the RS232 flag 0.
  const app::TcControlBlock b = app::GetTemperatureControlBlock(-103, 5);
  EXPECT_EQ(b.Port, -3);
  EXPECT_EQ(b.Rs232, 0);
  EXPECT_EQ(b.Address, 5);
}

// The first octet sits in the lowest byte: 169 is A9, 254 is FE, 255 is FF and 1 is 01, which
// gives 0x01FFFEA9. Bad or blank text gives no address instead of zero.
TEST(NetworkAddresses, FirstOctetInTheLowByte) {
  EXPECT_EQ(IpAddressValue(169, 254, 255, 1), 0x01FFFEA9);
  EXPECT_EQ(Octets(0x01FFFEA9), (std::array<std::string, 4>{"169", "254", "255", "1"}));
  EXPECT_EQ(ResolveAddress("127.0.0.1"), 0x0100007F);
  EXPECT_EQ(ResolveAddress("localhost"), 0x0100007F);
  for (const char* bad : {"1.2.3.256", "1..2.3", "10.0.1.999", "", "   "}) EXPECT_FALSE(ResolveAddress(bad)) << bad;
}

// The list is sorted by letter while the codes are not: T Type comes last but has code 4. A
// selection therefore has to be stored by its data, never by its position.
TEST(Thermocouples, ListOrderAndCodes) {
  std::vector<std::pair<std::string, int>> got;
  for (const ListEntry& e : ThermocoupleEntries()) got.push_back({e.text, e.data});
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                     {"Not used", 0}, {"E Type", 1}, {"J Type", 2}, {"K Type", 3}, {"N Type", 5}, {"R Type", 6}, {"T Type", 4}}));
}

// Loading reverses the conversions made on storing. GPIB address 12 becomes index 11, and card
// number -103 becomes interface type 1 with port entry 2. Controller codes 0 and 5 are not serial,
// so each brings a message and the form falls back to the first interface and port.
TEST_F(NewHardwareTest, EditFillsTheFormFromEachKind) {
  AddUnit(0);
  FraClass& gpibFra = AddFra(1, -1, -1, 4);
  gpibFra.SetGpibAddress(12);
  gpibFra.SetCardNumber(0);
  AddFra(2, 0, 3, 11);
  AddTmp(0, 0, 2).SetCardNumber(-103);
  AddTmp(1, 1000, 0).SetCardNumber(0);
  AddTmp(2, 1000, 0).SetCardNumber(5);
  AddBoo(0, 0, 6).SetModel(7);
  struct Case {
    std::string key;
    int16_t mode;
    int model;
    int gpib, card;
    int32_t unit, channel;
    int interfaceType, portNo;
    std::string message;
  } cases[] = {
      {"fra01", 1, 4, 11, 0, -1, -1, 1, 0, ""},
      {"fra02", 0, 1, 11, 0, 0, 3, 1, 0, ""},
      {"tmp00", 0, 0, 7, 0, 0, 2, 1, 2, ""},
      {"tmp01", 0, 0, 7, 0, 1000, 0, 0, 0, "Invalid port number 0 : Parallel port comms not supported for this device"},
      {"tmp02", 0, 0, 7, 0, 1000, 0, 0, 0, "Invalid port number >0 : GPIB comms not supported for this device"},
      {"boo00", 0, 7, 7, 0, 0, 6, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    NewHardwareForm f;
    f.mode = c.mode;
    s.SetCommsMode(c.mode);
    if (!c.message.empty()) ui.ExpectMsg(c.message);
    ASSERT_TRUE(LoadItemForEdit(platform::ui(), f, s, ItemOfKey(c.key), tempUnit, PowerBoosterTable()));
    ui.VerifyAllShown();
    EXPECT_EQ(f.editItemIndex, ItemOfKey(c.key).index);
    EXPECT_EQ(f.model, c.model);
    EXPECT_EQ(f.gpib, c.gpib);
    EXPECT_EQ(f.cardNum, c.card);
    // Unit and channel are compared by the data of the selected entries, because -1 and 1000 are
    // values and not positions.
    EXPECT_EQ(f.unitsUsedWith[f.unitUsedWith].data, c.unit);
    EXPECT_EQ(f.channelsUsedWith[f.channelUsedWith].data, c.channel);
    EXPECT_EQ(f.interfaceType, c.interfaceType);
    EXPECT_EQ(f.portNo, c.portNo);
  }
}

// Card and address together must be unique across units and analysers. Index 0 is address 1, so it
// clashes on card 0 but is free on card 1.
TEST_F(NewHardwareTest, NoTwoInstrumentsOnOneGpibAddress) {
  AddUnit(0);  // card 0, address 1
  s.UnitAt(0).SetCardNumber(0);
  struct Case {
    int type, card, gpibIndex;
    bool refused;
  } cases[] = {
      {kTypeUnit, 0, 0, true},
      {kTypeFra, 0, 0, true},
      {kTypeUnit, 1, 0, false},
      {kTypeFra, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " card " + std::to_string(c.card) + " index " + std::to_string(c.gpibIndex));
    NewHardwareForm f = Adding(c.type, 1);
    f.cardNum = c.card;
    f.gpib = c.gpibIndex;
    if (c.refused) ui.ExpectMsg("GPIB address 1 on card 0 is already used by Norvane 7350E");
    EXPECT_EQ(Store(f), c.refused ? StoreOutcome::Refused : StoreOutcome::Stored);
    ui.VerifyAllShown();
  }
  // An edit keeps its own address.
  NewHardwareForm edit;
  edit.mode = 1;
  ASSERT_TRUE(LoadItemForEdit(platform::ui(), edit, s, {ItemKind::Unit, 0}, tempUnit, PowerBoosterTable()));
  // The unit's own card and address are not counted against it, so an edit without changes can be
  // stored.
  EXPECT_EQ(Store(edit), StoreOutcome::Stored);
}
