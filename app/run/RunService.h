#pragma once
// The run control as the rest of the program reaches it: the program-wide
// timers (loaded at start-up with the graph update interval), the round
// robin of live-graph redraws that the graph windows follow, the hidden
// mock-error timer and the start of an experiment file in a run slot.
#include <cstdint>
#include <string>

#include "graph/GraphServices.h"
#include "shared/FrameServices.h"

namespace run {

class ProgramRunService : public app::RunService, public graph::GraphRedrawService {
 public:
  // app::RunService
  void LoadTimers(int graphUpdateIntervalMs) override;
  void StopGraphUpdates() override;
  bool StartExperimentInSlot(int slot, const std::string& path) override;
  void ToggleErrorTestTimer() override;
  // graph::GraphRedrawService
  int16_t GraphUpdateSlot() const override;
  void SetGraphUpdateTimerEnabled(bool enabled) override;
};

// The program's run services (tests use this one).
ProgramRunService& RunServices();
// Installs the services as both the run service and the redraw pacing
// (the windows library installs its own, once, at start-up).
void InstallRunServices(ProgramRunService& services);

}  // namespace run
