/*
 * Acts on the engine's events once the channel model has dealt with them: it refreshes and tidies
 * up runs, warns in the status grid, shows message boxes and stops experiments. One Tier class
 * serves two subscriptions, runs_ and grid_, and its tier_ decides which part of an event it
 * handles, so that work is not done twice. Unit events pass from StatusChange to UnitStatus and on
 * to RunStatus, data file events go to their own methods, and analysers have a short path. Work
 * that must wait until an event has returned goes through post_.
 */
#include "HostEventHandlers.h"

#include <chrono>
#include <functional>
#include <string>

#include "hardware/System.h"
#include "link/HexCode.h"
#include "link/LinkEngine.h"
#include "link/ReadingKey.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/FrameServices.h"
#include "shared/Format.h"
#include "shared/DbgTrace.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "shared/InstrumentCommand.h"
#include "shared/RunningExperiments.h"
#include "shared/StatusGridService.h"

namespace {

const std::string kTrace = "ActiveX_RaiseStatusChange : ";
const char* const kBlankLine = "\r\n\r\n";

// Reasons 0 to 6 and 10 to 13 cause a refresh; 7 to 9, negative values and those above 13 do not.
// The channel model's outcome must ask for the refresh as well.
bool RefreshingReason(int16_t reason) { return (reason >= 0 && reason <= 6) || (reason >= 10 && reason <= 13); }

void EngineErrorBox(platform::Ui& ui, const std::string& first, const std::string& second) {
  ui.MsgBox(first + kBlankLine + second, platform::MsgButtons::OK, platform::MsgIcon::Critical);
}

// The user's word to drop the readings a data file waits to write. The
// engine tells what was lost in an event of its own; a file written
// meanwhile has nothing left to drop.
void DropWaitingReadings(const LinkEngineSlot& engine, const std::string& file) {
  // This runs from a posted call, after the event has returned, so the dispatcher's guard around
  // subscribers no longer covers it. A refusal by the engine is therefore caught and traced here.
  try {
    engine.Engine().DropWaitingDataFile(file);
  } catch (const platform::AppError& e) {
    DbgBox(kTrace + "DropWaitingDataFile failed : " + file + " : " + e.what());
  }
}

}  // namespace

void RefreshAllExperiments(RunControl& runs) {
  for (int slot = 0; slot < kExperimentSlots; ++slot)
    runs.Call(slot, [](RunningExperiment& run) { run.RefreshExperiment(); });
}

bool StepLookBackDue(int16_t commsMode, int16_t stepNumber, int32_t scheduleRepeat, int32_t stepRepeat) {
  // Step 1 with both repeats at 1 adds up to 3, so nothing has ended yet; step 2 with the same
  // repeats gives 4, and the step before it is looked at. The sum is made in 64 bits, so large
  // repeat counts can't overflow it.
  return commsMode == 0 && static_cast<int64_t>(stepNumber) + scheduleRepeat + stepRepeat > 3;
}

std::string HostEventHandlers::LinkPlace(int16_t instrumentID, int16_t channelNumber) const {
  // Unit 3 with the unique id "A7" and channel index 0 gives " : Unit A7, channel 1"; with a blank
  // id and channel -1 it gives " : Unit 3". The range tests come before the list is touched, so an
  // event with an odd id still gets a text.
  std::string unit = std::to_string(instrumentID);
  if (instrumentID >= 0 && instrumentID < SystemClass::kUnitSlots) {
    const std::string id = TrimString(link_.system().UnitAt(instrumentID).UniqueId());
    if (!id.empty()) unit = id;
  }
  std::string place = " : Unit " + unit;
  if (channelNumber >= 0 && channelNumber < UnitClass::kMainChannels)
    place += ", channel " + std::to_string(channelNumber + 1);
  return place;
}

void TidyUpSlot(RunControl& runs, int16_t experimentID, const char* what, bool act) {
  if (experimentID == -1) {
    DbgBox(std::string(what) + " ID is -1 : Invalid!!");
    return;
  }
  DbgBox("Searching for running experiment with ID = " + std::to_string(experimentID));
  // The range is tested before SlotInUse is asked, so an id outside the slots never reaches the
  // run control. With act false the call ends here: the search is traced, but the run goes on
  // untouched.
  if (experimentID < 0 || experimentID >= kExperimentSlots || !runs.SlotInUse(experimentID) || !act) return;
  DbgBox("Calling Experiment's TidyUp routine to draw graphs etc");
  runs.Call(experimentID, [](RunningExperiment& run) { run.TidyUp(); });
}

