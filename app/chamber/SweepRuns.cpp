// The run control as a sweep sees it: the run slots of Runs(), the creator
// protocol for a point's run, the run's chamber fields and live graphs.
#include "chamber/TemperatureSweep.h"
#include "graph/GraphDisplay.h"
#include "run/RunCreator.h"
#include "run/frmExpRunning.h"
#include "shared/GnrlFunc.h"
#include "shared/RunningExperiments.h"

namespace chamber {

namespace {

class ProgramSweepRuns : public SweepRuns {
 public:
  int FirstFreeSlot() override { return Runs().FirstFreeSlot(); }
  bool StartRun(int slot, const std::string& experimentFile) override {
    return run::StartRunInSlot(slot, experimentFile);
  }
  RunningExperiment* RunIn(int slot) override { return Runs().Run(slot); }

  void PassReadings(RunningExperiment& run, const ChamberReadings& r) override {
    auto* form = dynamic_cast<frmExpRunning*>(&run);
    if (!form) return;
    form->TempNow = r.tempNow;
    form->TempTarget = r.tempTarget;
    if (r.humidity) {
      form->HumNow = r.humNow;
      form->HumTarget = r.humTarget;
    }
  }

  void PrepareGraphs(RunningExperiment& run, bool keep, const std::string& title,
                     const std::string& caption) override {
    auto* form = dynamic_cast<frmExpRunning*>(&run);
    if (!form) return;
    for (int kind = 0; kind < 3; ++kind) {
      graph::GraphDisplay* g = form->LiveGraphOf(kind);
      if (!g) continue;
      if (keep) g->GraphConfig().SetGraphTitle(title);
      else g->CloseAfterRT = true;
      g->Controls().caption = TrimString(caption);
      g->ApplyControls();
    }
  }
};

}  // namespace

std::unique_ptr<SweepRuns> MakeProgramSweepRuns() { return std::make_unique<ProgramSweepRuns>(); }

}  // namespace chamber
