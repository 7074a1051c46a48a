/*
 * Fills the form for a new or edited hardware item, checks it and writes it back to the hardware
 * list. SelectType sets the model list and the defaults of a type; LoadItemForEdit calls it and
 * then lays the record's values over them. StoreItem makes its checks first, then has the engine
 * drop an instrument whose address changed, and writes the record last, so a refusal leaves the
 * list as it was. Choices are held as a list of text and value plus a selected position, and which
 * of the two a record stores depends on the type.
 */
#include "NewHardware.h"

#include "HardwareCommands.h"

#include <cstdlib>
#include <memory>

#include "caltables/CalRecords.h"
#include "caltables/SessionCalibration.h"
#include "hardware/ChamberModels.h"
#include "hardware/System.h"
#include "link/Winsock.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"
#include "shared/Folders.h"
#include "shared/InstrumentOptions.h"
#include "shared/PowerBoosterTable.h"
#include "shared/TemperatureControl.h"
#include "shared/TextHelpers.h"

namespace hwedit {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;

// A blank name marks a free slot. StoreItem takes the name from the text of the chosen model, so
// it is this text that makes a stored record count as present.
bool Named(const hardware::ItemRecord& item) { return !TrimString(item.Name()).empty(); }

void Say(platform::Ui& ui, const std::string& text, MsgIcon icon = MsgIcon::Exclamation,
         const std::string& title = {}) {
  ui.MsgBox(text, MsgButtons::OK, icon, title);
}

// Units have a count of their own; the other three kinds go by the analyser slots, so the
// controller and booster counts have to be kept equal to that one.
int SlotsOf(int type) { return type == kTypeUnit ? SystemClass::kUnitSlots : SystemClass::kFraSlots; }

// Gives the part common to all kinds. A type that is none of the first three is taken as a
// booster, so callers must pass a valid type.
hardware::ItemRecord& ItemAt(SystemClass& s, int type, int slot) {
  switch (type) {
    case kTypeUnit: return s.UnitAt(slot);
    case kTypeFra: return s.FraAt(slot);
    case kTypeTemperatureController: return s.TemperatureControllerAt(slot);
    default: return s.PowerBoosterAt(slot);
  }
}

// Takes the lowest free slot, so a gap is filled before the end of the list; -1 means that every
// slot is named.
int FirstFreeSlot(SystemClass& s, int type) {
  for (int i = 0; i < SlotsOf(type); ++i)
    if (!Named(ItemAt(s, type, i))) return i;
  return -1;
}

// Accepts digits only, without sign or blanks, so callers trim first. The limit of nine digits
// keeps the value at 999999999 or below, which fits a 32-bit long. On false the value is left
// untouched.
bool WholeNumber(const std::string& t, long& value) {
  if (t.empty() || t.size() > 9) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  value = std::strtol(t.c_str(), nullptr, 10);
  return true;
}

// The octets are checked in trimmed form, so they are joined in trimmed form too.
std::string Dotted(const std::array<std::string, 4>& o) {
  return TrimString(o[0]) + "." + TrimString(o[1]) + "." + TrimString(o[2]) + "." + TrimString(o[3]);
}

}  // namespace

// Keeps the order of the prefixes in ProposedUniqueId, which are indexed by type number, so the
// two have to be changed together.
const std::vector<std::string>& TypeNames() {
  static const std::vector<std::string> names = {"Galvora Unit", "Frequency Response Analyser",
                                                 "Temperature Controller", "Power Booster"};
  return names;
}

// The positions match option card codes 0 to 2; LoadItemForEdit folds the higher codes onto the
// last entry.
const std::vector<std::string>& OptionCardNames() {
  static const std::vector<std::string> names = {
      "None", "73501A : 8 Temperature, 24 control outputs",
      "73501A+73502A : 8 voltage, 8 Temperature, 24 control outputs"};
  return names;
}

// A negative index stands for a new item, the same test that StoreItem makes.
std::string NewHardwareCaption(int16_t editItemIndex) {
  return editItemIndex >= 0 ? "Editing hardware item details..." : "Add new hardware...";
}

// Numbers from one: with slots 0 and 1 taken, a new unit is offered btu03, although its node key
// in the tree will be btu02. This is only a proposal, and UniqueIdOk looks for duplicates when the
// item is stored.
std::string ProposedUniqueId(SystemClass& s, int type) {
  static const char* const prefixes[] = {"btu", "fra", "tmp", "boo"};
  int slot = FirstFreeSlot(s, type);
  // A full list still gets a proposal, with the number of its last slot; refusing the item is left
  // to StoreItem.
  if (slot < 0) slot = SlotsOf(type) - 1;
  return prefixes[type] + TwoDigits(slot + 1);
}