// The two sinks take their places in the event order here: runs_ acts before the new-reading marks
// are cleared, grid_ after. Both come later than the channel model, whose results they read
// through model_.
HostEventHandlers::HostEventHandlers(EngineEventDispatcher& events, const ChannelModelEvents& model,
                                     const LinkContext& link, Poster post, std::function<void(bool)> heartbeat)
    : model_(model),
      link_(link),
      post_(std::move(post)),
      heartbeat_(std::move(heartbeat)),
      runsConnection_(events.Subscribe(EventTier::Runs, runs_)),
      gridConnection_(events.Subscribe(EventTier::StatusGrid, grid_)) {}

void HostEventHandlers::Heartbeat(bool on) {
  if (heartbeat_) heartbeat_(on);
}

// Without a loaded grid the text is dropped, so a message that must not get lost needs a trace
// line or a box besides this call. Show and RefreshGrid do nothing either in that case.
void HostEventHandlers::Warn(const std::string& text) {
  app::StatusGridService& grid = link_.statusGrid();
  if (grid.Loaded()) grid.ShowWarning(text);
}

void HostEventHandlers::Show(const std::string& text) {
  app::StatusGridService& grid = link_.statusGrid();
  if (grid.Loaded()) grid.ShowMessage(text);
}

void HostEventHandlers::RefreshGrid() {
  app::StatusGridService& grid = link_.statusGrid();
  if (grid.Loaded()) grid.RefreshGrid();
}

// ---- Runs tier ----------------------------------------------------------------

void HostEventHandlers::Tier::NewReadings(const gctl::Variant& readings) {
  if (tier_ == EventTier::Runs) {
    // The links are looked at before the runs are refreshed, so a restored link is reported ahead
    // of whatever the runs do with the readings. The grid's turn comes in its own tier, after the
    // marks are cleared.
    owner_.ReadingsArrived(readings);
    RefreshAllExperiments(owner_.link_.runs);
  } else {
    owner_.RefreshGrid();
  }
}

// ---- The units' links ---------------------------------------------------------

void HostEventHandlers::LinkLost(int16_t instrumentID) {
  // Only remembers the loss; the warning is given by the caller. The flag lets LinkBack tell a
  // link that has returned from one that was never gone.
  if (instrumentID >= 0 && instrumentID < static_cast<int16_t>(linkLost_.size())) linkLost_[instrumentID] = true;
}

void HostEventHandlers::LinkBack(int16_t instrumentID) {
  // Readings call this for each unit column they hold, so the flag is what keeps the message to
  // one for each outage: the first call clears it and the following ones return here.
  if (instrumentID < 0 || instrumentID >= static_cast<int16_t>(linkLost_.size()) || !linkLost_[instrumentID]) return;
  linkLost_[instrumentID] = false;
  Show("Instrument communications restored" + LinkPlace(instrumentID, -1));
}

void HostEventHandlers::ReadingsArrived(const gctl::Variant& readings) {
  if (!readings.IsArray() || readings.Dims() != 2) return;
  const auto& b = readings.Bounds();
  // Only the key row is read, since a unit's key is enough to show that it answers. Columns
  // without a usable key are skipped in silence, as the channel model has already warned about
  // them.
  for (uint32_t i = 0; i < b[1].count; ++i) {
    const gctl::Variant* k = readings.At({b[0].lower, b[1].lower + static_cast<int32_t>(i)});
    const std::optional<int32_t> key = k ? k->ToI4() : std::nullopt;
    // A unit's readings are its link at work again.
    if (key && GetUnitType(*key) == gctl::INSTRUMENT_TYPE_7350) LinkBack(static_cast<int16_t>(GetUnit(*key)));
  }
}

void HostEventHandlers::Tier::SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber, int16_t reasonCode) {
  // The channel model stored this earlier in the same event. An empty outcome means that the
  // channel is not in the list, so there is nothing to restart or refresh.
  const auto& outcome = owner_.model_.LastSafetyLimit();
  if (!outcome) return;
  const bool refresh = outcome->refresh && RefreshingReason(reasonCode);
  if (tier_ == EventTier::StatusGrid) {
    if (refresh) owner_.RefreshGrid();
    return;
  }
  // Restart and refresh are separate decisions: a reason that causes no refresh can still restart
  // the channel. The restart comes first, so the runs are refreshed with its result already in the
  // model.
  if (outcome->restart) owner_.RestartChannel(instrumentID, channelNumber);
  if (refresh) RefreshAllExperiments(owner_.link_.runs);
}

