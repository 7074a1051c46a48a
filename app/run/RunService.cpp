/*
 * Carries run-control calls from the rest of the program to its timers and to StartRunInSlot. The
 * context and the timers are asked for again at each call and not kept, so a call acts on what
 * they give at that moment. While there is no frmTimers, the switching calls do nothing.
 */
#include "run/RunService.h"

#include "run/RunCreator.h"
#include "run/frmTimers.h"
#include "shared/DataFolder.h"
#include "shared/FileOptions.h"

namespace run {

ProgramRunService::ProgramRunService(RunContextSource context, std::function<ProgramTimers&()> timers)
    : context_(std::move(context)), timers_(std::move(timers)) {}

frmTimers* ProgramRunService::Timers() const { return timers_().Timers(); }

void ProgramRunService::LoadTimers(int graphUpdateIntervalMs) {
  const RunContext context = context_();
  // The timers outlive this context: the data folder is asked of the
  // session's folder and file options, which the context only refers to.
  context.timers.Load(
      graphUpdateIntervalMs,
      {context.project, context.runs, context.disk, context.nextBackup,
       [&folder = context.dataFolder, &files = context.files] { return folder.Path(files.DataFolder); }, context.ui,
       context.clock});
}

void ProgramRunService::StopGraphUpdates() {
  if (frmTimers* t = Timers()) t->tmrGraphUpdate.SetEnabled(false);
}

bool ProgramRunService::StartExperimentInSlot(int slot, const std::string& path, const app::RunStartNames& names) {
  return StartRunInSlot(context_(), slot, path, names);
}

void ProgramRunService::ToggleErrorTestTimer() {
  // Inverts the timer's present state, so two calls leave it as it was.
  if (frmTimers* t = Timers()) t->tmrError.SetEnabled(!t->tmrError.Enabled());
}

// With no timers loaded the answer is -1 in place of a slot number.
int16_t ProgramRunService::GraphUpdateSlot() const {
  const frmTimers* t = Timers();
  return t ? t->GraphUpdateSlot() : int16_t{-1};
}

void ProgramRunService::SetGraphUpdateTimerEnabled(bool enabled) {
  if (frmTimers* t = Timers()) t->tmrGraphUpdate.SetEnabled(enabled);
}

}  // namespace run