// Leaves the selection as it was when the value is not listed, so a default set beforehand stands.
// LoadItemForEdit relies on this and ignores the answer.
bool SelectByData(const std::vector<ListEntry>& list, int32_t value, int& selected) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].data == value) {
      selected = static_cast<int>(i);
      return true;
    }
  return false;
}

// Rebuilds both lists and resets both selections. Only named units are listed, so a position is
// not a slot: with units in slots 0 and 4, the entry at position 1 carries the value 4.
void FillInUsedWith(NewHardwareForm& f, SystemClass& s, bool includingAll) {
  f.unitsUsedWith.clear();
  f.channelsUsedWith.clear();
  for (int u = 0; u < SystemClass::kUnitSlots; ++u)
    if (Named(s.UnitAt(u))) f.unitsUsedWith.push_back({s.UnitAt(u).FullName(s.CommsMode()), u});
  for (int c = 0; c < UnitClass::kMainChannels; ++c)
    f.channelsUsedWith.push_back({"Main channel " + std::to_string(c + 1), c});
  if (includingAll) {
    f.unitsUsedWith.push_back({"All units", kAllUnits});
    f.channelsUsedWith.push_back({"All main channels", -1});
  }
  f.unitsUsedWith.push_back({"Not used", kNotUsed});
  // With the "all" entries, the last ones are preselected: "Not used" for the unit and "All main
  // channels" for the channel. Otherwise it is the first of each, which for the unit is "Not used"
  // when no unit is configured.
  f.unitUsedWith = includingAll ? static_cast<int>(f.unitsUsedWith.size()) - 1 : 0;
  f.channelUsedWith = includingAll ? static_cast<int>(f.channelsUsedWith.size()) - 1 : 0;
}

// Overwrites the model list, the model and the unique ID, and whichever address and assignment
// fields the type uses, so it has to run before values of a record are put in the form. The
// comment, the GPIB card and the serial settings are left alone.
void SelectType(NewHardwareForm& f, SystemClass& s, int type, const std::vector<PowerBoosterLimitsType>& boosterModels) {
  f.type = type;
  f.models.clear();
  const bool gpib = f.mode == 1;
  f.channelListEnabled = true;
  switch (type) {
    case kTypeUnit:
      if (gpib) f.models = {{"Norvane 7350A/7360A", 0}, {"Norvane 7350E", 1}};
      else f.models = {{"Norvane 7350E", 0}};
      f.model = 0;
      // This is a list position one below the real address: 7 stands for GPIB address 8, and the
      // analyser's 11 for address 12.
      f.gpib = 7;
      f.octets = {"169", "254", "255", "1"};
      f.port = "7350";
      break;
    case kTypeFra: {
      if (gpib)
        f.models = {{"Norvane 5940", 0}, {"Norvane 5943", 1}, {"Norvane 5945", 2}, {"Norvane 5960", 3}, {"Norvane 5942", 4}};
      else f.models = {{"Norvane 3311", 10}, {"Norvane 3315", 11}};
      // A position, not a model code: 3 picks the GPIB entry with code 3, but 1 picks the Ethernet
      // entry with code 11.
      f.model = gpib ? 3 : 1;
      f.gpib = 11;
      const int n = s.FraCount();
      // The number of analysers present picks the last octet: with three of them the proposal is
      // 23. A count outside 0 to 7 falls back to 20.
      f.octets = {"169", "254", "255", n >= 0 && n <= 7 ? std::to_string(20 + n) : std::string("20")};
      f.port = "3315";
      // Has to run before the channel is preselected below, because it resets the selection. With
      // three analysers present, position 3, Main channel 4, is then chosen.
      FillInUsedWith(f, s, gpib);
      // A GPIB analyser serves whole units, so the channel list stays locked on "All main
      // channels".
      if (gpib) f.channelListEnabled = false;
      else if (n >= 0 && n <= 7) f.channelUsedWith = n;
      break;
    }
    case kTypeTemperatureController:
      for (const hardware::ChamberModel& m : hardware::kChamberModels) f.models.push_back({std::string(m.name), m.code});
      f.model = 0;
      FillInUsedWith(f, s, false);
      break;
    default:
      for (const PowerBoosterLimitsType& row : boosterModels) f.models.push_back({row.Name, row.Model});
      f.model = 0;
      FillInUsedWith(f, s, false);
      break;
  }
  // Proposed for an edited item as well, where LoadItemForEdit then replaces it with the stored
  // ID.
  f.uniqueId = ProposedUniqueId(s, type);
}

