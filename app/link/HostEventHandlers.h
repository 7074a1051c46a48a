#pragma once
// What the engine's events ask of the program beyond the channel model:
// the host form's handlers in plain C++. Subscribed in the Runs tier (after
// the channel model has stored the event) and the StatusGrid tier:
//
//   NewReadings          every running experiment refreshed, in slot
//                        order; then the status grid rewritten
//   SafetyLimitExceeded  reason 9 restarts the channel with the one
//                        command string "CHn;CR;"; the reasons that mark
//                        the channel refresh the runs and the grid
//   StepNumberChange     in Ethernet mode, when the step that has just
//                        ended on the channel (LastStepNumber) is a
//                        multisine impedance step, every run redraws its
//                        multisine plots; then the channel's
//                        LastStepNumber becomes the new step
//   StatusChange         warnings on the grid naming the unit and channel
//                        (a unit whose link is lost is named again, in a
//                        line of its own, when its readings come back),
//                        the end of a run (command failed, experiment
//                        complete), every run stopped
//                        on a map or memory failure, the engine activity
//                        picture, a completed channel's live traces
//                        ended; the emergency stop ends every run once
//                        the event has returned; a data file the disk
//                        refuses, takes again or overflows is shown on
//                        the grid and in a message box naming the file,
//                        and an overflow stops the run; a data file
//                        removed or replaced under its run is named on
//                        the grid, in the log and in a message box
//   ReadingsMayBeMisfiled  a warning on the grid and a line in the log:
//                        the channel's data file may hold readings of
//                        another channel of the same unit, and may miss
//                        readings of its own, from when to when
//   DataFileWaiting      a run that ended while the disk was full: the
//                        grid and a message box name the file and the
//                        readings kept for it, and the box lets the user
//                        drop them now (that file only, once the event
//                        has returned); when they are dropped, a box
//                        counts them lost; their writing is shown on the
//                        grid. A file with every reading in it whose
//                        summary waits is named in a box that says so,
//                        and so is one let go without its summary
//
// The heartbeat switch and the poster are the Qt host's: the heartbeat
// turns the activity picture's timer on and off, the poster runs a task
// on the host loop after the current event has returned.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/ChannelModelEvents.h"
#include "link/EngineEvents.h"
#include "link/LinkContext.h"

class RunControl;

class HostEventHandlers {
 public:
  using Poster = std::function<void(std::function<void()>)>;
  // Acts on the context's hardware list, runs, status grid and engine.
  HostEventHandlers(EngineEventDispatcher& events, const ChannelModelEvents& model, const LinkContext& link,
                    Poster post, std::function<void(bool)> heartbeat = {});
  HostEventHandlers(const HostEventHandlers&) = delete;
  HostEventHandlers& operator=(const HostEventHandlers&) = delete;

  // The emergency stop's clean-up: every run tidied up, the warning shown
  // once, every instrument marked not created in the engine. Runs once
  // per emergency stop, however many units report it.
  void EmergencyStopCleanUp();

  // The unit's step number of the latest step change of a unit channel
  // (unit 0-11, channel 0-7) that has been handled; 0 until the first.
  // Kept for the program's whole run: a new run does not clear it.
  int16_t LastStepNumber(int unit, int channel) const;

