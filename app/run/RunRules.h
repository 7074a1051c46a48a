#pragma once
// The decisions of a run over plain inputs: the command strings that
// start and stop a unit's channels, what a refresh does with one channel's
// live state, and what each exit of the start sequence reports.
#include <cstdint>
#include <string>

#include "platform/MsgBoxTypes.h"

class UnitClass;

namespace run {

// The channel prefix: "CH" and n ";" (main channel m is n = m + 1,
// temperature input k is n = k + 9, voltage input k is n = k + 17).
std::string ChannelPrefix(int n);

// The one string that starts the run's channels of an experiment unit:
// its temperature inputs with a thermocouple whose main channel of the
// same index is configured (option card 1 or more), its voltage inputs
// linked to a configured main channel (option card 2 or more), then its
// configured main channels, each as its prefix and "CC;". Empty for a unit
// without a name or without a configured channel.
std::string TriggerString(UnitClass& unit);

// The string that stops the configured main channels of an experiment
// unit: each prefix and "CS;". Empty for a unit without a name or without
// a configured channel.
std::string StopString(UnitClass& unit);

// The string that stops every channel a start string started, in the
// same order: each "CC;" becomes "CS;".
std::string StopStringFor(const std::string& trigger);

// One channel's live state as a refresh reads and writes it.
struct ChannelLiveState {
  int16_t status = 0;
  bool newReading = false;
  bool newImpedanceReading = false;
  bool overRange = false;
  int16_t safetyLimit = 0;
};

// What a refresh makes of one configured channel.
struct ChannelRefresh {
  ChannelLiveState after{};
  bool active = false;    // initialising or running
  bool plotDc = false;    // asks the live graphs for a DC point
  bool plotFra = false;   // asks them for an impedance point
  bool takesChamberTemperature = false;  // a running channel of a temperature sweep
  bool operator==(const ChannelRefresh&) const = default;
};

// A running channel's new DC reading ends its over-range; a channel in
// over-range or with a safety-limit code does not plot its reading (its
// NewReading is cleared).
ChannelRefresh RefreshChannel(const ChannelLiveState& state, bool temperatureControl);

bool operator==(const ChannelLiveState& a, const ChannelLiveState& b);

// The places where a start can end early.
enum class StartExit {
  Load,          // the experiment file did not load
  Schedules,     // a channel's schedule did not load
  Validation,    // the experiment does not fit the hardware
  Schedule,      // a schedule is not valid
  Analysers,     // the stand-alone analysers could not be made ready
  EngineMap,     // the engine experiment could not be built
  Transmission,  // a schedule did not reach its unit
  EngineStart,   // the engine did not start the experiment
  Trigger,       // a unit did not accept its start string
  Stopped,       // a stop reached the run before its channels were started
};

// What an exit reports: the diagnostics line, the message (none when
// empty) with its icon, the status text it leaves (nullptr: as it stands)
// and whether the progress bar goes back to 0; whether the run is tidied
// up (all but Load).
struct StartExitReport {
  std::string trace{};
  std::string message{};
  platform::MsgIcon icon = platform::MsgIcon::Critical;
  const char* status = nullptr;
  bool resetProgress = false;
  bool tidyUp = true;
};
StartExitReport ReportOf(StartExit exit);

// The message of an invalid schedule on main channel c (0-7) of a unit.
std::string InvalidScheduleMessage(int c, const std::string& unitName, int16_t gpibAddress);

// The experiment a run's files are filed under: the one its starter named
// (`filedUnder`: a temperature sweep names its own experiment file, which
// its point's ".tmp" copy, once a file of the user's held the copy's
// first name, no longer tells); without one, a ".tmp" copy's files go
// under its experiment (the name without ".tmp", with ".exp": "Sweep
// v1.2.tmp" under "Sweep v1.2.exp"), any other file's under itself.
std::string ParentExperimentFile(const std::string& sFilename, const std::string& filedUnder = {});

}  // namespace run
