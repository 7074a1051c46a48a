// The end of a sweep: the window going (Form_Unload), the program ending
// (Stopped), a point's run that did not start or whose experiment file
// could not be saved (Halt, HaltUnsaved), and the sweep that
// has run its last point (Finish). Either way the controllers the sweep
// booked are free again and the point experiment file goes once no point's
// run uses it.
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <system_error>

#include "chamber/SweepPlan.h"
#include "chamber/TemperatureSweep.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/PathText.h"
#include "shared/Temperature.h"

namespace chamber {

void TemperatureSweep::Form_Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  stopAll_.Disconnect();
  StopSweep();
  ReleaseControllers();
  if (!OwnRunGoesOn()) RemovePointFile();
  DbgBox("frmTempMan unloaded");
  // The window's destructor unloads it: the program's end beginning in
  // this yield leaves the unloading done, never a throw out of it.
  platform::WaitWithoutGivingUp([this] { context_.ui().DoEvents(); });
}

bool TemperatureSweep::Stopped() {
  if (!sweepStopped_ && runs_.ProgramEnding()) StopSweep();
  return sweepStopped_;
}

void TemperatureSweep::Halt(const std::string& why) {
  halted_ = true;
  if (!Stopped()) CaptionWith("Halted: " + why);
  // A halted sweep writes nothing more: the project is the user's again.
  projectHold_.reset();
}

void TemperatureSweep::HaltUnsaved(float point) {
  // The caption names the point in as few words as the window's title
  // shows; the save's box has told why, and the trace keeps both.
  const std::string at = "the " + General(KelvinToPreferedTemperatureUnits(point, Unit())) + UnitText() + " point";
  DbgBox("Temperature sweep halted: " + at + " did not run, its experiment file could not be saved");
  Halt(at + " did not run");
}

void TemperatureSweep::StopAll() {
  // A sweep that has ended or halted already has nothing left to halt.
  if (unloaded_ || finished_ || halted_ || Stopped()) return;
  haltedByStopAll_ = true;
  halted_ = true;
  StopSweep();
  for (int c = 0; c < kControllerSlots; ++c)
    if (Named(c) && gridRow_[static_cast<size_t>(c)] > 0) SetCell(c, 3, "Halted");
  CaptionWith("Halted by Stop All");
  DbgBox("Temperature sweep halted by Stop All");
  WatchStoppedRun();
}

void TemperatureSweep::WatchStoppedRun() {
  if (unloaded_ || runs_.ProgramEnding()) return;
  // The point's run, stopping or still being started, uses the point file.
  if (startingRun_ || OwnRunGoesOn()) {
    tmrExpEndCheck.Start(kEndCheckMs);
    return;
  }
  ownRun_ = nullptr;
  RemovePointFile();
}

void TemperatureSweep::StopSweep() {
  sweepStopped_ = true;
  projectHold_.reset();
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

std::optional<std::string> TemperatureSweep::SavePointFile() {
  // A name taken meanwhile by anything but the sweep's own file is left to
  // its owner: the point file moves to a new name.
  if (pointFile_.empty() || !(binio::FileStamp::OfName(pointFile_) == pointMade_)) {
    const std::string stem = TrimOffOwnExt(PointExperimentFile(experimentFilename_), ".tmp");
    pointFile_ = binio::AtFreeName(stem, ".tmp", [](const std::string& name) {
      const int fd = binio::CreateExclusive(name);
      if (fd < 0) return std::error_code(errno, std::generic_category());
      ::close(fd);
      return std::error_code();
    });
    pointMade_ = binio::FileStamp::OfName(pointFile_);
  }
  // A save that failed has shown its error and left the file as it was,
  // naming the earlier point's data files: nothing may start from it.
  if (!experiment_.Save(context_.ui(), pointFile_)) return std::nullopt;
  pointMade_ = binio::FileStamp::OfName(pointFile_);
  return pointFile_;
}

void TemperatureSweep::NotePointFileSaved() {
  // A start that settles the run's data file saves the experiment again,
  // to the point file it was started from: still the sweep's file.
  if (!pointFile_.empty() && GetFileID(pointFile_) == kIdExperiment)
    pointMade_ = binio::FileStamp::OfName(pointFile_);
}

void TemperatureSweep::RemovePointFile() {
  if (pointFile_.empty()) return;
  const std::string point = std::exchange(pointFile_, std::string());
  // Anything else at the name now is not the sweep's.
  if (!(binio::FileStamp::OfName(point) == pointMade_)) {
    DbgBox("The point experiment file " + point + " holds another file now and is left as it is");
    return;
  }
  if (binio::RemoveIfUnchanged(point, pointMade_)) return;
  DbgBox("The point experiment file " + point + " could not be removed : " + std::strerror(errno));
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