void HostEventHandlers::RestartChannel(int16_t instrumentID, int16_t channelNumber) {
  // The channel prefix and the resume go as one string, so no other
  // channel's command can move the unit's channel prefix in between.
  const int n = channelNumber + 1;
  std::string reply;
  std::string error;
  // Channel index 0 is sent as "CH1;CR;". The model is told of the restart only when the command
  // succeeded; otherwise the user is told that the experiment goes on without this channel.
  if (SendInstrumentCommand(link_.commands, "CH" + std::to_string(n) + ";CR;", reply, instrumentID, &error)) {
    link_.system().UnitAt(instrumentID).MainChannelAt(channelNumber).RestartSucceeded();
    return;
  }
  DbgBox("CHx failed");
  EngineErrorBox(link_.ui(), "Unable to restart channel " + std::to_string(n) + " on " + link_.system().UnitAt(instrumentID).FullName(link_.system().CommsMode()),
                 "The experiment will continue without this channel");
}

void HostEventHandlers::Tier::StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat,
                                               int16_t stepNumber, int32_t stepRepeat) {
  if (tier_ == EventTier::Runs) owner_.StepChanged(instrumentID, channelNumber, scheduleRepeat, stepNumber, stepRepeat);
}

int16_t HostEventHandlers::LastStepNumber(int unit, int channel) const {
  // Answers 0 for a unit or channel outside the table, so callers need no range test of their own.
  if (unit < 0 || unit >= SystemClass::kUnitSlots || channel < 0 || channel >= 8) return 0;
  return lastStepNumber_[static_cast<size_t>(unit)][static_cast<size_t>(channel)];
}

void HostEventHandlers::StepChanged(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat,
                                    int16_t stepNumber, int32_t stepRepeat) {
  // A channel outside the list was traced and left alone by the channel model.
  if (instrumentID < 0 || instrumentID >= SystemClass::kUnitSlots || channelNumber < 0 || channelNumber >= 8) return;
  // A reference into the table: until the last line of this method it holds the step that has just
  // ended, and that line replaces it with the new one.
  int16_t& last = lastStepNumber_[static_cast<size_t>(instrumentID)][static_cast<size_t>(channelNumber)];
  SystemClass& sys = link_.system();
  if (StepLookBackDue(sys.CommsMode(), stepNumber, scheduleRepeat, stepRepeat)) {
    // The step that has just ended; when no step carries its number, none
    // is looked at.
    ScheduleClass& schedule = sys.UnitAt(instrumentID).MainChannelAt(channelNumber).Schedule();
    const int16_t ended = FirstStepWithFirmwareNumber(schedule, last);
    if (ended >= 0) {
      const StepClass& step = schedule.StepAt(ended);
      // Only an impedance step with spectral analysis has multisine plots to refresh. The slots in
      // use are all called, and each run gets the unit, channel and step that ended.
      if (step.StepType == StepTypeImpedance && step.SpectralAnalysis) {
        for (int slot = 0; slot < kExperimentSlots; ++slot) {
          if (!link_.runs.SlotInUse(slot)) continue;
          DbgBox("[][][][] Calling RefreshMultisinePlots from StepChange");
          link_.runs.Call(slot, [&](RunningExperiment& run) {
            // Fresh copies for each run, so a run that changes its arguments can't alter what the
            // next run gets, nor the entry in the step table.
            int16_t unit = instrumentID;
            int16_t channel = channelNumber;
            int16_t endedStep = last;
            run.RefreshMultisinePlots(unit, channel, endedStep);
          });
        }
      }
    }
  }
  // Must stay last and outside the condition. Set earlier, the search above would find the new
  // step instead of the ended one; set only when a look back is due, the entry would go stale
  // after the first steps.
  last = stepNumber;
}

