#pragma once
// The calibration check at the start of a run: every unit taking part gets
// its calibration tables read from the unit (or reused from earlier in the
// program run, or defaulted), kept in its table files and handed to the
// instrument engine.
#include <cstdint>
#include <vector>

#include "run/RunContext.h"

class frmExpRunning;
class ExperimentClass;
namespace run {
template <int N>
class SlotMap;
}

// Runs the check for the run's experiment. It has no result: whatever it
// meets, the start goes on.
void CheckUnitsAreCalibrated(frmExpRunning& run);

namespace run {

// The hardware-list units whose tables the check handles, in experiment
// slot order: each experiment unit with a name and a channel with a
// schedule, through the run's unit map (a unit the map pairs with nothing
// is left out).
std::vector<int16_t> UnitsTakingPart(ExperimentClass& experiment, const SlotMap<12>& unitMap);

// The check over those units: the status text "Downloading calibration...",
// then CheckUnitCalibration for each.
void CheckUnitsAreCalibrated(const RunContext& context, const std::vector<int16_t>& systemUnits);

// A calibration has expired when it is more than 365 days older than now
// (OLE dates); exactly 365 days is not yet expired.
bool CalibrationExpired(double calDate, double now);

// One unit u of the context's hardware list, with the context's PC copy of
// the tables and its options: fetches its tables when the PC copy is
// not valid or the options ask for it each time, defaults them when the
// unit is not calibrated (or never to download), warns of an expired
// calibration, writes the unit's table files after a fetch and hands all
// 33 tables to the engine.
void CheckUnitCalibration(const RunContext& context, int16_t u);

}  // namespace run
