#include "run/RunService.h"

#include "datafiles/DataFileCodes.h"
#include "run/RunCreator.h"
#include "run/frmTimers.h"
#include "shared/AppServices.h"
#include "shared/RunningExperiments.h"
#include "shared/Session.h"

namespace run {

void ProgramRunService::LoadTimers(int graphUpdateIntervalMs) { run::LoadTimers(graphUpdateIntervalMs); }

void ProgramRunService::StopGraphUpdates() {
  if (frmTimers* t = Timers()) t->tmrGraphUpdate.SetEnabled(false);
}

bool ProgramRunService::StartExperimentInSlot(int slot, const std::string& path) {
  return StartRunInSlot(slot, path);
}

void ProgramRunService::ToggleErrorTestTimer() {
  if (frmTimers* t = Timers()) t->tmrError.SetEnabled(!t->tmrError.Enabled());
}

int16_t ProgramRunService::GraphUpdateSlot() const {
  const frmTimers* t = Timers();
  return t ? t->GraphUpdateSlot() : int16_t{-1};
}

void ProgramRunService::SetGraphUpdateTimerEnabled(bool enabled) {
  if (frmTimers* t = Timers()) t->tmrGraphUpdate.SetEnabled(enabled);
}

ProgramRunService& RunServices() { return app::SessionPart<ProgramRunService>(app::PartSlot::ProgramRunService); }

void InstallRunServices(ProgramRunService& services) {
  app::InstallService<app::RunService>(&services);
  app::InstallService<graph::GraphRedrawService>(&services);
  // A reader told to free a file a run holds: every unit and analyser is
  // created again in the engine.
  datafiles::dataFileHooks().ShutDownDataCollection = [] { ResetActiveXIDs(); };
}

}  // namespace run