// Packs interface and port into one negative number: interface 0 gives -1 for port 0 and -8 for
// port 7, the other interface -101 and -108. The sign keeps these codes apart from GPIB card
// numbers, which start at 0.
int16_t SerialPortCode(int interfaceType, int portNo) {
  return static_cast<int16_t>(interfaceType == 0 ? -(portNo + 1) : -(portNo + 101));
}

// Undoes SerialPortCode: -3 gives interface 0, port 2, and -103 gives interface 1, port 2. Codes
// down to -100 belong to interface 0, so its ports must stay below 100. Zero and positive codes
// are no serial port.
std::optional<SerialPort> SerialPortOfCode(int16_t code) {
  if (code >= 0) return std::nullopt;
  if (code < -100) return SerialPort{1, -code - 101};
  return SerialPort{0, -code - 1};
}

int32_t IpAddressValue(int a, int b, int c, int d) {
  const uint32_t v = static_cast<uint32_t>(a & 0xFF) | static_cast<uint32_t>(b & 0xFF) << 8 |
                     static_cast<uint32_t>(c & 0xFF) << 16 | static_cast<uint32_t>(d & 0xFF) << 24;
  return static_cast<int32_t>(v);
}

// Goes through the dotted text, so the byte order is left to the Winsock helpers; their parts
// count from 1.
std::array<std::string, 4> Octets(int32_t address) {
  const std::string dotted = Winsock::GetIPAddressAsString(address);
  return {Winsock::ExtractIPaddressPart(dotted, 1), Winsock::ExtractIPaddressPart(dotted, 2),
          Winsock::ExtractIPaddressPart(dotted, 3), Winsock::ExtractIPaddressPart(dotted, 4)};
}

std::optional<int32_t> ResolveAddress(const std::string& text) {
  const std::string t = TrimString(text);
  if (t.empty()) return std::nullopt;
  // Dotted text is taken as it stands, and only other text goes to the host name look-up.
  if (auto dotted = Winsock::ParseDottedAddress(t)) return dotted;
  // -1 is the look-up's "no address": 255.255.255.255 is never stored.
  const int32_t found = Winsock::ResolveHostname(t);
  if (found == -1) return std::nullopt;
  return found;
}

