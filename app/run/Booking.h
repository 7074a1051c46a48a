#pragma once
// The run in the hardware list: the booking marks the run's units,
// chamber controllers and power boosters in use and puts each configured
// channel, with its live state reset and the run's slot, into the system
// unit the run's map gives; the release returns the run's channels to
// idle, frees every unit left without a busy channel and the controllers
// and boosters the run booked that no other run lists.
#include <cstdint>
#include <set>
#include <string>

#include "run/UnitMap.h"

class frmExpRunning;

namespace platform {
class Ui;
}
class ExperimentClass;
class SystemClass;

// Books the run's hardware (called twice by the start: before the live
// graphs and again right before the engine start).
void ProgramSystemClass(frmExpRunning& run);
// Releases the run's channels and units (the tidy-up's step).
void RemoveExperimentFromSystem(frmExpRunning& run);

namespace run {

// The booking against a given list; `now` stamps each channel's
// PauseTime. Items are reached by slot: no cursor of either list moves.
// An analyser the list gives to another unit or channel alone is reported
// on `ui`.
void BookRun(platform::Ui& ui, ExperimentClass& experiment, SystemClass& system, const RunMaps& maps, int16_t slot,
             double now);

// The unique ids of the chamber controllers and power boosters an
// experiment lists.
std::set<std::string> ControllerAndBoosterIds(ExperimentClass& experiment);

// The release against a given list: each configured channel of a mapped
// unit goes to Status 0 unless another run holds it; every unit of the
// list without a busy channel is freed. The run's controllers and boosters
// are freed unless another run lists them (`heldByOthers`, by unique id);
// the controllers of a temperature-controlled experiment stay booked, as
// its sweep holds them from its start to its end and frees them itself.
void ReleaseRun(ExperimentClass& experiment, SystemClass& system, const RunMaps& maps, int16_t slot,
                const std::set<std::string>& heldByOthers = {});

}  // namespace run
