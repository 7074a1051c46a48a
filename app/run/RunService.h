#pragma once
// The run control as the rest of the program reaches it: the program-wide
// timers (loaded at start-up with the graph update interval), the round
// robin of live-graph redraws that the graph windows follow, the hidden
// mock-error timer and the start of an experiment file in a run slot.
#include <cstdint>
#include <functional>
#include <string>

#include "graph/GraphServices.h"
#include "run/RunContext.h"
#include "shared/FrameServices.h"

namespace run {

class frmTimers;

class ProgramRunService : public app::RunService, public graph::GraphRedrawService {
 public:
  // `context` gives what run control works with each time it acts;
  // `timers` only the program's timers, which the live graphs ask after
  // at every reading.
  ProgramRunService(RunContextSource context, std::function<ProgramTimers&()> timers);

  // app::RunService
  void LoadTimers(int graphUpdateIntervalMs) override;
  void StopGraphUpdates() override;
  bool StartExperimentInSlot(int slot, const std::string& path, const app::RunStartNames& names = {}) override;
  void ToggleErrorTestTimer() override;
  // graph::GraphRedrawService
  int16_t GraphUpdateSlot() const override;
  void SetGraphUpdateTimerEnabled(bool enabled) override;

 protected:
  const RunContextSource& Context() const { return context_; }

 private:
  frmTimers* Timers() const;

  RunContextSource context_;
  std::function<ProgramTimers&()> timers_;
};

}  // namespace run