// Each case calls SelectType before the helpers, since it clears the lists and sets the defaults.
// A stored value that is out of range or not listed then leaves the default in place instead of
// failing the load. An item of kind None returns before the form is touched.
bool LoadItemForEdit(platform::Ui& ui, NewHardwareForm& f, SystemClass& s, const ItemRef& item, UnitClass& tempUnit,
                     const std::vector<PowerBoosterLimitsType>& boosterModels) {
  if (item.kind == ItemKind::None) return false;
  const bool gpib = f.mode == 1;
  f.editItemIndex = static_cast<int16_t>(item.index);
  auto address = [&](hardware::InstrumentRecord& r) {
    if (gpib) {
      // Boards run from 0 to 3 and addresses from 1 to 30; the form holds the address as a
      // position, so address 8 is shown by position 7.
      if (r.CardNumber() >= 0 && r.CardNumber() <= 3) f.cardNum = r.CardNumber();
      if (r.GpibAddress() >= 1 && r.GpibAddress() <= 30) f.gpib = r.GpibAddress() - 1;
    } else {
      f.octets = Octets(r.IpAddress());
      // The record keeps the port in 16 signed bits; without the cast, port 50000 would show as
      // -15536.
      f.port = std::to_string(static_cast<uint16_t>(r.PortNumber()));
    }
  };
  auto texts = [&](hardware::ItemRecord& r) {
    f.comment = TrimString(r.Comment());
    f.uniqueId = TrimString(r.UniqueId());
  };
  // Takes a position in the model list that SelectType has just filled.
  auto model = [&](int index) {
    if (index >= 0 && index < static_cast<int>(f.models.size())) f.model = index;
  };
  switch (item.kind) {
    case ItemKind::Unit: {
      UnitClass& u = s.UnitAt(item.index);
      SelectType(f, s, kTypeUnit, boosterModels);
      model(u.Model());
      texts(u);
      address(u);
      // Codes 3 to 5 (more voltage inputs than this dialog offers) show as
      // the temperature and voltage boards; the list keeps its code until OK.
      const int16_t card = u.OptionCard();
      f.optionCard = card < 0 || card > 5 ? 0 : card >= 3 ? 2 : card;
      // WriteUnit takes the auxiliary channels from this copy, so without it an edited unit would
      // be given whatever tempUnit held before.
      tempUnit.Copy(u);
      break;
    }
    case ItemKind::Fra: {
      FraClass& r = s.FraAt(item.index);
      SelectType(f, s, kTypeFra, boosterModels);
      // Ethernet analysers have codes from 10 up, so 11 becomes position 1, while GPIB codes equal
      // their positions. A code from the other mode falls outside the list: 3 under Ethernet gives
      // -7, and the default model stays.
      model(gpib ? r.Model() : r.Model() - 10);
      texts(r);
      address(r);
      if (r.AssignedToUnit() == kAllUnits) SelectByData(f.unitsUsedWith, kAllUnits, f.unitUsedWith);
      else SelectByData(f.unitsUsedWith, r.AssignedToUnit(), f.unitUsedWith);
      SelectByData(f.channelsUsedWith, r.AssignedToMainChannel(), f.channelUsedWith);
      break;
    }
    case ItemKind::TemperatureController: {
      TemperatureControllerClass& t = s.TemperatureControllerAt(item.index);
      SelectType(f, s, kTypeTemperatureController, boosterModels);
      model(t.Model());
      texts(t);
      // The card number of a controller holds its serial port code. Zero, a positive number or a
      // port above 7 brings up the message and sets interface 0, port 0, and loading goes on.
      if (auto port = SerialPortOfCode(t.CardNumber()); port && port->portNo >= 0 && port->portNo <= 7) {
        f.interfaceType = port->interfaceType;
        f.portNo = port->portNo;
      } else {
        Say(ui, t.CardNumber() == 0 ? "Invalid port number 0 : Parallel port comms not supported for this device"
                                : "Invalid port number >0 : GPIB comms not supported for this device",
            MsgIcon::None);
        f.interfaceType = 0;
        f.portNo = 0;
      }
      // Any other address leaves the form's value as it was.
      if (t.Address() >= 0 && t.Address() <= 30) f.slaveAddress = static_cast<int>(t.Address());
      SelectByData(f.unitsUsedWith, t.AssignedToUnit(), f.unitUsedWith);
      SelectByData(f.channelsUsedWith, t.AssignedToMainChannel(), f.channelUsedWith);
      break;
    }
    default: {
      PowerBoosterClass& b = s.PowerBoosterAt(item.index);
      SelectType(f, s, kTypePowerBooster, boosterModels);
      // Boosters are found by the model code in the entry, since the position in the table need
      // not equal the code.
      SelectByData(f.models, b.Model(), f.model);
      texts(b);
      SelectByData(f.unitsUsedWith, b.AssignedToUnit(), f.unitUsedWith);
      SelectByData(f.channelsUsedWith, b.AssignedToMainChannel(), f.channelUsedWith);
      break;
    }
  }
  f.editItemIndex = static_cast<int16_t>(item.index);
  return true;
}

