/*
 * Loads and checks the schedules of a starting run and lists channels already in use. The
 * functions in namespace run hold the rules on plain arguments; the global ones do their work
 * inside platform::Guard under the frmExpRunning name. Their results start as false or empty and
 * are set inside the guarded code, so a body that is cut short leaves that starting value.
 */
#include "run/ScheduleLoading.h"

#include "experiment/Exp.h"
#include "hardware/System.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "experiment/Project.h"
#include "run/RunContext.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "shared/DbgTrace.h"
#include "shared/TextHelpers.h"

namespace {

constexpr int16_t kAssignedToAll = -1;

bool Named(const std::string& name) { return !TrimString(name).empty(); }
std::string Dec(int v) { return std::to_string(v); }

}  // namespace

bool LoadSchedulesIntoExperimentChannels(frmExpRunning& run) {
  bool ok = false;
  platform::Guard("frmExpRunning", "LoadSchedulesIntoExperimentChannels", [&] {
    ExperimentClass& exp = run.ExperimentBeingRun();
    int loaded = 0;
    for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
      UnitClass& unit = exp.UnitAt(u);
      if (!Named(unit.Name())) continue;
      for (int c = 0; c < UnitClass::kMainChannels; ++c) {
        MainChannelClass& channel = unit.MainChannelAt(c);
        if (!channel.Configured()) continue;
        const std::string path = TrimString(exp.FullPathOf(channel.ScheduleFilename()));
        if (path.empty()) continue;  // no schedule file: nothing to load
        // Counts schedules tried, not channels: with files on channels 0 and 3 of the first unit,
        // a failure on channel 3 is traced as Schedule(2), unit 0/channel 3.
        ++loaded;
        if (!channel.Schedule().Load(run.Context().ui(), path, [&project = run.Context().project](const std::string& p) {
              project.SetScheduleDefaultFileName(p);
            })) {
          DbgBox("Schedule(" + Dec(loaded) + ") for unit " + Dec(u) + "/channel " + Dec(c) + " failed to load");
          return;
        }
      }
    }
    ok = true;
  });
  return ok;
}

namespace run {

bool ValidateSchedule(platform::Ui& ui, ScheduleClass& schedule, ExperimentClass& experiment, int systemUnit) {
  DbgBox("Validating Schedule");
  bool hasSteps = false;
  for (int i = 0; i < 100; ++i) {
    StepClass& step = schedule.StepAt(i);
    // An unnamed step is skipped and does not end the scan, so steps after a gap are still
    // checked.
    if (!Named(step.Name())) continue;
    hasSteps = true;
    if (!step.UseFra) continue;
    bool available = false;
    for (int f = 0; f < SystemClass::kFraSlots && !available; ++f) {
      // An FRA assigned to unit 2 serves system unit 2 and not 3; a unit outside the hardware list
      // (-1) can use only FRAs assigned to all.
      FraClass& fra = experiment.FraAt(f);
      available = Named(fra.Name()) && (fra.AssignedToUnit() == kAssignedToAll ||
                                        (systemUnit >= 0 && fra.AssignedToUnit() == systemUnit));
    }
    if (!available) {
      ui.MsgBox(
          "An impedance step has been found which does not have an FRA available to it. Make sure that an FRA has "
          "been added to your experiment hardware and assigned to the necessary units/channels.",
          platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
      // The first step without an FRA ends the check, so the user sees one message however many
      // steps lack one.
      return false;
    }
  }
  if (!hasSteps) {
    DbgBox("Schedule does not contain any steps.");
    return false;
  }
  return true;
}

std::string ChannelClashes(ExperimentClass& experiment, SystemClass& system) {
  std::string list;
  for (int i = 0; i < SystemClass::kUnitSlots; ++i) {
    UnitClass& unit = experiment.UnitAt(i);
    if (!Named(unit.Name())) continue;
    const std::string id = unit.UniqueId();
    for (int a = 0; a < SystemClass::kUnitSlots; ++a) {
      UnitClass& other = system.UnitAt(a);
      // Units are matched by id, not by slot, so the same unit is found even when it sits at
      // different positions in the two lists.
      if (other.UniqueId() != id) continue;
      for (int c = 0; c < UnitClass::kMainChannels; ++c) {
        // A status other than 0 counts as in use.
        if (other.MainChannelAt(c).Status() != 0 && unit.MainChannelAt(c).Configured())
          list += TrimString(other.Name()) + " - Main channel " + Dec(c + 1) + "\r\n";
      }
    }
  }
  return list;
}

}  // namespace run

bool ValidateSchedule(frmExpRunning& run, ScheduleClass& schedule) {
  bool ok = false;
  platform::Guard("frmExpRunning", "ValidateSchedule", [&] {
    ExperimentClass& exp = run.ExperimentBeingRun();
    ok = run::ValidateSchedule(run.Context().ui(), schedule, exp, run.SystemUnit(exp.UnitIndex()));
  });
  return ok;
}

std::string CheckForChannelClashes(ExperimentClass& experiment, SystemClass& system) {
  std::string list;
  platform::Guard("frmExpRunning", "CheckForChannelClashes",
                  [&] { list = run::ChannelClashes(experiment, system); });
  return list;
}