 private:
  // The handlers' subscription in one tier: the runs' part of an event in
  // the Runs tier, the grid's in the StatusGrid tier.
  class Tier : public gctl::IGalvoraCtrlEvents {
   public:
    Tier(HostEventHandlers& owner, EventTier tier) : owner_(owner), tier_(tier) {}
    void NewReadings(const gctl::Variant& readings) override;
    void SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber, int16_t reasonCode) override;
    void StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat, int16_t stepNumber,
                          int32_t stepRepeat) override;
    void StatusChange(int16_t instrumentID, int16_t channelNumber, int16_t experimentID,
                      int32_t commandCode) override;
    void DataFileWaiting(const std::string& fileName, int32_t commandCode, uint64_t readings) override;
    void ReadingsMayBeMisfiled(int16_t instrumentID, int16_t channelNumber, int16_t experimentID, int64_t fromMs,
                               int64_t toMs) override;

   private:
    HostEventHandlers& owner_;
    EventTier tier_;
  };

  void UnitStatus(int16_t instrumentID, int16_t channelNumber, int16_t experimentID, int32_t commandCode);
  // The events of a run's course (started, read, stopped, complete), after UnitStatus.
  void RunStatus(int16_t instrumentID, int16_t channelNumber, int16_t experimentID, int32_t commandCode);
  void AnalyserStatus(int16_t experimentID, int32_t commandCode);
  // fileKind: gctl::kDataFileEventDat or kDataFileEventFra.
  void DataFileStatus(int16_t experimentID, int16_t fileKind, int32_t commandCode);
  // The name of a run's data file no longer leads to the file the engine
  // writes (it was removed, or another file was put in its place), or the
  // file was cut short from outside: told once.
  void DataFileNameLost(const std::string& file, int32_t commandCode);
  // A data file whose run ended while the disk was full: it waits with
  // `readings` kept, they are written, or they were dropped.
  void WaitingDataFile(const std::string& fileName, int32_t commandCode, uint64_t readings);
  // A data file whose run ended with every reading in it and its summary
  // refused by the full disk: it waits for the disk, or was let go without
  // its summary. Nothing but the summary is kept, so the user is told, not
  // asked to drop it.
  void WaitingSummary(const std::string& fileName, int32_t commandCode);
  // A waiting file's name removed or replaced, or the file cut short, from
  // outside: told once.
  void WaitingNameLost(const std::string& file, int32_t commandCode, uint64_t readings);
  // A unit's replies were found out of step after some were taken: the
  // channel's data file may hold readings of another channel of the same
  // unit, and may miss readings of its own, from `fromMs` to `toMs` (wall
  // clock, milliseconds since 1970). Said on the grid and in the log.
  void ReadingsMisfiled(int16_t instrumentID, int16_t channelNumber, int16_t experimentID, int64_t fromMs,
                        int64_t toMs);
  void RestartChannel(int16_t instrumentID, int16_t channelNumber);
  void StepChanged(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat, int16_t stepNumber,
                   int32_t stepRepeat);
  void Heartbeat(bool on);
  // The message list names the unit whose link is lost, and says when it
  // is back: readings from it, or a gap it reports, show it working again.
  void LinkLost(int16_t instrumentID);
  void LinkBack(int16_t instrumentID);
  void ReadingsArrived(const gctl::Variant& readings);
  // The grid's part of an event, when the grid is loaded.
  void Warn(const std::string& text);
  void Show(const std::string& text);
  void RefreshGrid();
  // " : Unit <id>" and ", channel <n>" where the list names them.
  std::string LinkPlace(int16_t instrumentID, int16_t channelNumber) const;

  const ChannelModelEvents& model_;
  LinkContext link_;
  Poster post_;
  std::function<void(bool)> heartbeat_;
  bool emergencyPending_ = false;
  std::array<std::array<int16_t, 8>, 12> lastStepNumber_{};
  // Units (by instrument id 0-99) whose link is lost and not yet back.
  std::array<bool, 100> linkLost_{};
  Tier runs_{*this, EventTier::Runs};
  Tier grid_{*this, EventTier::StatusGrid};
  platform::Connection runsConnection_;
  platform::Connection gridConnection_;
};

// Refreshes every occupied run, in slot order.
void RefreshAllExperiments(RunControl& runs);
// A step change looks back at the step that has just ended only in
// Ethernet mode (0), and not at a run's first step change (step 1 in the
// first pass of the schedule and of its loop, which sum to 3).
bool StepLookBackDue(int16_t commsMode, int16_t stepNumber, int32_t scheduleRepeat, int32_t stepRepeat);
// Ends the run in the slot `experimentID` through its TidyUp, with the
// traces that name the reason `what` ("ExperimentComplete"); `act` false
// only searches for it.
void TidyUpSlot(RunControl& runs, int16_t experimentID, const char* what, bool act = true);