namespace {

// The unique identifier, trimmed, against every other item of its kind
// (the edited slot apart).
bool UniqueIdOk(platform::Ui& ui, NewHardwareForm& f, SystemClass& s) {
  const std::string id = TrimString(f.uniqueId);
  if (id.empty()) {
    Say(ui, "Please enter a unique ID.", MsgIcon::Information);
    return false;
  }
  for (int i = 0; i < SlotsOf(f.type); ++i) {
    // A new item has a negative index, so no slot is skipped for it.
    if (i == f.editItemIndex) continue;
    hardware::ItemRecord& item = ItemAt(s, f.type, i);
    // Both sides are trimmed, so a trailing blank does not make an ID different. IDs are compared
    // within one kind only, and an ID left in a free slot does not count.
    if (Named(item) && TrimString(item.UniqueId()) == id) {
      Say(ui, "The unique ID string that you have chosen is already in use. Please choose a different unique ID.",
          MsgIcon::Information);
      return false;
    }
  }
  return true;
}

// The port is unsigned here, so that values above 32767 compare correctly; the record stores the
// same bits as a signed number.
struct NetworkAddress {
  int32_t address = 0;
  uint16_t port = 0;
};

// The network address and port of the form; nothing after a message.
std::optional<NetworkAddress> CheckNetwork(platform::Ui& ui, NewHardwareForm& f, const char* defaultPort) {
  // A host name that is filled in wins over the octets, which are then not looked at.
  const std::string host = TrimString(f.host);
  std::optional<int32_t> address;
  if (host.empty()) {
    // Four whole octets; nothing typed into them is ever looked up.
    bool octetsOk = true;
    for (const std::string& o : f.octets) {
      long v = 0;
      // WholeNumber alone would let 999 through, hence the limit of 255; a blank octet fails in
      // WholeNumber.
      octetsOk = octetsOk && WholeNumber(TrimString(o), v) && v <= 255;
    }
    if (octetsOk) address = ResolveAddress(Dotted(f.octets));
    if (!address) {
      Say(ui, "Please enter a valid host name or IP address");
      return std::nullopt;
    }
  } else {
    address = ResolveAddress(host);
    if (!address) {
      Say(ui, "Invalid host name!");
      return std::nullopt;
    }
  }
  // The default is written into the form itself, so the form shows the port that is used.
  if (TrimString(f.port).empty()) f.port = defaultPort;
  long port = 0;
  if (!WholeNumber(TrimString(f.port), port)) {
    Say(ui, "Invalid port number!");
    return std::nullopt;
  }
  // Has to come before the cast to 16 bits, which would turn 70000 into 4464.
  if (port < 1024 || port > 65535) {
    Say(ui, "Port number must be between 1024 and 65535!");
    return std::nullopt;
  }
  return NetworkAddress{*address, static_cast<uint16_t>(port)};
}

// No other unit or analyser may be reached at the same place: the same
// GPIB board and address, or the same network address and port.
bool PlaceFree(platform::Ui& ui, NewHardwareForm& f, SystemClass& s, const std::optional<NetworkAddress>& net) {
  const bool gpib = f.mode == 1;
  // Under GPIB net is empty; otherwise StoreItem has filled it through CheckNetwork. A network
  // clash is reported only with net set, so refuse can read it without a test.
  auto clash = [&](hardware::InstrumentRecord& r) {
    if (!Named(r)) return false;
    // The record holds the real address, one above the form's position.
    if (gpib) return r.CardNumber() == f.cardNum && r.GpibAddress() == f.gpib + 1;
    return net && r.IpAddress() == net->address && static_cast<uint16_t>(r.PortNumber()) == net->port;
  };
  auto refuse = [&](hardware::InstrumentRecord& r) {
    if (gpib)
      Say(ui, "GPIB address " + std::to_string(f.gpib + 1) + " on card " + std::to_string(f.cardNum) +
          " is already used by " + r.FullName(s.CommsMode()));
    else
      Say(ui, "IP address " + hardware::DottedAddress(net->address) + " with port " + std::to_string(net->port) +
          " is already used by " + r.FullName(s.CommsMode()));
    return false;
  };
  // Units and analysers share one address space, so both lists are searched for either type. The
  // edited slot is left out only in the list of its own kind, because the same slot number in the
  // other list is a different instrument.
  for (int i = 0; i < SystemClass::kUnitSlots; ++i)
    if (!(f.type == kTypeUnit && i == f.editItemIndex) && clash(s.UnitAt(i))) return refuse(s.UnitAt(i));
  for (int i = 0; i < SystemClass::kFraSlots; ++i)
    if (!(f.type == kTypeFra && i == f.editItemIndex) && clash(s.FraAt(i))) return refuse(s.FraAt(i));
  return true;
}

// Turns a selected position into the value of its entry; no selection or a position past the end
// gives the fallback.
int32_t Chosen(const std::vector<ListEntry>& list, int index, int32_t otherwise) {
  return index >= 0 && index < static_cast<int>(list.size()) ? list[index].data : otherwise;
}

// One item of a kind per real assignment (a unit's main channel, or all
// units); items in the store never collide.
template <class Item>
bool AssignmentFree(platform::Ui& ui, NewHardwareForm& f, SystemClass& s, Item& (SystemClass::*at)(int), int16_t unit,
                    int16_t channel, const char* message) {
  if (unit == kNotUsed) return true;
  for (int i = 0; i < SystemClass::kFraSlots; ++i) {
    if (i == f.editItemIndex) continue;
    // The accessor is passed as a member pointer, which lets one loop serve three record classes.
    Item& item = (s.*at)(i);
    // Only the exact pair clashes: two analysers on unit 2 with channel -1 do, but one with
    // channel -1 and one with channel 3 do not.
    if (Named(item) && item.AssignedToUnit() == unit && item.AssignedToMainChannel() == channel) {
      Say(ui, message);
      return false;
    }
  }
  return true;
}

// An edited Ethernet instrument whose address changed is deleted from the
// engine, so that the next command creates it at the new address. False
// when the engine refused (nothing is stored then).
bool ReleaseMovedInstrument(platform::Ui& ui, hardware::InstrumentRecord& r, bool created, int32_t newAddress,
                            int16_t id, const char* trace, HardwareEngine& engine) {
  // An instrument that was never created in the engine has nothing to delete there, and one that
  // kept its address may stay.
  if (r.IpAddress() == newAddress || !created) return true;
  DbgBox(trace);
  return DeleteFromEngine(ui, engine, id, "the changed address has not been stored");
}

// The assignment of an FRA, chamber or booster to a unit's channel must be
// its own; false (after saying so) when another item holds the channel.
bool AssignmentOwn(platform::Ui& ui, NewHardwareForm& f, SystemClass& s, int16_t unitValue, int16_t channelValue) {
  switch (f.type) {
    case kTypeFra:
      return AssignmentFree(ui, f, s, &SystemClass::FraAt, unitValue, channelValue,
                            "This main channel already has an FRA assigned to it!");
    case kTypeTemperatureController:
      return AssignmentFree(ui, f, s, &SystemClass::TemperatureControllerAt, unitValue, channelValue,
                            "This main channel already has a temperature controller assigned to it!");
    case kTypePowerBooster:
      return AssignmentFree(ui, f, s, &SystemClass::PowerBoosterAt, unitValue, channelValue,
                            "This main channel already has a power booster assigned to it!");
    // Units are not assigned to anything, so there is nothing to compare.
    default: return true;
  }
}

// An edited unit or FRA given another network address leaves the engine
// first; false when the engine would not let it go.
bool ReleaseIfMoved(platform::Ui& ui, const NewHardwareForm& f, SystemClass& s, int slot, const NetworkAddress& net,
                    HardwareEngine& engine) {
  if (f.type == kTypeUnit) {
    UnitClass& u = s.UnitAt(slot);
    if (!ReleaseMovedInstrument(ui, u, u.CreatedInActiveX(), net.address, static_cast<int16_t>(slot),
                                "New unit IP address so delete from ActiveX", engine))
      return false;
    // Reached only after the engine let the instrument go. It compares with the old address, which
    // is still in the record at this point.
    if (u.IpAddress() != net.address) u.SetCreatedInActiveX(false);
  } else if (f.type == kTypeFra) {
    FraClass& r = s.FraAt(slot);
    // Analysers have engine ids from 100 up, so slot 2 is id 102 and does not meet the unit ids,
    // which are plain slots.
    if (!ReleaseMovedInstrument(ui, r, r.CreatedInActiveX(), net.address, static_cast<int16_t>(slot + kFraIdOffset),
                                "New fra IP address so delete from ActiveX", engine))
      return false;
    if (r.IpAddress() != net.address) r.SetCreatedInActiveX(false);
  }
  return true;
}

// What the form gives the record of every kind, ready to be written.
struct ItemValues {
  // Held by reference, so the values must not outlive the form.
  const NewHardwareForm& f;
  bool adding;
  // Set for network instruments only; whether it is set decides which kind of address is written
  // to the record.
  std::optional<NetworkAddress> net;
  int16_t unitValue;
  int16_t channelValue;
  std::string name;
  // Value of the chosen model entry, used for analysers and boosters; units and temperature
  // controllers store the position instead.
  int32_t modelData;

