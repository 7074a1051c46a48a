/*
 * Marks a run's hardware as taken in the shared system list and gives it back afterwards. Units
 * and analysers are reached through the run's maps, whereas temperature controllers and power
 * boosters are matched by equal unique id. Release judges whose channel it is by the Status and
 * ExperimentID held in the system list, so it needs the same maps and slot number the booking was
 * given. The two functions at the end gather the run's context and, inside a platform::Guard, pass
 * it to the functions of namespace run that do the work.
 */
#include "run/Booking.h"

#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "run/frmExpRunning.h"
#include "shared/DbgTrace.h"
#include "shared/TextHelpers.h"

namespace run {
namespace {

// In an analyser's unit or channel assignment this value ties it to no single one, so a run may
// replace it with its own.
constexpr int16_t kAssignedToAll = -1;

// A slot counts as occupied only when its name holds more than blanks; empty slots are skipped by
// this test throughout.
bool Named(const std::string& name) { return !TrimString(name).empty(); }
std::string Dec(int v) { return std::to_string(v); }

// Marks in use every system item of the kind whose unique id is the
// experiment item's.
template <class Item>
void BookEqualIds(ExperimentClass& experiment, SystemClass& system, int slots,
                  Item& (ExperimentClass::*expItem)(int), Item& (SystemClass::*sysItem)(int)) {
  // The member pointers let one loop serve controllers and boosters alike. Slot positions need not
  // agree between the two lists, so each named experiment item is compared with every system slot.
  for (int t = 0; t < slots; ++t) {
    Item& item = (experiment.*expItem)(t);
    if (!Named(item.Name())) continue;
    for (int u = 0; u < slots; ++u) {
      Item& other = (system.*sysItem)(u);
      // The search goes on after a match, so system items sharing an id are all marked.
      if (other.UniqueId() == item.UniqueId()) other.SetInUse(true);
    }
  }
}

// An analyser's assignment in the hardware list takes the experiment's,
// unless the list gives it to another unit (or channel) alone.
void TakeAssignment(platform::Ui& ui, int16_t mine, int16_t& listed, const char* what) {
  // With mine = 2, a listed 2 or -1 ends as 2, while a listed 5 raises the box and stays 5. Once
  // taken, the listed value equals mine, so booking the same run again passes without a box.
  if (listed != mine && listed != kAssignedToAll) {
    ui.MsgBox(std::string("The FRA is already exclusively assigned to ") + what + " " + Dec(listed),
              platform::MsgButtons::OK, platform::MsgIcon::Critical);
    return;
  }
  listed = mine;
}

// Frees every system item of the kind whose unique id is one of the
// experiment's, unless another run lists it.
template <class Item>
void ReleaseEqualIds(ExperimentClass& experiment, SystemClass& system, int slots,
                     Item& (ExperimentClass::*expItem)(int), Item& (SystemClass::*sysItem)(int),
                     const std::set<std::string>& heldByOthers) {
  for (int t = 0; t < slots; ++t) {
    Item& item = (experiment.*expItem)(t);
    // The id is tested against the other runs before the system list is searched, so an item that
    // another run also lists keeps its mark.
    if (!Named(item.Name()) || heldByOthers.count(item.UniqueId())) continue;
    for (int u = 0; u < slots; ++u) {
      Item& other = (system.*sysItem)(u);
      if (other.UniqueId() == item.UniqueId()) other.SetInUse(false);
    }
  }
}

template <class Item>
void AddIds(ExperimentClass& experiment, int slots, Item& (ExperimentClass::*expItem)(int),
            std::set<std::string>& ids) {
  for (int t = 0; t < slots; ++t) {
    Item& item = (experiment.*expItem)(t);
    // Blank slots are left out here as in the release, so the id of an unused slot never counts as
    // held.
    if (Named(item.Name())) ids.insert(item.UniqueId());
  }
}

}  // namespace

// Both kinds go into one set, and an item listed twice appears once. The release tests controllers
// and boosters against this same set, so an id found here holds back an item of either kind.
std::set<std::string> ControllerAndBoosterIds(ExperimentClass& experiment) {
  std::set<std::string> ids;
  AddIds(experiment, SystemClass::kTemperatureControllerSlots, &ExperimentClass::TemperatureControllerAt, ids);
  AddIds(experiment, SystemClass::kPowerBoosterSlots, &ExperimentClass::PowerBoosterAt, ids);
  return ids;
}

void BookRun(platform::Ui& ui, ExperimentClass& experiment, SystemClass& system, const RunMaps& maps, int16_t slot,
             double now) {
  DbgBox("ProgramSystemClass");
  platform::BusyCursor busy;
  // Items are reached by slot: no cursor of either list moves, so an
  // interrupted reader finds its cursors as it left them.
  const std::string dataFile = experiment.DataFile();
  const std::string expFile = experiment.LastSaveLocation();
  for (int i = 0; i < SystemClass::kUnitSlots; ++i) {
    UnitClass& unit = experiment.UnitAt(i);
    // An unmapped unit has no system index, so Mapped must be asked before System is.
    if (!Named(unit.Name()) || !maps.units.Mapped(i)) continue;
    UnitClass& systemUnit = system.UnitAt(maps.units.System(i));
    // The unit is marked before its channels are looked at, so a mapped unit becomes in use even
    // when none of its channels is configured.
    systemUnit.SetInUse(true);
    for (int j = 0; j < UnitClass::kMainChannels; ++j) {
      MainChannelClass& channel = unit.MainChannelAt(j);
      if (!channel.Configured()) continue;
      DbgBox("Copying MainChannel " + Dec(j) + " to System");
      // The channel keeps its index j in the system unit; only the unit index is translated by the
      // map. Experiment unit 0 mapped to system unit 3 books its channel 1 as channel 1 of unit 3.
      systemUnit.MainChannelAt(j).Book(channel, dataFile, expFile, slot, now);
    }
  }

  for (int f = 0; f < SystemClass::kFraSlots; ++f) {
    FraClass& fra = experiment.FraAt(f);
    if (!Named(fra.Name()) || !maps.fras.Mapped(f)) continue;
    FraClass& listed = system.FraAt(maps.fras.System(f));
    // The assignment is read into a local, settled by reference and written back; after a refusal
    // the old value is simply stored again. Unit and channel are settled separately, so one
    // analyser can raise two boxes.
    int16_t unit = listed.AssignedToUnit();
    TakeAssignment(ui, fra.AssignedToUnit(), unit, "unit");
    listed.SetAssignedToUnit(unit);
    int16_t channel = listed.AssignedToMainChannel();
    TakeAssignment(ui, fra.AssignedToMainChannel(), channel, "channel");
    listed.SetAssignedToMainChannel(channel);
  }

  BookEqualIds(experiment, system, SystemClass::kTemperatureControllerSlots,
               &ExperimentClass::TemperatureControllerAt, &SystemClass::TemperatureControllerAt);
  BookEqualIds(experiment, system, SystemClass::kPowerBoosterSlots, &ExperimentClass::PowerBoosterAt,
               &SystemClass::PowerBoosterAt);
}

void ReleaseRun(ExperimentClass& experiment, SystemClass& system, const RunMaps& maps, int16_t slot,
                const std::set<std::string>& heldByOthers) {
  DbgBox("RemoveExperimentFromSystem");
  platform::BusyCursor busy;
  for (int i = 0; i < SystemClass::kUnitSlots; ++i) {
    // The run booked its channels on the system unit of its map, and only there.
    if (!maps.units.Mapped(i)) continue;
    UnitClass& unit = experiment.UnitAt(i);
    UnitClass& systemUnit = system.UnitAt(maps.units.System(i));
    for (int j = 0; j < UnitClass::kMainChannels; ++j) {
      MainChannelClass& listed = systemUnit.MainChannelAt(j);
      // Status 0 means idle, whatever ExperimentID still says. For slot 2, a channel with a
      // nonzero Status and ExperimentID 3 is left alone, but one with Status 0 and ExperimentID 3
      // does not count as held.
      const bool heldByAnother = listed.Status() != 0 && listed.ExperimentID() != slot;
      if (!unit.MainChannelAt(j).Configured() || heldByAnother) continue;
      DbgBox("Removing MainChannel " + Dec(j + 1) + " from System");
      listed.SetStatus(0);
    }
  }
  // This has to follow the loop above, since the count of active channels must already reflect the
  // channels just set idle. It covers the whole system list, not only the run's units, and a unit
  // where another run still has an active channel stays in use.
  for (int k = 0; k < SystemClass::kUnitSlots; ++k) {
    UnitClass& systemUnit = system.UnitAt(k);
    if (systemUnit.GetNumberOfActiveChannels() == 0) systemUnit.SetInUse(false);
  }
  // Only the controllers depend on temperature control; the boosters below are released either
  // way.
  if (experiment.UsingTemperatureControl() == 0)
    ReleaseEqualIds(experiment, system, SystemClass::kTemperatureControllerSlots,
                    &ExperimentClass::TemperatureControllerAt, &SystemClass::TemperatureControllerAt, heldByOthers);
  ReleaseEqualIds(experiment, system, SystemClass::kPowerBoosterSlots, &ExperimentClass::PowerBoosterAt,
                  &SystemClass::PowerBoosterAt, heldByOthers);
}

}  // namespace run

