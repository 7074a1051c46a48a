#pragma once
// The running experiments as the rest of the program sees them: 16 slots
// that the run control fills, the count of runs in progress, stopping
// them all, and forgetting which instruments exist in the engine.
#include <array>
#include <cstdint>
#include <string>

inline constexpr int kExperimentSlots = 16;

// One running experiment (the run control's run form implements it).
class RunningExperiment {
 public:
  virtual ~RunningExperiment() = default;
  // Sends the stop command to the run's channels; the run ends when the
  // engine reports the experiment complete.
  virtual void StopExperiment() = 0;
  // Full path of the experiment file being run.
  virtual std::string ExperimentFile() const = 0;
  // Full path of the run's DC data file.
  virtual std::string DataFile() const = 0;
};

// Slot n holds the run with engine experiment id n, or nullptr.
extern std::array<RunningExperiment*, kExperimentSlots> ExperimentSlots;
// Runs in progress: raised when a run starts, lowered by its tidy-up.
extern int16_t ExperimentsRunning;

// The first free slot, or -1.
int FirstFreeExperimentSlot();

// Stops every occupied slot in slot order; then, only when no run is left
// counted as running, releases every booking of the hardware list.
void StopAllExperiments();
// Every unit and analyser is marked not created in the engine, so the next
// command to it creates it again. The engine is not called.
void ResetActiveXIDs();