  void Common(hardware::ItemRecord& r) const {
    r.SetName(name);
    r.SetComment(f.comment);
    r.SetUniqueId(TrimString(f.uniqueId));
  }
  void Address(hardware::InstrumentRecord& r) const {
    if (!net) {
      r.SetCardNumber(static_cast<int16_t>(f.cardNum));
      r.SetGpibAddress(static_cast<int16_t>(f.gpib + 1));
    } else {
      // Card 4 lies outside the boards 0 to 3, so LoadItemForEdit does not take it for a GPIB
      // board.
      r.SetCardNumber(4);
      r.SetIpAddress(net->address);
      r.SetPortNumber(static_cast<int16_t>(net->port));
    }
  }
  // Added to the item count on each write, so that an edit leaves the count unchanged.
  int16_t Added() const { return adding ? 1 : 0; }
};

void WriteUnit(const ItemValues& v, SystemClass& s, int slot, UnitClass& tempUnit, CalDataUnitTables& calUnits) {
  UnitClass& u = s.UnitAt(slot);
  v.Common(u);
  u.SetModel(static_cast<int16_t>(v.f.model));
  v.Address(u);
  u.SetOptionCard(static_cast<int16_t>(v.f.optionCard));
  // The auxiliary channels are not in the form; they come from the caller's working copy.
  for (int a = 0; a < UnitClass::kAuxVChannels; ++a) u.AuxVChannelAt(a).Copy(tempUnit.AuxVChannelAt(a));
  for (int t = 0; t < UnitClass::kAuxTChannels; ++t) u.AuxTChannelAt(t).Copy(tempUnit.AuxTChannelAt(t));
  // Runs for an edited unit as well as for a new one, so each store sets these values back.
  for (int c = 0; c < UnitClass::kMainChannels; ++c) {
    MainChannelClass& m = u.MainChannelAt(c);
    m.SetVolume(1.0F);
    m.SetWeight(1.0F);
    m.SetCapacity(1.0F);
    m.SetWeGrounded(true);
  }
  // The PC copy of this slot's tables may be another unit's: marked as
  // not calibrated, the next run reads them from the unit afresh.
  calUnits.at(static_cast<size_t>(slot)).SetID("ABC");
  s.SetUnitCount(static_cast<int16_t>(s.UnitCount() + v.Added()));
}

void WriteFra(const ItemValues& v, SystemClass& s, int slot) {
  FraClass& r = s.FraAt(slot);
  v.Common(r);
  // Stores the code of the entry, 11 and not position 1, which is why loading subtracts 10 for
  // Ethernet.
  r.SetModel(static_cast<int16_t>(v.modelData));
  v.Address(r);
  r.SetAssignedToUnit(v.unitValue);
  r.SetAssignedToMainChannel(v.channelValue);
  s.SetFraCount(static_cast<int16_t>(s.FraCount() + v.Added()));
}

void WriteTemperatureController(const ItemValues& v, SystemClass& s, int slot, const HardwareEditorContext& c) {
  const NewHardwareForm& f = v.f;
  TemperatureControllerClass& t = s.TemperatureControllerAt(slot);
  v.Common(t);
  // Stores the list position, and LoadItemForEdit reads it back as one, so a change in the order
  // of the chamber table would change the meaning of stored controllers.
  t.SetModel(static_cast<int16_t>(f.model));
  t.SetCardNumber(SerialPortCode(f.interfaceType, f.portNo));
  t.SetAddress(f.slaveAddress);
  t.SetAssignedToUnit(v.unitValue);
  t.SetAssignedToMainChannel(v.channelValue);
  s.SetTemperatureControllerCount(static_cast<int16_t>(s.TemperatureControllerCount() + v.Added()));
  // An edit ends here: the driver selection below is made for a new controller only.
  if (!v.adding) return;
  // The chosen chamber's driver is put in place only now that the
  // controller is stored.
  if (f.model == hardware::kOtherChamberModel && !f.otherDll.empty()) {
    // The options are updated before the selection below, which takes both paths from them.
    c.instrument.OtherTempControlDll = f.otherDll;
    c.instrument.OtherTempControlSet = f.otherSet;
    c.saveOptions();
  }
  c.temperature().SelectTemperatureController(static_cast<int16_t>(f.model), c.instrument.OtherTempControlDll,
                                              c.instrument.OtherTempControlSet);
}

void WritePowerBooster(const ItemValues& v, SystemClass& s, int slot) {
  PowerBoosterClass& b = s.PowerBoosterAt(slot);
  v.Common(b);
  b.SetModel(static_cast<int16_t>(v.modelData));
  b.SetAssignedToUnit(v.unitValue);
  b.SetAssignedToMainChannel(v.channelValue);
  s.SetPowerBoosterCount(static_cast<int16_t>(s.PowerBoosterCount() + v.Added()));
}

}  // namespace

