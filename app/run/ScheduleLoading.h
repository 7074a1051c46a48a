#pragma once
// The schedules of a starting run: every configured channel's schedule
// loaded from its file, each one checked (steps present, an analyser for
// every step that needs one), and the channels another run holds listed.
#include <string>

class frmExpRunning;
class ExperimentClass;
class ScheduleClass;
class SystemClass;

namespace platform {
class Ui;
}

// Loads the schedule file of every configured main channel of the run's
// experiment into the channel. False at the first schedule that fails to
// load (the later channels stay unloaded).
bool LoadSchedulesIntoExperimentChannels(frmExpRunning& run);

// Checks one loaded schedule of the experiment unit selected by the
// experiment's UnitIndex: at least one step, and an analyser of the
// experiment for every step that uses one.
bool ValidateSchedule(frmExpRunning& run, ScheduleClass& schedule);

// The experiment's configured channels that another run holds: one line
// per channel ("Rack A - Main channel 1" and CR LF); empty when none.
std::string CheckForChannelClashes(ExperimentClass& experiment, SystemClass& system);

namespace run {

// The schedule check for the experiment unit that is system unit
// `systemUnit` (-1 when the unit is not in the hardware list): an analyser
// is available when it is named and assigned to that unit or to all units.
// A step left without one is reported on `ui`.
bool ValidateSchedule(platform::Ui& ui, ScheduleClass& schedule, ExperimentClass& experiment, int systemUnit);

// The clash list against a given hardware list (every system unit with
// the experiment unit's unique id is compared).
std::string ChannelClashes(ExperimentClass& experiment, SystemClass& system);

}  // namespace run