// The time is taken once per call, so every channel booked in that call carries the same stamp.
void ProgramSystemClass(frmExpRunning& run) {
  platform::Guard("frmExpRunning", "ProgramSystemClass", [&] {
    const run::RunContext& context = run.Context();
    run::BookRun(context.ui(), run.ExperimentBeingRun(), context.system, run.Maps(), run.MySlotNumber(),
                 hardware::NowDate(context.clock()));
  });
}

void RemoveExperimentFromSystem(frmExpRunning& run) {
  platform::Guard("frmExpRunning", "RemoveExperimentFromSystem", [&] {
    // What the other runs in their slots still list stays booked.
    std::set<std::string> heldByOthers;
    for (int slot = 0; slot < kExperimentSlots; ++slot) {
      auto* other = dynamic_cast<frmExpRunning*>(run.Context().runs.Run(slot));
      // The cast gives null for a free slot or a run of another type. The run itself must be
      // skipped, or its own ids would count as held and none of its controllers or boosters would
      // be freed.
      if (!other || other == &run) continue;
      heldByOthers.merge(run::ControllerAndBoosterIds(other->ExperimentBeingRun()));
    }
    run::ReleaseRun(run.ExperimentBeingRun(), run.Context().system, run.Maps(), run.MySlotNumber(), heldByOthers);
  });
}
