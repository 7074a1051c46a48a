// The end of a sweep: the window going (Form_Unload), the program ending
// (Stopped), a point's run that did not start (Halt), and the sweep that
// has run its last point (Finish). Either way the controllers the sweep
// booked are free again and the point experiment file goes once no point's
// run uses it.
#include <filesystem>
#include <system_error>

#include "chamber/SweepPlan.h"
#include "chamber/TemperatureSweep.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"

namespace chamber {

void TemperatureSweep::Form_Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  StopSweep();
  ReleaseControllers();
  if (!OwnRunGoesOn()) RemovePointFile();
  DbgBox("frmTempMan unloaded");
  context_.ui().DoEvents();
}

bool TemperatureSweep::Stopped() {
  if (!sweepStopped_ && runs_.ProgramEnding()) StopSweep();
  return sweepStopped_;
}

void TemperatureSweep::Halt() {
  if (!Stopped()) CaptionWith("Halted: the experiment did not start");
}

void TemperatureSweep::StopSweep() {
  sweepStopped_ = true;
  tmrStart.Stop();
  tmrUpdate.Stop();
  tmrRamp.Stop();
  tmrExpEndCheck.Stop();
}

void TemperatureSweep::ReleaseControllers() {
  // Only the controllers this sweep booked (its own copy InUse) are freed;
  // one another experiment holds stays booked.
  SystemClass& sys = context_.system;
  for (int c = 0; c < kControllerSlots; ++c) {
    if (!Named(c)) continue;
    TemperatureControllerClass& mine = Controller(c);
    if (!mine.InUse()) continue;
    for (int s = 0; s < SystemClass::kTemperatureControllerSlots; ++s) {
      TemperatureControllerClass& listed = sys.TemperatureControllerAt(s);
      if (listed.UniqueId() == mine.UniqueId()) listed.SetInUse(false);
    }
    mine.SetInUse(false);
  }
}

void TemperatureSweep::RemovePointFile() {
  if (experimentFilename_.empty()) return;
  std::error_code ec;
  const std::string point = PointExperimentFile(experimentFilename_);
  if (std::filesystem::remove(point, ec) || !ec) return;
  DbgBox("The point experiment file " + point + " could not be removed : " + ec.message());
}

void TemperatureSweep::Finish() {
  finished_ = true;
  StopSweep();
  ReleaseControllers();
  RemovePointFile();
  for (int c = 0; c < kControllerSlots; ++c)
    if (Named(c) && gridRow_[static_cast<size_t>(c)] > 0) SetCell(c, 3, "Finished");
  CaptionWith("Finished");
  DbgBox("Temperature sweep finished");
  if (view_) view_->SweepFinished();
}

}  // namespace chamber