// The first check that fails has already told the user why, so callers need not add a message.
StoreOutcome StoreItem(NewHardwareForm& f, SystemClass& s, UnitClass& tempUnit, HardwareEngine& engine,
                       const HardwareEditorContext& c) {
  platform::Ui& ui = c.ui;
  const bool adding = f.editItemIndex < 0;
  const bool gpib = f.mode == 1;
  if (f.type < kTypeUnit || f.type > kTypePowerBooster) return StoreOutcome::Stored;
  if (!UniqueIdOk(ui, f, s)) return StoreOutcome::Refused;
  std::optional<NetworkAddress> net;
  if (!gpib && (f.type == kTypeUnit || f.type == kTypeFra)) {
    net = CheckNetwork(ui, f, f.type == kTypeUnit ? "7350" : "3315");
    if (!net) return StoreOutcome::Refused;
  }
  // Follows CheckNetwork, whose address and port it compares.
  if ((f.type == kTypeUnit || f.type == kTypeFra) && !PlaceFree(ui, f, s, net)) return StoreOutcome::Refused;
  const int16_t unitValue = static_cast<int16_t>(Chosen(f.unitsUsedWith, f.unitUsedWith, kNotUsed));
  int16_t channelValue = static_cast<int16_t>(Chosen(f.channelsUsedWith, f.channelUsedWith, 0));
  // Set before the assignment check, so that the check sees the same channel that will be stored.
  if (f.type == kTypeFra && gpib) channelValue = -1;
  if (!AssignmentOwn(ui, f, s, unitValue, channelValue)) return StoreOutcome::Refused;
  int slot = f.editItemIndex;
  if (adding) {
    slot = FirstFreeSlot(s, f.type);
    if (slot < 0) {
      // Indexed by type; the first entry, for units, leaves the title blank.
      static const char* const titles[] = {"", "Add FRA", "Add temperaturecontroller", "Add PowerBooster"};
      Say(ui, "Sorry you cannot have more than " + std::to_string(SlotsOf(f.type)) + " in a system",
          MsgIcon::Exclamation, titles[f.type]);
      c.lastHardwareType = static_cast<int16_t>(f.type);
      return StoreOutcome::ListFull;
    }
  }
  // Comes after the other checks, so that a refusal there does not cost the engine its instrument,
  // and before the write, because it needs the old address from the record.
  if (!adding && net && !ReleaseIfMoved(ui, f, s, slot, *net, engine)) return StoreOutcome::Refused;
  const bool modelListed = f.model >= 0 && f.model < static_cast<int>(f.models.size());
  const ItemValues values{f,           adding, net, unitValue, channelValue, modelListed ? f.models[f.model].text : "",
                          modelListed ? f.models[f.model].data : 0};
  switch (f.type) {
    case kTypeUnit: WriteUnit(values, s, slot, tempUnit, c.calUnits); break;
    case kTypeFra: WriteFra(values, s, slot); break;
    case kTypeTemperatureController: WriteTemperatureController(values, s, slot, c); break;
    default: WritePowerBooster(values, s, slot); break;
  }
  c.lastHardwareType = static_cast<int16_t>(f.type);
  return StoreOutcome::Stored;
}