namespace {

bool IsDataFileStatus(int32_t commandCode) {
  return commandCode == gctl::STATUS_DATA_FILE_WRITE_FAILED || commandCode == gctl::STATUS_DATA_FILE_WRITE_RESUMED ||
         commandCode == gctl::STATUS_DATA_FILE_FULL || commandCode == gctl::STATUS_DATA_FILE_REMOVED ||
         commandCode == gctl::STATUS_DATA_FILE_REPLACED || commandCode == gctl::STATUS_DATA_FILE_CUT_SHORT;
}

// A file that no longer holds what was written into it: removed, replaced
// by another file, or cut short from outside.
bool IsDataFileLoss(int32_t commandCode) {
  // These three share one treatment because the name no longer leads to all that was recorded,
  // whereas a failed write can still be made good later.
  return commandCode == gctl::STATUS_DATA_FILE_REMOVED || commandCode == gctl::STATUS_DATA_FILE_REPLACED ||
         commandCode == gctl::STATUS_DATA_FILE_CUT_SHORT;
}

// What happened to the file, in the words the messages use.
std::string DataFileLossText(int32_t commandCode) {
  return commandCode == gctl::STATUS_DATA_FILE_REMOVED    ? "deleted"
         : commandCode == gctl::STATUS_DATA_FILE_REPLACED ? "replaced by another file"
                                                          : "cut short";
}

std::string RunDataFileName(const RunControl& runs, int16_t experimentID, int16_t fileKind) {
  // The name falls back to words that fit the same sentences: "The data file " followed by "of
  // experiment 3" still reads well when the run has no file name. For the analyser kind, the name
  // is derived from the run's main file.
  const std::string dat =
      experimentID >= 0 && experimentID < kExperimentSlots ? runs.DataFile(experimentID) : std::string();
  if (dat.empty()) return "of experiment " + std::to_string(experimentID);
  return fileKind == gctl::kDataFileEventFra ? RunFraFile(dat) : dat;
}

}  // namespace

void HostEventHandlers::Tier::StatusChange(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                                           int32_t commandCode) {
  // Tested before the instrument id, because for these codes the channel argument carries the kind
  // of file and not a channel. Only the Runs tier passes them on, so each message appears once.
  if (IsDataFileStatus(commandCode)) {
    if (tier_ == EventTier::Runs) owner_.DataFileStatus(experimentID, channelNumber, commandCode);
    return;
  }
  if (tier_ == EventTier::StatusGrid) {
    // The grid is redrawn only when the channel model really completed a channel of a run; for
    // other status events this tier has nothing to do.
    if (instrumentID <= 99 && commandCode == gctl::STATUS_CHANNEL_COMPLETE && owner_.model_.ChannelCompleted())
      owner_.RefreshGrid();
    return;
  }
  if (instrumentID > 99)
    owner_.AnalyserStatus(experimentID, commandCode);
  else
    owner_.UnitStatus(instrumentID, channelNumber, experimentID, commandCode);
}

void HostEventHandlers::Tier::DataFileWaiting(const std::string& fileName, int32_t commandCode, uint64_t readings) {
  if (tier_ == EventTier::Runs) owner_.WaitingDataFile(fileName, commandCode, readings);
}

void HostEventHandlers::Tier::ReadingsMayBeMisfiled(int16_t instrumentID, int16_t channelNumber,
                                                    int16_t experimentID, int64_t fromMs, int64_t toMs) {
  if (tier_ == EventTier::Runs) owner_.ReadingsMisfiled(instrumentID, channelNumber, experimentID, fromMs, toMs);
}

