// The run control as a sweep sees it: the run slots of the run owner and
// its Stop All, the run service that starts a point's run, and the run's
// chamber fields and live graphs through the run seam (run::ExperimentRun).
#include "chamber/TemperatureSweep.h"
#include "run/ExperimentRun.h"
#include "shared/RunningExperiments.h"
#include "shared/TextHelpers.h"

namespace chamber {

namespace {

class ProgramSweepRuns : public SweepRuns {
 public:
  ProgramSweepRuns(RunControl& runs, StartRunInSlot startRun) : runs_(runs), startRun_(std::move(startRun)) {}
  int FirstFreeSlot() override { return runs_.FirstFreeSlot(); }
  bool StartRun(int slot, const std::string& experimentFile, const std::string& filedUnder) override {
    return startRun_(slot, experimentFile, filedUnder);
  }
  RunningExperiment* RunIn(int slot) override { return runs_.Run(slot); }

  void PassReadings(RunningExperiment& run, const ChamberReadings& r) override {
    auto* point = dynamic_cast<run::ExperimentRun*>(&run);
    if (!point) return;
    point->TempNow = r.tempNow;
    point->TempTarget = r.tempTarget;
    if (r.humidity) {
      point->HumNow = r.humNow;
      point->HumTarget = r.humTarget;
    }
  }

  void PrepareGraphs(RunningExperiment& run, bool keep, const std::string& title,
                     const std::string& caption) override {
    if (auto* point = dynamic_cast<run::ExperimentRun*>(&run))
      point->PrepareSweepGraphs(keep, title, TrimString(caption));
  }

  bool ProgramEnding() override { return runs_.ProgramEnding; }
  platform::Connection OnStopAll(std::function<void()> halt) override {
    return runs_.StoppingAll().Connect(std::move(halt));
  }
  void StopRun(int slot) override { runs_.StopExperiment(slot); }

 private:
  RunControl& runs_;
  StartRunInSlot startRun_;
};

}  // namespace

std::unique_ptr<SweepRuns> MakeProgramSweepRuns(RunControl& runs, StartRunInSlot startRun) {
  return std::make_unique<ProgramSweepRuns>(runs, std::move(startRun));
}

}  // namespace chamber
