#pragma once
// The new-hardware dialog as a model: the values of its controls, what
// choosing a type proposes (models, unique identifier, addresses, port,
// used-with lists), filling it from an item for an edit, the checks of OK
// and the storing of the item in the hardware list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HardwareEditorContext.h"
#include "HardwareEngine.h"
#include "HardwareTree.h"

class SystemClass;
class UnitClass;

namespace hwedit {

enum HardwareType : int { kTypeUnit = 0, kTypeFra = 1, kTypeTemperatureController = 2, kTypePowerBooster = 3 };

// One entry of a drop-down list with its item data.
struct ListEntry {
  std::string text;
  int32_t data = 0;
  bool operator==(const ListEntry&) const = default;
};

inline constexpr int16_t kAllUnits = -1;
inline constexpr int16_t kNotUsed = 1000;

// The texts of the fixed lists.
const std::vector<std::string>& TypeNames();
const std::vector<std::string>& OptionCardNames();

// The dialog's controls as values. List selections are indexes.
struct NewHardwareForm {
  int16_t editItemIndex = 0;  // -1 adding, else the slot edited
  int16_t mode = 0;           // the hardware window's communication mode
  int type = kTypeUnit;
  std::vector<ListEntry> models;
  int model = 0;
  std::string comment;
  std::string uniqueId;
  int cardNum = 0;  // "0" to "3"
  int gpib = 7;     // "1" to "30": the address less 1
  std::array<std::string, 4> octets{"0", "0", "0", "0"};
  std::string host;
  std::string port;
  int optionCard = 0;
  std::vector<ListEntry> unitsUsedWith;
  int unitUsedWith = 0;
  std::vector<ListEntry> channelsUsedWith;
  int channelUsedWith = 0;
  bool channelListEnabled = true;
  int interfaceType = 1;  // 0 RS232, 1 RS485
  int portNo = 0;         // COM1 to COM8
  int slaveAddress = 1;   // 0 to 30
  // The driver and settings file of an "Other" chamber chosen in this
  // dialog; both or neither.
  std::string otherDll;
  std::string otherSet;
};

// Caption of the dialog for its edit index.
std::string NewHardwareCaption(int16_t editItemIndex);

// Choosing a type: its model list (a booster's from the booster models)
// and default model, the proposed unique identifier, default GPIB address,
// network address and port, and the used-with lists.
void SelectType(NewHardwareForm& form, SystemClass& system, int type,
                const std::vector<PowerBoosterLimitsType>& boosterModels);
// The proposed unique identifier of a new item of the type: its prefix and
// the number (from 1) of the first free slot, or of the last slot when
// every slot is used.
std::string ProposedUniqueId(SystemClass& system, int type);
// The used-with lists: every named unit (full name, slot), then with
// includingAll "All units" (-1) and "All main channels" (-1), then "Not
// used" (1000). includingAll selects "Not used" and "All main channels",
// otherwise the first entries.
void FillInUsedWith(NewHardwareForm& form, SystemClass& system, bool includingAll);
// Selects the entry whose item data is the value; false when none has it.
bool SelectByData(const std::vector<ListEntry>& list, int32_t value, int& selected);

// Serial port code of a chamber controller from the interface (0 RS232,
// 1 RS485) and COM port index (0 = COM1), and back. Codes 0 and above name
// no serial port: the reverse gives nothing.
int16_t SerialPortCode(int interfaceType, int portNo);
struct SerialPort {
  int interfaceType = 0;
  int portNo = 0;
};
std::optional<SerialPort> SerialPortOfCode(int16_t code);

// IPv4 address value (first octet in the low byte) of four octets.
int32_t IpAddressValue(int a, int b, int c, int d);
// The four octets of an address value as texts.
std::array<std::string, 4> Octets(int32_t address);
// An address from dotted text (four whole numbers 0-255) or a host name
// (its first IPv4 address); nothing when it does not resolve.
std::optional<int32_t> ResolveAddress(const std::string& hostOrDotted);

// Fills the form from the item a node stands for (Edit): type, model,
// texts, addresses, option cards, used-with lists and serial port; a unit
// is copied into tempUnit. The hardware list is not changed. False when
// the key names no item. A port it cannot show is told on `ui`.
bool LoadItemForEdit(platform::Ui& ui, NewHardwareForm& form, SystemClass& system, const ItemRef& item, UnitClass& tempUnit,
                     const std::vector<PowerBoosterLimitsType>& boosterModels);

enum class StoreOutcome { Refused, Stored, ListFull };
// OK: checks the entries and stores the item in the list (into the first
// free slot when adding, the edited slot otherwise). Refused leaves the
// dialog open after a message; Stored and ListFull close it (ListFull
// after its message, nothing stored). An edited Ethernet unit or analyser
// whose address changed is deleted from the engine first. A chamber
// controller stored while adding puts its driver in place. The type stored
// (or refused for a full list) becomes the context's lastHardwareType.
StoreOutcome StoreItem(NewHardwareForm& form, SystemClass& system, UnitClass& tempUnit, HardwareEngine& engine,
                       const HardwareEditorContext& c);

// Asks for the driver and then the settings file of an "Other" chamber
// (starting at the form's, else the options' own); only when both were
// chosen does the form keep them (true). Nothing is copied or saved here:
// OK of a new controller and Set 25'C do that. The settings file's dialog
// starts in dataFolder. The file dialogs are `ui`'s.
bool ChooseOtherChamberDriver(platform::Ui& ui, NewHardwareForm& form, const InstrumentOptionsType& instrument,
                              const std::string& dataFolder);

// Set 25'C: puts the driver of the chosen chamber model in place when no
// driver is loaded, loads it and, only when it loaded, sends 298.15 K to the
// chamber on the form's serial settings. True when the set point was sent.
bool SetChamberTo25C(const NewHardwareForm& form, const HardwareEditorContext& c);

// Thermocouple lists: entries in list order with their type codes
// (0 not used, 1 E, 2 J, 3 K, 4 T, 5 N, 6 R).
const std::vector<ListEntry>& ThermocoupleEntries();

}  // namespace hwedit