namespace {

// The engine's wall time (milliseconds since 1970) as the user's local
// date and time.
std::string EngineTimeText(int64_t ms) {
  // The engine counts from 1970 in universal time, and the conversion goes by way of the system
  // clock to the date value that the text helpers take.
  const double d = OleDateFromTimePoint(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
  return ShortDateText(d) + " " + LongTimeText(d);
}

}  // namespace

void HostEventHandlers::ReadingsMisfiled(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                                         int64_t fromMs, int64_t toMs) {
  // Names the file, the time span and the place in one text, used for both the trace and the
  // warning. The link is marked as back before the warning, so the user reads about the restored
  // link first.
  const std::string text = "The data file " + RunDataFileName(link_.runs, experimentID, gctl::kDataFileEventDat) +
                           " may hold readings of another channel of the same unit, and may miss readings of its "
                           "own, from " + EngineTimeText(fromMs) + " to " + EngineTimeText(toMs) +
                           LinkPlace(instrumentID, channelNumber);
  DbgBox(kTrace + "Readings may be misfiled : " + text);
  // The unit's link was made again: readings come from it.
  LinkBack(instrumentID);
  Warn("Data warning : " + text);
}

void HostEventHandlers::AnalyserStatus(int16_t experimentID, int32_t commandCode) {
  if (commandCode == gctl::STATUS_INSTRUMENT_COMMAND_FAILED) {
    DbgBox(kTrace + "Instrument communications error, Unable to transmit FRA command");
    Warn("Instrument communications error : Unable to transmit FRA command");
    TidyUpSlot(link_.runs, experimentID, "InstrumentCommandFailed");
  } else if (commandCode == gctl::STATUS_INSTRUMENT_COMMUNICATIONS_ERROR) {
    DbgBox(kTrace + "Instrument communications error, Unable to read FRA command reponse");
    Warn("Instrument communications error : Unable to read FRA command reponse");
    // A failed read is only searched for in the trace, with act false, and the run goes on. A
    // failed transmit, above, tidies the run up.
    TidyUpSlot(link_.runs, experimentID, "InstrumentCommunicationsError", false);
  } else {
    DbgBox(kTrace + "Error code = " + HexCode(commandCode));
  }
}

namespace {

// Unit events that are only traced, some also shown in the grid's list.
struct UnitNotice {
  int32_t code;
  const char* trace;
  const char* warning;  // nullptr: traced only
};
// Searched before anything else in UnitStatus, and a match ends the handling. To add an event that
// needs no action, add a row here; give it a warning text only if the user should see it.
constexpr UnitNotice kUnitNotices[] = {
    {gctl::STATUS_BUFFER_OVERFLOW, "ActiveX Intermediate Buffer Overflow", nullptr},
    {gctl::STATUS_DATA_OVERRUN, "ActiveX Data Overrun", nullptr},
    {gctl::STATUS_INSTRUMENT_OVERRANGE, "Instrument over-range", nullptr},
    {gctl::STATUS_ERROR_8000_CURRENT, "8000 current", "Data corruption warning : Invalid current found (8000h)"},
    {gctl::STATUS_ERROR_NON_TED_8000, "Non timestamp/exponent/delimiter 8000 within result set",
     "Data corruption warning : Non timestamp/exponent/delimiter 8000 within result set"},
    {gctl::STATUS_ERROR_DELIMITER, "Delimiter in wrong position", "Data corruption warning : Delimiter in wrong position"},
    {gctl::STATUS_GPIB_WRITE_RETRY, "GPIB Write Retry", nullptr},
    // The command watchdogs were restarted before the event was handed on.
    {gctl::STATUS_GPIB_READ_RETRY, "GPIB Read Retry", nullptr},
};

// Engine failures after which no experiment can go on: every run stops.
struct UnitFailure {
  int32_t code;
  const char* name;
  // Chooses the first sentence of the error box: the communications control is named for the map
  // failures, the instrument for the memory failure.
  bool ofTheControl;  // else of the instrument
};
constexpr UnitFailure kUnitFailures[] = {
    {gctl::STATUS_EXPERIMENT_MAP_FAILURE, "Experiment map failure", true},
    {gctl::STATUS_INSTRUMENT_MAP_FAILURE, "Instrument map failure", true},
    {gctl::STATUS_CHANNEL_MAP_FAILURE, "Channel map failure", true},
    {gctl::STATUS_MEMORY_ALLOCATION_FAILURE, "Memory allocation failure", false},
};

}  // namespace

void HostEventHandlers::UnitStatus(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                                   int32_t commandCode) {
  // The tables come first and each match returns, so a code listed in one of them never reaches
  // the switch below. A code in neither table nor in that switch goes on to RunStatus.
  for (const UnitNotice& n : kUnitNotices)
    if (n.code == commandCode) {
      DbgBox(kTrace + n.trace);
      if (n.warning) Warn(n.warning);
      return;
    }
  for (const UnitFailure& f : kUnitFailures)
    if (f.code == commandCode) {
      DbgBox(kTrace + f.name);
      // The box is shown before the runs are stopped, so the stop waits until the box has
      // returned.
      EngineErrorBox(link_.ui(), f.ofTheControl ? "An error occurred with the communications ActiveX control"
                                    : "An error has occurred with the instrument",
                     f.name);
      link_.runs.StopAllExperiments(link_.commands);
      return;
    }
  switch (commandCode) {
    case gctl::STATUS_INSTRUMENT_COMMAND_FAILED:
      DbgBox(kTrace + "Instrument communications error, Unable to transmit command");
      Warn("Instrument communications error : Unable to transmit command" + LinkPlace(instrumentID, channelNumber));
      // Marked as lost after the warning, so the next sign of life from this unit gives one
      // "restored" message. The run is tidied up here, unlike after a failed read.
      LinkLost(instrumentID);
      TidyUpSlot(link_.runs, experimentID, "InstrumentCommandFailed");
      break;
    case gctl::STATUS_INSTRUMENT_COMMUNICATIONS_ERROR:
      DbgBox(kTrace + "Instrument communications error, Unable to read command reponse");
      Warn("Instrument communications error : Unable to read command reponse" + LinkPlace(instrumentID, channelNumber));
      LinkLost(instrumentID);
      // Passing false leaves the run going: the link may come back, and the gap events below then
      // tell what was missed.
      TidyUpSlot(link_.runs, experimentID, "InstrumentCommunicationsError", false);
      break;
    case gctl::STATUS_READINGS_GAP:
      // Readings came too late to be recorded: the link is back, with a gap.
      DbgBox(kTrace + "Readings gap");
      // The link is reported as restored before the warning about the gap, so the two messages
      // stand in the order in which things happened.
      LinkBack(instrumentID);
      Warn("Data gap warning : Readings lost on the link" + LinkPlace(instrumentID, channelNumber));
      break;
    case gctl::STATUS_READINGS_MAY_BE_LOST:
      // The link is back, and whether the unit had taken readings out for
      // the reply that never came cannot be known.
      DbgBox(kTrace + "Readings may be lost");
      LinkBack(instrumentID);
      Warn("Data gap warning : Readings may have been lost on the link" + LinkPlace(instrumentID, channelNumber));
      break;
    default: RunStatus(instrumentID, channelNumber, experimentID, commandCode); break;
  }
}

// The events of a run's course: started, read, stopped, complete.
void HostEventHandlers::RunStatus(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                                  int32_t commandCode) {
  switch (commandCode) {
    case gctl::STATUS_EXPERIMENT_START_FLAG:
      DbgBox(kTrace + "Experiment start flag");
      // The flag and the heartbeat are set together here and cleared together when the instrument
      // read is complete. Live graph updates are stopped at that point too.
      link_.runs.ExperimentStartedFlag = true;
      Heartbeat(true);
      break;
    case gctl::STATUS_INSTRUMENT_READ_COMPLETE:
      // The analysers' job queues were emptied by the channel model.
      DbgBox(kTrace + "Instrument read complete");
      link_.runs.ExperimentStartedFlag = false;
      Heartbeat(false);
      link_.runService().StopGraphUpdates();
      break;
    case gctl::STATUS_EMERGENCY_STOP_INDICATOR:
      DbgBox(kTrace + "Emergency stop indicator");
      // The engine has ended every experiment and deleted every
      // instrument; the runs are tidied up once this event has returned.
      if (!emergencyPending_) {
        // The flag joins repeated indicators: three that arrive before the posted call has run
        // lead to one clean-up. Without a poster the clean-up runs at once, inside the event.
        emergencyPending_ = true;
        if (post_)
          post_([this] { EmergencyStopCleanUp(); });
        else
          EmergencyStopCleanUp();
      }
      break;
    case gctl::STATUS_EXPERIMENT_COMPLETE:
      DbgBox(kTrace + "Experiment complete");
      TidyUpSlot(link_.runs, experimentID, "ExperimentComplete");
      break;
    case gctl::STATUS_CHANNEL_COMPLETE:
      // The channel model traced and marked the channel.
      if (model_.ChannelCompleted() && experimentID >= 0 && experimentID < kExperimentSlots) {
        // Reached only when the model completed a channel and the id is a valid slot. The run is
        // refreshed first, then the channel's trace is ended on those of its three graphs that
        // exist; during a calibration run the graphs are left alone.
        link_.runs.Call(experimentID, [&](RunningExperiment& run) {
          run.RefreshExperiment();
          if (link_.runs.CalibrationRunInProgress) return;
          for (LiveGraph* g : {run.Graph(), run.Graph2(), run.Graph3()})
            if (g) g->TerminateTrace(instrumentID, channelNumber);
        });
      }
      break;
    case gctl::STATUS_ACTIVEX_MAIN_TERMINATED:
      DbgBox("ActiveX Main Thread Terminated.");
      break;
    default:
      DbgBox(kTrace + "Error code = " + HexCode(commandCode));
      break;
  }
}

void HostEventHandlers::DataFileStatus(int16_t experimentID, int16_t fileKind, int32_t commandCode) {
  const std::string file = RunDataFileName(link_.runs, experimentID, fileKind);
  // The losses leave first, then a resumed and a failed write. Since StatusChange lets only six
  // codes through, what remains at the end of this method is the full data file.
  if (IsDataFileLoss(commandCode)) return DataFileNameLost(file, commandCode);
  if (commandCode == gctl::STATUS_DATA_FILE_WRITE_RESUMED) {
    DbgBox(kTrace + "Data file written again : " + file);
    Warn("Data file written again : " + file + " holds every reading, none was lost");
    return;
  }
  if (commandCode == gctl::STATUS_DATA_FILE_WRITE_FAILED) {
    DbgBox(kTrace + "Data file write failed : " + file);
    Warn("Disk error : readings could not be written to " + file + ", they are kept in memory");
    // The box tells the user what to do while there is still time: the run is not stopped by this
    // event, and its readings stay in memory until the disk has room.
    link_.ui().MsgBox("The data file " + file + " could not be written: the disk is full or failing." +
                              kBlankLine +
                              "The readings are kept in memory and written to the file as soon as the disk has room "
                              "again. Please free some space on the disk now: when the memory set aside for them "
                              "runs out, the experiment is stopped.",
                          platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return;
  }
  DbgBox(kTrace + "Data file full : " + file);
  Warn("Disk error : the experiment recording " + file + " is stopped, its readings could not be kept");
  EngineErrorBox(link_.ui(), "The data file " + file +
                     " could not be written, and the memory set aside for its readings has run out.",
                 "The experiment is stopped. The readings from here on were not recorded: the file is left without "
                 "its summary, for the Data File Repair Wizard to complete.");
  // Comes after the box, so the user has been told why before the experiment is stopped. The slot
  // is tested because the name above is also made for ids outside the range.
  if (experimentID >= 0 && experimentID < kExperimentSlots) link_.runs.StopExperiment(experimentID);
}

void HostEventHandlers::DataFileNameLost(const std::string& file, int32_t commandCode) {
  const std::string what = DataFileLossText(commandCode);
  DbgBox(kTrace + "Data file " + what + " while recorded into : " + file);
  // A file cut short is still there under its name and goes on being written, so it gets its own
  // text. For a deleted or replaced file the readings go on into a file that the name no longer
  // reaches.
  if (commandCode == gctl::STATUS_DATA_FILE_CUT_SHORT) {
    Warn("Data file cut short : " + file + ", it no longer holds every reading");
    EngineErrorBox(link_.ui(), "The data file " + file + " has been cut short while the experiment records into it.",
                   "Readings recorded into it were cut away, and those to come are written after a gap: the file no "
                   "longer holds every reading. Stop the experiment, and start it again with a new data file to "
                   "record what is still to come.");
    return;
  }
  const bool removed = commandCode == gctl::STATUS_DATA_FILE_REMOVED;
  Warn("Data file " + what + " : " + file + ", the experiment's readings no longer reach it");
  EngineErrorBox(link_.ui(),
                 "The data file " + file + " has been " + what + " while the experiment records into it.",
                 "The experiment's readings, those recorded so far and those to come, go on into the " +
                     std::string(removed ? "deleted file" : "file that was replaced") +
                     ", which can no longer be opened under that name: they are lost when the experiment ends. "
                     "Stop the experiment, and start it again with a new data file to record what is still to "
                     "come.");
}

void HostEventHandlers::WaitingNameLost(const std::string& file, int32_t commandCode, uint64_t readings) {
  const std::string what = DataFileLossText(commandCode);
  // Makes the start of a sentence whose verb fits the count: "Its summary goes" for 0, "1 reading
  // kept in memory for it and its summary go" for 1, and "5 readings kept" and so on for 5. The
  // box texts below go on with "into" or "on into".
  const std::string kept = readings == 0 ? std::string("Its summary goes")
                                          : std::to_string(readings) + (readings == 1 ? " reading" : " readings") +
                                                " kept in memory for it and its summary go";
  DbgBox(kTrace + "Data file " + what + " while waiting for the disk : " + file);
  const std::string box =
      "The data file " + file + " of an ended run has been " + what + " while it waits for the disk to have room.";
  if (commandCode == gctl::STATUS_DATA_FILE_CUT_SHORT) {
    Warn("Data file cut short : " + file + ", it no longer holds every reading");
    EngineErrorBox(link_.ui(), box,
                   kept + " into it after a gap once the disk has room, but readings written into it were cut "
                          "away: the file no longer holds every reading.");
    return;
  }
  const bool removed = commandCode == gctl::STATUS_DATA_FILE_REMOVED;
  Warn("Data file " + what + " : " + file + ", what is kept for it no longer reaches it");
  EngineErrorBox(link_.ui(), box,
                 kept + " on into the " + std::string(removed ? "deleted file" : "file that was replaced") +
                     " once the disk has room, which can no longer be opened under that name: unless that file "
                     "was moved elsewhere, they are lost.");
}

void HostEventHandlers::WaitingSummary(const std::string& file, int32_t commandCode) {
  // Reached with no readings left in memory, so only the summary is at stake. The waiting code
  // means that it can still be written; any other code that comes here means that it could not be,
  // and the file is left for repair.
  if (commandCode == gctl::STATUS_DATA_FILE_WAITING) {
    DbgBox(kTrace + "Data file summary waiting for the disk : " + file);
    Warn("Disk full : the experiment recording " + file +
         " has ended, every reading is in the file, its summary waits for the disk");
    link_.ui().MsgBox("The experiment recording the data file " + file +
                              " has ended, but the disk is full: every reading is in the file, but its summary "
                              "could not be written yet." +
                              kBlankLine +
                              "The summary is written as soon as the disk has room again, and the file is then "
                              "complete. Please free some space on the disk now: if the program is closed first, "
                              "the file is left without its summary, for the Data File Repair Wizard to complete.",
                          platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return;
  }
  DbgBox(kTrace + "Data file left without its summary : " + file);
  Warn("Disk full : the summary of " + file + " could not be written, every reading is in the file");
  EngineErrorBox(link_.ui(), "The disk is still full: the summary of the data file " + file + " could not be written.",
                 "Every reading is in the file. It is left without its summary, for the Data File Repair Wizard "
                 "to complete.");
}

void HostEventHandlers::WaitingDataFile(const std::string& file, int32_t commandCode, uint64_t readings) {
  if (IsDataFileLoss(commandCode)) return WaitingNameLost(file, commandCode, readings);
  // A resumed write is kept out of this branch although its count may be 0 as well, because it
  // reports success and is handled below. The losses have already left, whatever their count.
  if (readings == 0 && commandCode != gctl::STATUS_DATA_FILE_WRITE_RESUMED) return WaitingSummary(file, commandCode);
  const std::string kept = std::to_string(readings) + (readings == 1 ? " reading" : " readings");
  const std::string are = readings == 1 ? " is" : " are";
  if (commandCode == gctl::STATUS_DATA_FILE_WRITE_RESUMED) {
    DbgBox(kTrace + "Data file written again : " + file);
    Warn("Data file written again : " + file + " holds every reading, none was lost");
    return;
  }
  if (commandCode == gctl::STATUS_DATA_FILE_WAITING) {
    DbgBox(kTrace + "Data file waiting for the disk : " + file + ", " + kept);
    Warn("Disk full : the experiment recording " + file + " has ended, " + kept + are + " kept in memory");
    // The question is asked inside the event, but a No only posts the drop. The posted call takes
    // its own copy of the file name, since the event's string need not outlive the event.
    const platform::MsgResult keep = link_.ui().MsgBox(
        "The experiment recording the data file " + file + " has ended, but the disk is full: " + kept +
            " could not be written to the file yet." + kBlankLine +
            "The readings are kept in memory and written to the file as soon as the disk has room again. Please "
            "free some space on the disk now: if the program is closed first, they are lost." +
            kBlankLine +
            "Do you wish to keep the readings until the disk has room? If you answer No, they are dropped now and "
            "the file is left without its summary, for the Data File Repair Wizard to complete.",
        platform::MsgButtons::YesNo, platform::MsgIcon::Exclamation);
    // Dropped once this event has returned: the engine then tells what was
    // lost, in an event of its own.
    if (keep == platform::MsgResult::No) post_([&engine = link_.engine, file] { DropWaitingReadings(engine, file); });
    return;
  }
  // What arrives here is neither a loss of the file, a resumed write nor a wait: readings were
  // still held and have now been given up. This is also where the user learns of readings dropped
  // at his own word, with their count.
  DbgBox(kTrace + "Data file readings dropped : " + file + ", " + kept);
  Warn("Disk full : " + kept + " kept for " + file + are + " lost");
  EngineErrorBox(link_.ui(), "The disk is still full: " + kept + " kept in memory for the data file " + file +
                     " could not be written and" + are + " lost.",
                 "The file is left without its summary, for the Data File Repair Wizard to complete.");
}

void HostEventHandlers::EmergencyStopCleanUp() {
  // Cleared before the work starts, so an emergency stop that arrives during the clean-up is
  // queued again and not ignored. The runs are tidied up before the engine ids are reset, so that
  // they end while those ids are still in place.
  emergencyPending_ = false;
  link_.runs.TidyUpAll();
  Warn("Emergency stop command found");
  ResetActiveXIDs(link_.commands);
}
