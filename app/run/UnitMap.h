#pragma once
// Which item of the hardware list each unit (and analyser) slot of a run's
// experiment is. An experiment keeps its own copies of the hardware records
// in slots of its own; the hardware list may have been edited since the
// experiment was made, so experiment unit 0 can be system unit 3. Every
// place where a run reaches a unit (its engine instrument id, its system
// channels, CreatedInActiveX, an analyser's or booster's AssignedToUnit,
// the booking and the release) goes through the run's one map, built once
// the experiment has taken over the list's current values.
//
// Pairing is by UniqueId, compared as stored (16 blank-padded characters,
// case included). An experiment item whose trimmed name or unique id is
// empty pairs with nothing. When the system item in the same slot carries
// the id it is taken (an aligned experiment maps onto itself even when the
// list holds the id twice); otherwise the lowest system slot with the id.
#include <array>
#include <string>

#include "experiment/Exp.h"
#include "hardware/System.h"
#include "shared/TextHelpers.h"

namespace run {

template <int N>
class SlotMap {
 public:
  static constexpr int kSlots = N;
  static constexpr int kNone = -1;

  // What the pairing reads of one item.
  struct Item {
    std::string name;
    std::string uniqueId;
  };

  SlotMap() { system_.fill(kNone); }

  static SlotMap Pair(const std::array<Item, N>& experiment, const std::array<Item, N>& system) {
    SlotMap map;
    for (int slot = 0; slot < N; ++slot) {
      const Item& item = experiment[slot];
      if (TrimString(item.name).empty() || TrimString(item.uniqueId).empty()) continue;
      if (system[slot].uniqueId == item.uniqueId) {
        map.system_[slot] = slot;
        continue;
      }
      for (int k = 0; k < N; ++k) {
        if (system[k].uniqueId == item.uniqueId) {
          map.system_[slot] = k;
          break;
        }
      }
    }
    return map;
  }

  // The system slot of experiment slot `slot`; kNone when it has none or
  // the slot is outside 0..N-1.
  int System(int slot) const { return InRange(slot) ? system_[slot] : kNone; }
  bool Mapped(int slot) const { return System(slot) != kNone; }
  // The lowest experiment slot mapped to system slot `system`; kNone when
  // no experiment slot is.
  int Experiment(int system) const {
    if (!InRange(system)) return kNone;
    for (int slot = 0; slot < N; ++slot)
      if (system_[slot] == system) return slot;
    return kNone;
  }
  void Set(int slot, int system) {
    if (InRange(slot)) system_[slot] = InRange(system) ? system : kNone;
  }
  bool operator==(const SlotMap&) const = default;

 private:
  static bool InRange(int i) { return i >= 0 && i < N; }
  std::array<int, N> system_{};
};

// Experiment unit slot -> system unit (and the unit's engine instrument id,
// which is its system slot).
using UnitMap = SlotMap<SystemClass::kUnitSlots>;
// Experiment analyser slot -> system analyser (engine id: system slot + 100).
using FraMap = SlotMap<SystemClass::kFraSlots>;

// The run's maps from the experiment's records and the hardware list as
// they stand (reached by slot, no cursor moves).
template <class Map, class Item>
Map BuildSlotMap(ExperimentClass& experiment, SystemClass& system, Item& (ExperimentClass::*experimentAt)(int),
                 Item& (SystemClass::*systemAt)(int)) {
  std::array<typename Map::Item, Map::kSlots> e, s;
  for (int i = 0; i < Map::kSlots; ++i) {
    Item& mine = (experiment.*experimentAt)(i);
    Item& listed = (system.*systemAt)(i);
    e[i] = {mine.Name(), mine.UniqueId()};
    s[i] = {listed.Name(), listed.UniqueId()};
  }
  return Map::Pair(e, s);
}

inline UnitMap BuildUnitMap(ExperimentClass& experiment, SystemClass& system) {
  return BuildSlotMap<UnitMap>(experiment, system, &ExperimentClass::UnitAt, &SystemClass::UnitAt);
}

inline FraMap BuildFraMap(ExperimentClass& experiment, SystemClass& system) {
  return BuildSlotMap<FraMap>(experiment, system, &ExperimentClass::FraAt, &SystemClass::FraAt);
}

// Both maps of one run.
struct RunMaps {
  UnitMap units;
  FraMap fras;
  bool operator==(const RunMaps&) const = default;
};

inline RunMaps BuildRunMaps(ExperimentClass& experiment, SystemClass& system) {
  return {BuildUnitMap(experiment, system), BuildFraMap(experiment, system)};
}

}  // namespace run
