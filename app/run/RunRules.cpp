/*
 * Holds the decisions of a run that need no user interface: the command strings that trigger and
 * stop a unit's channels, what a channel's live state allows to be plotted, what is reported when
 * a start ends early, and which experiment file a run belongs to. The functions keep no state
 * between calls and hand their results back for the caller to act on.
 */
#include "run/RunRules.h"

#include "hardware/Unit.h"
#include "platform/MsgBoxTypes.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"

namespace run {

std::string ChannelPrefix(int n) { return "CH" + std::to_string(n) + ";"; }

// Auxiliary channels come first and main channels last. With an option card above 1, main channel
// 1 configured, a thermocouple on the first auxiliary T channel and the first auxiliary V channel
// linked to main channel 1, the result is "CH9;CC;CH17;CC;CH1;CC;". A blank unit name gives an
// empty string.
std::string TriggerString(UnitClass& unit) {
  std::string s;
  if (TrimString(unit.Name()).empty()) return s;
  if (unit.OptionCard() > 0) {
    for (int k = 0; k < UnitClass::kAuxTChannels; ++k)
      if (unit.MainChannelAt(k).Configured() && unit.AuxTChannelAt(k).Thermocouple() != 0)
        s += ChannelPrefix(k + 9) + "CC;";
  }
  if (unit.OptionCard() > 1) {
    for (int k = 0; k < UnitClass::kAuxVChannels; ++k) {
      // The link counts main channels from 1, so 3 looks at MainChannelAt(2). The range check must
      // come before that lookup, as 0 would index -1.
      const int linked = unit.AuxVChannelAt(k).UsedWithMainChannel();
      if (linked > 0 && linked <= UnitClass::kMainChannels && unit.MainChannelAt(linked - 1).Configured())
        s += ChannelPrefix(k + 17) + "CC;";
    }
  }
  for (int m = 0; m < UnitClass::kMainChannels; ++m)
    if (unit.MainChannelAt(m).Configured()) s += ChannelPrefix(m + 1) + "CC;";
  return s;
}

// Names main channels only; StopStringFor also covers the auxiliary channels that a trigger string
// started.
std::string StopString(UnitClass& unit) {
  std::string s;
  if (TrimString(unit.Name()).empty()) return s;
  for (int m = 0; m < UnitClass::kMainChannels; ++m)
    if (unit.MainChannelAt(m).Configured()) s += ChannelPrefix(m + 1) + "CS;";
  return s;
}

// "CH9;CC;CH1;CC;" becomes "CH9;CS;CH1;CS;". Both codes are three characters long, so the search
// can go on right behind each replacement.
std::string StopStringFor(const std::string& trigger) {
  std::string s = trigger;
  for (size_t at = s.find("CC;"); at != std::string::npos; at = s.find("CC;", at + 3)) s.replace(at, 3, "CS;");
  return s;
}

bool operator==(const ChannelLiveState& a, const ChannelLiveState& b) {
  return a.status == b.status && a.newReading == b.newReading && a.newImpedanceReading == b.newImpedanceReading &&
         a.overRange == b.overRange && a.safetyLimit == b.safetyLimit;
}

// Works on a copy, so the caller can compare the state before and after. Status 1 counts as active
// but is otherwise left alone; only status 2 goes on to the plotting decisions.
ChannelRefresh RefreshChannel(const ChannelLiveState& state, bool temperatureControl) {
  ChannelRefresh r;
  r.after = state;
  r.active = state.status == 1 || state.status == 2;
  if (state.status != 2) return r;
  ChannelLiveState& s = r.after;
  // A new reading ends an earlier over-range before the test below, so with no safety limit set
  // that reading is plotted. With safetyLimit at 1 the over-range still clears, but the reading is
  // dropped and neither graph gets a point.
  if (s.newReading) s.overRange = false;
  if (s.overRange || s.safetyLimit > 0) {
    s.newReading = false;
  } else {
    r.plotDc = s.newReading;
    r.plotFra = s.newImpedanceReading;
  }
  // Set even when the readings were held back above.
  r.takesChamberTemperature = temperatureControl;
  return r;
}

// A null status leaves the status text as it is, whereas "" is a text to show. Only a failed load
// asks for no tidy-up. An empty message means the exit brings no wording of its own.
StartExitReport ReportOf(StartExit exit) {
  using platform::MsgIcon;
  switch (exit) {
    case StartExit::Load:
      return {.trace = "",
              .message = "Experiment failed to load successfully. The file format/version could be incorrect.",
              .icon = MsgIcon::Critical,
              .status = nullptr,
              .resetProgress = false,
              .tidyUp = false};
    case StartExit::Schedules:
      return {.trace = "",
              .message = "One or more of the schedules used by this experiment failed to load successfully",
              .icon = MsgIcon::Critical,
              .status = "",
              .resetProgress = false,
              .tidyUp = true};
    case StartExit::Validation:
      return {.trace = "Experiment validation failed",
              .message = "",
              .icon = MsgIcon::Critical,
              .status = "",
              .resetProgress = false,
              .tidyUp = true};
    case StartExit::Schedule:
      // The message names the channel and unit (InvalidScheduleMessage);
      // the status text stays " Validating schedules...".
      return {.trace = "", .message = "", .icon = MsgIcon::Exclamation, .status = nullptr, .resetProgress = false,
              .tidyUp = true};
    case StartExit::Analysers:
      return {.trace = "InitialiseFRAs failed",
              .message = "The FRAs could not be initialised successfully",
              .icon = MsgIcon::Critical,
              .status = "FRA initialisation failed",
              .resetProgress = true,
              .tidyUp = true};
    case StartExit::EngineMap:
      return {.trace = "Program ActiveX map failed",
              .message = "An error occurred whilst building the experiment map",
              .icon = MsgIcon::Critical,
              .status = "ActiveX failure",
              .resetProgress = true,
              .tidyUp = true};
    case StartExit::Transmission:
      return {.trace = "TransmitSchedule failed",
              .message = "An error occurred whilst trying to transmit the schedule(s) to the instrument(s).\r\n"
                         "The Experiment has not been started.",
              .icon = MsgIcon::Critical,
              .status = "Schedule transmission failed",
              .resetProgress = true,
              .tidyUp = true};
    case StartExit::EngineStart:
      return {.trace = "StartDataTransfer Anti-Lock timed out",
              .message = "Experiment could not be started. The ActiveX failed to start.",
              .icon = MsgIcon::Critical,
              .status = "",
              .resetProgress = false,
              .tidyUp = true};
    case StartExit::Trigger:
      return {.trace = "TriggerChannels failed",
              .message = "An error occurred whilst trying to trigger the channels",
              .icon = MsgIcon::Critical,
              .status = "Channel start failed",
              .resetProgress = true,
              .tidyUp = true};
    case StartExit::Stopped:
      // The user stopped the run: nothing failed, and no box says so.
      return {.trace = "Experiment start ended: the experiment was stopped",
              .message = "",
              .icon = MsgIcon::Critical,
              .status = "",
              .resetProgress = true,
              .tidyUp = true};
  }
  // Reached only by a value outside the listed exits; without a default case, compilers can warn
  // when a new exit is not handled.
  return {};
}

// The channel index counts from 0, so c = 0 reads as channel 1.
std::string InvalidScheduleMessage(int c, const std::string& unitName, int16_t gpibAddress) {
  return "The schedule assigned to channel " + std::to_string(c + 1) + " on " + TrimString(unitName) +
         " on address " + std::to_string(gpibAddress) + " is not valid.";
}

// A name to file under wins over the run's own file name. Otherwise "cell.tmp" leads to
// "cell.exp", and other names come back unchanged, untrimmed. The comparison is case-sensitive, so
// "cell.TMP" is not converted.
std::string ParentExperimentFile(const std::string& sFilename, const std::string& filedUnder) {
  if (!TrimString(filedUnder).empty()) return filedUnder;
  const std::string t = TrimString(sFilename);
  if (t.size() >= 4 && t.compare(t.size() - 4, 4, ".tmp") == 0) return TrimOffOwnExt(t, ".tmp") + ".exp";
  return sFilename;
}

}  // namespace run
