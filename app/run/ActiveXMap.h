#pragma once
// The engine experiment of a starting run: its data files, the unit
// channels it records, each channel's auxiliary inputs and power booster,
// and over Ethernet the analyser channels of its impedance steps. The
// calls are planned from the run's experiment and its unit map first, then
// made in that order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/UnitMap.h"

class frmExpRunning;

// Creates the run's engine experiment (id = the run's slot) and adds its
// channels with their attributes; sets the run's NumActiveChannels. False
// when the engine refused a call (the error is reported to the user); what
// was created stays for the tidy-up.
bool ProgramActiveXMap(frmExpRunning& run);

namespace run {

inline constexpr int32_t kDatFileFlag = 1;  // EXPERIMENT_FLAGS_DAT_FILE
inline constexpr int32_t kFraFileFlag = 4;  // EXPERIMENT_FLAGS_FRA_FILE

// The file flags of the engine experiment: the .dat always; the .fra as
// well only in Ethernet mode (commsMode 0) when a schedule holds an
// impedance step. In GPIB mode the program writes the .fra itself.
int32_t ExperimentFileFlags(bool impedanceSteps, int16_t commsMode);

// The booster type sent for a booster model code; nothing for a code
// outside the booster table.
std::optional<int32_t> BoosterType(int16_t model);

// One engine call of the map.
struct MapCall {
  enum class Kind { CreateExperiment, AddChannel, SetAttribute };
  Kind kind = Kind::AddChannel;
  int16_t experimentId = 0;  // CreateExperiment, AddChannel
  int16_t instrumentId = 0;  // AddChannel, SetAttribute
  int16_t channel = 0;       // AddChannel, SetAttribute
  int32_t attribute = 0;     // SetAttribute
  int32_t value = 0;         // SetAttribute (the booster type goes as 32 bits, the others as 16)
  std::string fileName{};    // CreateExperiment: the data-file base
  int32_t flags = 0;         // CreateExperiment
  bool operator==(const MapCall&) const = default;
};

struct MapPlan {
  std::vector<MapCall> calls{};
  std::vector<std::string> traces{};  // "Initial rate code is n" per channel
  int16_t numActiveChannels = 0;
};

// Plans the map of the experiment (its schedules loaded) for run slot
// `slot`. Each unit reaches the engine as its system unit (the instrument
// id), each analyser as its system analyser + 100; a unit or analyser
// without a system item adds nothing. Boosters and analysers serve the
// channel whose system unit their AssignedToUnit names.
// `dataFile` is the full path the run records into (the experiment's
// data file name read against the project folder when empty).
MapPlan PlanActiveXMap(ExperimentClass& experiment, const RunMaps& maps, int16_t slot, int16_t commsMode,
                       const std::string& dataFile = {});

}  // namespace run
