#pragma once
// The hardware window's equipment tree as rows (key, parent key, text,
// picture key) built from the hardware list, the item a node key stands
// for, and the drag and drop rules that assign analysers, chamber
// controllers and power boosters to units and main channels.
#include <cstdint>
#include <string>
#include <vector>

class SystemClass;
namespace platform {
class Ui;
}

namespace hwedit {

enum class ItemKind { None, Unit, Fra, TemperatureController, PowerBooster };

// The item a node stands for. A main channel or auxiliary input node
// ("btu03mch05", "btu03opv12") stands for its unit; "pc", "bin" and any
// key without a slot stand for no item.
struct ItemRef {
  ItemKind kind = ItemKind::None;
  int index = -1;
  bool operator==(const ItemRef&) const = default;
};
ItemRef ItemOfKey(const std::string& key);

// A number as two digits with a leading zero ("07", "95").
std::string TwoDigits(int n);

struct TreeRow {
  std::string key;
  std::string parent;  // empty for the root
  std::string text;
  std::string picture;
  bool operator==(const TreeRow&) const = default;
};

// Moves into the unused-equipment store (AssignedToUnit 1000) every
// analyser that names a unit slot that holds no unit, and every chamber
// controller and booster whose unit is not a configured unit. True when an
// assignment changed. Run before every rebuild of the tree.
bool MoveOrphansToStore(SystemClass& system);

// The tree in the order its nodes are added: "pc", each named unit with its
// eight main channels and the auxiliary inputs shown under them, the
// analysers, controllers and boosters under what they serve, then the
// store "bin" with the items it holds. Reads the list only.
std::vector<TreeRow> HardwareTreeRows(SystemClass& system);

// The row with the key, or nullptr.
const TreeRow* FindRow(const std::vector<TreeRow>& rows, const std::string& key);

// Whether a node can be dragged (analysers, controllers, boosters) and
// whether a node accepts a drop (the picture decides: "main", "btu", "pc",
// "bin").
bool CanDrag(const TreeRow& row);
bool AcceptsDrop(const TreeRow& row);

// What a drop did: whether the tree is to be rebuilt and whether the list
// changed. Refusals have shown their message.
struct DropResult {
  bool rebuild = false;
  bool changed = false;
};
// Drops the dragged node onto the target node (empty: no node). A drop on
// no node or back on the dragged node does nothing; an item a running
// experiment uses is refused; otherwise the assignment rules apply. Refusals
// are told on `ui`.
DropResult DropItem(platform::Ui& ui, SystemClass& system, const std::vector<TreeRow>& rows, const std::string& dragKey,
                    const std::string& targetKey);

}  // namespace hwedit