// The form takes the two paths only after both dialogs were answered, so a cancel in the second
// one keeps the earlier pair. The options are not changed here; that happens when a new controller
// is stored.
bool ChooseOtherChamberDriver(platform::Ui& ui, NewHardwareForm& f, const InstrumentOptionsType& instrument,
                              const std::string& dataFolder) {
  platform::FileDialogOptions dll;
  dll.title = "Please select the other temperature controller DLL...";
  dll.filter = "Temperature control libraries (*.so)|*.so|All Files (*.*)|*.*";
  dll.initialDir = GetProgramLibraryFolder();
  // Starts from an earlier choice in this form, or else from the stored options.
  dll.fileName = f.otherDll.empty() ? instrument.OtherTempControlDll : f.otherDll;
  const std::vector<std::string> driver = ui.OpenFileDialog(dll);
  if (driver.empty()) return false;
  platform::FileDialogOptions set;
  set.title = "Please select the other temperature controller SET file...";
  set.filter = "Setting file (*.set)|*.set|All Files (*.*)|*.*";
  set.initialDir = dataFolder;
  // Tests the driver path and not the settings path, so that both proposals come from the same
  // source.
  set.fileName = f.otherDll.empty() ? instrument.OtherTempControlSet : f.otherSet;
  const std::vector<std::string> settings = ui.OpenFileDialog(set);
  if (settings.empty()) return false;
  f.otherDll = driver.front();
  f.otherSet = settings.front();
  return true;
}

bool SetChamberTo25C(const NewHardwareForm& f, const HardwareEditorContext& c) {
  app::TemperatureControlService& tc = c.temperature();
  // A driver that is already loaded is used as it is; only without one is the model of the form
  // selected.
  if (!tc.TemperatureDllLoaded()) {
    const std::string dll = f.otherDll.empty() ? c.instrument.OtherTempControlDll : f.otherDll;
    const std::string set = f.otherDll.empty() ? c.instrument.OtherTempControlSet : f.otherSet;
    if (!tc.SelectTemperatureController(static_cast<int16_t>(f.model), dll, set)) return false;
  }
  if (!tc.LoadTemperatureDll()) return false;
  app::TcControlBlock block;
  // The port is negative and counts from one for both interfaces: port 2 gives -3. Unlike in
  // SerialPortCode no 100 is added, because the interface goes into the block separately.
  block.Port = static_cast<int16_t>(-(f.portNo + 1));
  block.Address = static_cast<int16_t>(f.slaveAddress);
  // Interface 0 is passed as -1 and the other one as 0.
  block.Rs232 = f.interfaceType == 0 ? -1 : 0;
  // The temperature is in kelvin: 298.15 K is 25 degrees Celsius.
  return tc.TcSetTemperature(block, 298.15F);
}

// The values do not follow the order shown: position 4 is N Type with value 5, and T Type comes
// last with value 4. A stored thermocouple therefore has to be matched by value, not by position.
const std::vector<ListEntry>& ThermocoupleEntries() {
  static const std::vector<ListEntry> entries = {{"Not used", 0}, {"E Type", 1}, {"J Type", 2}, {"K Type", 3},
                                                 {"N Type", 5},   {"R Type", 6}, {"T Type", 4}};
  return entries;
}

}  // namespace hwedit
