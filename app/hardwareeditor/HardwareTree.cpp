/*
 * Turns the hardware list into the flat rows of the equipment tree, and a drop of one row on
 * another back into assignments in that list. The two directions meet in the node keys: the row
 * builder composes them from slot numbers, and ItemOfKey and DropItem read the numbers back. Items
 * name their unit by slot, with 1000 for the store and, for analysers, -1 for the whole system. A
 * drop changes the records but not the rows it was given, so the rows have to be built again
 * before the next drop.
 */
#include "HardwareTree.h"

#include <functional>
#include <set>

#include "hardware/System.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/ProjectEntries.h"
#include "shared/TextHelpers.h"

namespace hwedit {
namespace {

// AssignedToUnit value of an item in the store. It has to lie outside the unit slots, because the
// tree treats it like any other slot without a unit.
constexpr int16_t kStore = 1000;

bool IsDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A blank name marks a free slot; the scans here test for an occupied slot in this way.
bool Named(const hardware::ItemRecord& item) { return !TrimString(item.Name()).empty(); }

// The range check comes first, so that stored values such as -1 or 1000 never reach UnitAt.
bool UnitConfigured(SystemClass& s, int slot) {
  return slot >= 0 && slot < SystemClass::kUnitSlots && Named(s.UnitAt(slot));
}

// Keys carry slots counted from zero while the shown texts count from one: btu03mch05 is the node
// that reads Main Channel 6.
std::string UnitKey(int u) { return "btu" + TwoDigits(u); }
std::string ChannelKey(int u, int c) { return UnitKey(u) + "mch" + TwoDigits(c); }

}  // namespace

// Pads but never cuts: 7 gives 07, while 123 stays 123 and would no longer fit the fixed positions
// that ItemOfKey reads.
std::string TwoDigits(int n) {
  std::string t = std::to_string(n);
  return t.size() < 2 ? "0" + t : t;
}

// Reads the kind from the first three characters and the slot from the next two. Whatever follows
// is ignored for btu, while the other prefixes need exactly five characters.
ItemRef ItemOfKey(const std::string& key) {
  if (key.size() < 5) return {};
  const std::string prefix = key.substr(0, 3);
  const std::string digits = key.substr(3, 2);
  if (!IsDigits(digits)) return {};
  const int index = std::stoi(digits);
  if (prefix == "btu" && index < SystemClass::kUnitSlots) return {ItemKind::Unit, index};
  if (index >= SystemClass::kFraSlots) return {};
  if (key.size() != 5) return {};
  if (prefix == "fra") return {ItemKind::Fra, index};
  if (prefix == "tmp") return {ItemKind::TemperatureController, index};
  if (prefix == "boo") return {ItemKind::PowerBooster, index};
  return {};
}

// Rewrites only AssignedToUnit; the main channel of a moved item stays in its record.
bool MoveOrphansToStore(SystemClass& s) {
  bool changed = false;
  for (int i = 0; i < SystemClass::kFraSlots; ++i) {
    FraClass& f = s.FraAt(i);
    // A negative unit is no orphan for an analyser, as -1 means the whole system. Items already in
    // the store are skipped, so that the result reports real moves only.
    if (!Named(f) || f.AssignedToUnit() < 0 || f.AssignedToUnit() == kStore) continue;
    if (!UnitConfigured(s, f.AssignedToUnit())) {
      f.SetAssignedToUnit(kStore);
      changed = true;
    }
  }
  // Controllers and boosters have no system-wide setting, so a negative unit is an orphan here: -1
  // becomes 1000, where an analyser would keep its -1.
  auto single = [&](auto& item) {
    if (!Named(item) || item.AssignedToUnit() == kStore) return;
    if (!UnitConfigured(s, item.AssignedToUnit())) {
      item.SetAssignedToUnit(kStore);
      changed = true;
    }
  };
  for (int i = 0; i < SystemClass::kTemperatureControllerSlots; ++i) single(s.TemperatureControllerAt(i));
  for (int i = 0; i < SystemClass::kPowerBoosterSlots; ++i) single(s.PowerBoosterAt(i));
  return changed;
}

// Parents have to be added before their children, because add refuses a row whose parent key it
// has not seen. The parent "-" is never added as a key, so naming it drops the item. Analysers,
// controllers and boosters are scanned twice, first for those in service and then, below the store
// row, for those in the store.
std::vector<TreeRow> HardwareTreeRows(SystemClass& s) {
  std::vector<TreeRow> rows;
  std::set<std::string> keys;
  // A node whose parent is not in the tree is left out, as is an item of a
  // configured unit whose main channel lies outside 0-7.
  auto add = [&](std::string key, std::string parent, std::string text, std::string picture) {
    if (!parent.empty() && !keys.count(parent)) return;
    // Has to come before the push, which moves the key away.
    keys.insert(key);
    rows.push_back({std::move(key), std::move(parent), std::move(text), std::move(picture)});
  };
  add("pc", "", "Host PC", "pc");
  for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
    UnitClass& unit = s.UnitAt(u);
    if (!Named(unit)) continue;
    add(UnitKey(u), "pc", unit.FullName(s.CommsMode()), "btu");
    for (int c = 0; c < UnitClass::kMainChannels; ++c)
      add(ChannelKey(u, c), UnitKey(u), "Main Channel " + std::to_string(c + 1), "main");
    // Without an option card the auxiliary settings are not shown, whatever they hold. With one,
    // temperature input t hangs under main channel t, while a voltage input names its own channel.
    if (unit.OptionCard() <= 0) continue;
    for (int t = 0; t < UnitClass::kAuxTChannels; ++t)
      if (unit.AuxTChannelAt(t).Thermocouple() > 0)
        add(UnitKey(u) + "opt" + TwoDigits(t), ChannelKey(u, t),
            "Auxiliary Temperature Channel " + std::to_string(t + 1), "optiont");
    for (int v = 0; v < UnitClass::kAuxVChannels; ++v) {
      // The link counts from one, and 0 means not linked: a value of 3 puts the input under the
      // key ending in mch02, shown as Main Channel 3.
      const int linked = unit.AuxVChannelAt(v).UsedWithMainChannel();
      if (linked > 0 && linked <= UnitClass::kMainChannels)
        add(UnitKey(u) + "opv" + TwoDigits(v), ChannelKey(u, linked - 1),
            "Auxiliary Voltage Channel " + std::to_string(v + 1), "optionv");
    }
  }
  auto placed = [](int unit, int channel) {
    if (channel < 0 || channel > 7) return std::string("-");
    return ChannelKey(unit, channel);
  };
  for (int i = 0; i < SystemClass::kFraSlots; ++i) {
    FraClass& f = s.FraAt(i);
    if (!Named(f) || f.AssignedToUnit() == kStore) continue;
    std::string parent;
    // Unit -1 puts the analyser under the PC, channel -1 under its unit, and otherwise it goes
    // under one channel. An analyser naming a slot from 0 up that holds no unit gets no row here;
    // the store pass lists it.
    if (f.AssignedToUnit() == -1) parent = "pc";
    else if (f.AssignedToMainChannel() == -1) parent = UnitConfigured(s, f.AssignedToUnit()) ? UnitKey(f.AssignedToUnit()) : "-";
    else if (UnitConfigured(s, f.AssignedToUnit())) parent = placed(f.AssignedToUnit(), f.AssignedToMainChannel());
    else continue;
    add("fra" + TwoDigits(i), parent, f.FullName(s.CommsMode()), "fra");
  }
  for (int i = 0; i < SystemClass::kTemperatureControllerSlots; ++i) {
    TemperatureControllerClass& t = s.TemperatureControllerAt(i);
    if (!Named(t) || !UnitConfigured(s, t.AssignedToUnit())) continue;
    s.SetTemperatureControllerIndex(static_cast<int16_t>(i));  // FullName reads the port at the cursor
    add("tmp" + TwoDigits(i), placed(t.AssignedToUnit(), t.AssignedToMainChannel()), t.FullName(), "tmp");
  }
  for (int i = 0; i < SystemClass::kPowerBoosterSlots; ++i) {
    PowerBoosterClass& b = s.PowerBoosterAt(i);
    if (!Named(b) || !UnitConfigured(s, b.AssignedToUnit())) continue;
    add("boo" + TwoDigits(i), placed(b.AssignedToUnit(), b.AssignedToMainChannel()), b.FullName(), "boo");
  }
  // Added after the units and the system-wide analysers, which makes the store the last child of
  // the PC.
  add("bin", "pc", "Unused equipment store", "bin");
  for (int i = 0; i < SystemClass::kFraSlots; ++i) {
    FraClass& f = s.FraAt(i);
    // Negative units belong to the first pass, where -1 was shown under the PC.
    if (!Named(f) || f.AssignedToUnit() < 0) continue;
    if (f.AssignedToUnit() == kStore || !UnitConfigured(s, f.AssignedToUnit()))
      add("fra" + TwoDigits(i), "bin", f.FullName(s.CommsMode()), "fra");
  }
  for (int i = 0; i < SystemClass::kTemperatureControllerSlots; ++i) {
    TemperatureControllerClass& t = s.TemperatureControllerAt(i);
    // The exact opposite of the test in the first pass, so a named controller falls into one pass
    // or the other. Both 1000 and -1 land in the store, even if MoveOrphansToStore has not run.
    if (!Named(t) || UnitConfigured(s, t.AssignedToUnit())) continue;
    // The cursor is not put back, so after the call it stands on the last controller that was
    // listed.
    s.SetTemperatureControllerIndex(static_cast<int16_t>(i));
    add("tmp" + TwoDigits(i), "bin", t.FullName(), "tmp");
  }
  for (int i = 0; i < SystemClass::kPowerBoosterSlots; ++i) {
    PowerBoosterClass& b = s.PowerBoosterAt(i);
    if (!Named(b) || UnitConfigured(s, b.AssignedToUnit())) continue;
    add("boo" + TwoDigits(i), "bin", b.FullName(), "boo");
  }
  return rows;
}

