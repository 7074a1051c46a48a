#include "RunningExperiments.h"

#include "GnrlFunc.h"
#include "InstrumentCommand.h"

std::array<RunningExperiment*, kExperimentSlots> ExperimentSlots{};
int16_t ExperimentsRunning = 0;

int FirstFreeExperimentSlot() {
  for (int i = 0; i < kExperimentSlots; ++i)
    if (!ExperimentSlots[static_cast<size_t>(i)]) return i;
  return -1;
}

void StopAllExperiments() {
  for (int i = 0; i < kExperimentSlots; ++i) {
    // A stop may end a run at once and empty its slot; read it afresh.
    RunningExperiment* run = ExperimentSlots[static_cast<size_t>(i)];
    if (!run) continue;
    DbgBox("Calling StopExperiment for experiment slot " + std::to_string(i));
    run->StopExperiment();
  }
  if (ExperimentsRunning == 0 && instrumentRegistry()) instrumentRegistry()->ReleaseAllBookings();
}

void ResetActiveXIDs() {
  if (instrumentRegistry()) instrumentRegistry()->ForgetAllCreated();
}
