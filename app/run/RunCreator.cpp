#include "run/RunCreator.h"

#include <memory>

#include "experiment/Project.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "run/frmExpRunning.h"
#include "shared/RunningExperiments.h"

namespace run {

bool StartRunInSlot(const RunContext& context, int slot, const std::string& experimentFile,
                    const app::RunStartNames& names) {
  platform::Ui& ui = context.ui();
  RunControl& runs = context.runs;
  // The run records into and is filed in this project, whatever the user
  // tries to open while the start waits.
  ProjectHold hold(context.project.Holds(), kHeldByStart);
  // A creator passes the lowest free slot it found; one taken meanwhile
  // gives way to the lowest free one.
  if (slot < 0 || slot >= kExperimentSlots || runs.SlotInUse(slot)) slot = runs.FirstFreeSlot();
  if (slot < 0) {
    ui.MsgBox("You cannot run more than " + std::to_string(kExperimentSlots) + " experiments at the same time.",
              platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return false;
  }
  // A calibration script starts its run without the yield the other
  // creators give the user interface first.
  if (!runs.CalibrationRunInProgress) ui.DoEvents();

  auto owned = std::make_unique<frmExpRunning>(context);
  frmExpRunning* run = owned.get();
  run->SetMySlotNumber(static_cast<int16_t>(slot));
  run->SetFiledUnder(names.filedUnder);
  // The run holds the slot while it starts and counts as a run once its
  // checks have passed: a start refused counts nowhere, its message open
  // or not.
  runs.Reserve(slot, std::move(owned));

  // The start runs under its owner's guard, so that a tidy-up inside the
  // start never destroys the run under its own call.
  bool started = false;
  auto leave = [&] {
    if (runs.Holder(slot) == run) runs.Remove(slot);
  };
  try {
    runs.Guarded([&] { started = run->StartExperiment(experimentFile, names.namesFolder); });
  } catch (...) {
    leave();
    throw;
  }
  if (!started) leave();
  return started;
}

}  // namespace run