// The pointer leads into the given vector and is valid only until that vector changes or goes
// away.
const TreeRow* FindRow(const std::vector<TreeRow>& rows, const std::string& key) {
  for (const TreeRow& r : rows)
    if (r.key == key) return &r;
  return nullptr;
}

bool CanDrag(const TreeRow& row) { return row.picture == "fra" || row.picture == "tmp" || row.picture == "boo"; }

// Auxiliary inputs (optiont, optionv) and the draggable items themselves take no drop.
bool AcceptsDrop(const TreeRow& row) {
  return row.picture == "main" || row.picture == "btu" || row.picture == "pc" || row.picture == "bin";
}

namespace {

void Warn(platform::Ui& ui, const std::string& text) {
  ui.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

// Assignment fields shared by the three draggable kinds.
struct Assignable {
  bool inUse = false;
  std::function<void(int16_t, int16_t)> assign;
  std::function<void()> store;
};

// The three record classes share their setter names, so one generic lambda serves them all. The
// functions hold a reference to the record and must be used while the system lives. Every kind but
// Fra and TemperatureController ends at the booster, so the caller has to rule out None and Unit
// first.
Assignable AssignableOf(SystemClass& s, const ItemRef& item) {
  auto make = [](auto& x) {
    return Assignable{x.InUse(),
                      [&x](int16_t u, int16_t c) {
                        x.SetAssignedToUnit(u);
                        x.SetAssignedToMainChannel(c);
                      },
                      [&x] { x.SetAssignedToUnit(kStore); }};
  };
  switch (item.kind) {
    case ItemKind::Fra: return make(s.FraAt(item.index));
    case ItemKind::TemperatureController: return make(s.TemperatureControllerAt(item.index));
    default: return make(s.PowerBoosterAt(item.index));
  }
}

}  // namespace

// Once two different rows are found, the answer asks for a rebuild even when the drop is refused;
// changed is set only after an assignment has been written.
DropResult DropItem(platform::Ui& ui, SystemClass& s, const std::vector<TreeRow>& rows, const std::string& dragKey,
                    const std::string& targetKey) {
  const TreeRow* drag = FindRow(rows, dragKey);
  const TreeRow* target = FindRow(rows, targetKey);
  if (!drag || !target || drag->key == target->key) return {};
  DropResult result{true, false};
  if (!CanDrag(*drag)) return result;
  const ItemRef item = ItemOfKey(drag->key);
  if (item.kind == ItemKind::None || item.kind == ItemKind::Unit) return result;
  const std::string& kind = drag->picture;
  const std::string& onto = target->picture;
  if (onto != "main" && onto != "btu" && onto != "pc" && onto != "bin") return result;
  Assignable a = AssignableOf(s, item);
  // Tested before the store branch, so an item in use cannot be put away either.
  if (a.inUse) {
    ui.MsgBox("This piece of hardware is currently in use!", platform::MsgButtons::OK, platform::MsgIcon::Critical);
    return result;
  }
  if (onto == "bin") {
    a.store();
    result.changed = true;
    return result;
  }
  // Mode 1 is GPIB; the messages below treat every other mode as Ethernet.
  const bool gpib = s.CommsMode() == 1;
  const std::string targetText = TrimOffComment(target->text);
  // Takes the unit part of the key, btu03 out of btu03mch05. For the target pc the value is
  // computed but not used.
  const int16_t unit = static_cast<int16_t>(ExtractVal(target->key.substr(0, 5)));
  if (onto == "main") {
    if (kind == "fra" && gpib) {
      Warn(ui, "GPIB FRAs cannot be assigned to individual main channels. They can only be used with one or more units.");
      return result;
    }
    // One item of a kind per main channel, as the tree shows it.
    for (const TreeRow& r : rows) {
      // Looks at the rows, not the records, so it goes by the tree as it was last built. An item
      // of another kind on the same channel does not count.
      if (r.parent != target->key || r.picture != kind) continue;
      if (kind == "fra") Warn(ui, targetText + " already has an FRA assigned to it");
      else if (kind == "tmp") Warn(ui, targetText + " already has a Temperature Controller assigned to it");
      else Warn(ui, targetText + " already has a Power Booster assigned to it");
      return result;
    }
    DbgBox(drag->text + " (Key = " + drag->key + ") dropped on " + targetText + " (Key = " + target->key + ")");
    // The last five characters are the channel part, so a drop on btu03mch05 assigns unit 3 and
    // channel 5, both counted from zero.
    a.assign(unit, static_cast<int16_t>(ExtractVal(target->key.substr(target->key.size() - 5))));
    result.changed = true;
    return result;
  }
  if (kind == "fra") {
    if (!gpib) {
      Warn(ui, onto == "btu" ? "Ethernet FRAs cannot be multiplexed across main channels. They can only be used with one main channel."
                         : "Ethernet FRAs cannot be 'system wide'. They can only be used with one main channel.");
      return result;
    }
    // A GPIB analyser is stored with channel -1 either way: a drop on btu03 gives 3 and -1, a drop
    // on the PC gives -1 and -1.
    a.assign(onto == "btu" ? unit : int16_t{-1}, -1);
    result.changed = true;
    return result;
  }
  // Controllers and boosters need one main channel, so a unit or the PC as target yields a message
  // and no change.
  if (kind == "tmp")
    Warn(ui, onto == "btu" ? "Temperature Controllers cannot be multiplexed across main channels. They can only be used with one main channel."
                       : "Temperature Controllers cannot be 'system wide'. They can only be used with one main channel.");
  else
    Warn(ui, onto == "btu" ? "Power Boosters cannot be multiplexed across main channels. They can only be used with one main channel."
                       : "Power Boosters cannot be 'system wide'. They can only be used with one main channel.");
  return result;
}

}  // namespace hwedit
