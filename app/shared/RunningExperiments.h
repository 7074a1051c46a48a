#pragma once
// The running experiments: one owner (RunControl, the program session has
// one) holds the runs in 16 slots; slot n is the run with engine
// experiment id n. It answers what the rest of the program asks of them
// (slot in use, the run in a slot, the file a run records into, how many
// runs count as running), stops them all, and forgets which instruments
// exist in the engine.
//
// A run removed while one of its operations is on the stack (it ends
// inside its own event, or its StopExperiment ends it at once) leaves its
// slot at once but is destroyed only when the outermost operation the
// owner is running returns: never under itself. A run's own entry points
// (engine events, its timers) therefore reach it through Call.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/Signal.h"
#include "shared/InstrumentCommand.h"

inline constexpr int kExperimentSlots = 16;

// A live graph window of a run, as the engine's events reach it.
class LiveGraph {
 public:
  virtual ~LiveGraph() = default;
  // The enabled traces of that unit channel take no further points.
  virtual void TerminateTrace(int16_t unit, int16_t channel) = 0;
};

// One running experiment (the run control's run form implements it). The
// members with bodies are what a run does that offers nothing more.
class RunningExperiment {
 public:
  virtual ~RunningExperiment() = default;
  // Carries the run's channels' new DC points and impedance points to its
  // live graphs and recounts NumActiveChannels.
  virtual void RefreshExperiment() {}
  // A multisine impedance step (the unit's step number iStep) has just
  // ended on that unit channel: the run's live impedance traces of the
  // channel redraw, when the run shows it. The arguments are the caller's
  // own values, passed on by reference to the graph windows.
  virtual void RefreshMultisinePlots(int16_t& iUnit, int16_t& iChan, int16_t& iStep) {}
  // Ends the run: bookings released, engine experiment deleted (no error
  // when the engine has dropped it already), files closed, live graphs
  // made historic, and the run leaves its slot.
  virtual void TidyUp() {}
  // Channels of the run still initialising or running.
  virtual int16_t NumActiveChannels() const { return 0; }
  // The run's live graphs: the first and second DC graphs and the
  // impedance graph (nullptr where the run has none).
  virtual LiveGraph* Graph() { return nullptr; }
  virtual LiveGraph* Graph2() { return nullptr; }
  virtual LiveGraph* Graph3() { return nullptr; }
  // Sends the stop command to the run's channels; the run ends when the
  // engine reports the experiment complete (or at once when a unit could
  // not be reached). A run still starting whose channels have not been
  // started yet sends nothing: its start ends at its next check, as a
  // start that fails there ends.
  virtual void StopExperiment() = 0;
  // Full path of the experiment file being run.
  virtual std::string ExperimentFile() const = 0;
  // Full path of the run's DC data file.
  virtual std::string DataFile() const = 0;
  // What the DC data file is (device and inode), read when the engine had
  // created it for the run; unknown before, or when it never was. What is
  // done to the run's file later (its completion at the program's end) is
  // done only to this file, whatever has taken its name since.
  virtual platform::FileIdentity DataFileIdentity() const { return {}; }
  // The program ends under the run: the impedance data file the program
  // writes for it (GPIB mode) gets its end marker and is closed at once,
  // as the run's end leaves it, so that no file of the run stays without
  // its end. Nothing when the run has none open.
  virtual void EndImpedanceFileAtProgramEnd() {}
};

class RunControl {
 public:
  RunControl();
  ~RunControl();
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  // ---- Slots -----------------------------------------------------------
  // A slot outside 0-15 throws platform::AppError 9.
  //
  // A run that is starting holds its slot's number from the start (no
  // other start takes it, so its engine experiment id and bookings stay
  // its own) but is no run of the program until its checks have passed
  // (Admit): until then SlotInUse, Run, Call, Occupied, the data files and
  // the Stop Experiment items pass it by, so a start that is refused is
  // never counted nor reached by an engine event, not even while its
  // message is open. Stop All alone reaches it (StopAllExperiments).
  bool SlotInUse(int slot) const { return Run(slot) != nullptr; }
  // The run in the slot, or nullptr when the slot is free or its run is
  // still starting.
  RunningExperiment* Run(int slot) const;
  // The run holding the slot, starting or admitted; nullptr when free.
  RunningExperiment* Holder(int slot) const;
  // The first slot no run holds, or -1 when all 16 are held.
  int FirstFreeSlot() const;
  // Puts a run into a free slot and owns it from now on; a slot held
  // throws platform::AppError and the run is not taken.
  RunningExperiment& Install(int slot, std::unique_ptr<RunningExperiment> run);
  // The same for a run that is starting: it holds the slot, and counts
  // once Admit is called.
  RunningExperiment& Reserve(int slot, std::unique_ptr<RunningExperiment> run);
  // The slot's starting run has passed its checks: from now on it is a run
  // of the program (nothing when the slot is free or admitted already).
  void Admit(int slot);
  // Empties the slot (nothing when it is free already), starting run or
  // not. The run is destroyed now, or, while an operation of the owner is
  // on the stack, when the outermost one returns.
  void Remove(int slot);
  // Every slot emptied as by Remove, and the count of runs set to 0.
  void RemoveAll();

  // ---- Calling a run ---------------------------------------------------
  // Calls fn with the slot's run, under the owner's guard (a run removed
  // during fn is destroyed after fn returns). False when the slot is free:
  // fn is not called. An exception from fn passes on, after the guard.
  bool Call(int slot, const std::function<void(RunningExperiment&)>& fn);
  // Runs fn under the owner's guard (the creator's call of a starting run,
  // which Call does not reach).
  void Guarded(const std::function<void()>& fn);
  // The run's StopExperiment under the guard; false when the slot is free.
  bool StopExperiment(int slot);
  // Every run tidied up in slot order, as after the engine's end of it:
  // the engine has dropped every experiment at once (an emergency stop,
  // data collection shut down), so none will hear of its end.
  void TidyUpAll();
  // Stops every held slot in slot order, runs still starting included
  // (with the trace line "Calling StopExperiment for experiment slot " n):
  // no start under way goes on to start its channels. Then, only when no
  // run is left counted as running, releases every booking of the hardware
  // list installed on `commands`. Before any run is stopped, StoppingAll is
  // announced: whatever starts runs by itself halts and starts none after.
  void StopAllExperiments(CommandHost& commands);
  // Announced by StopAllExperiments before it stops the runs. A temperature
  // sweep halts on it and a calibration script stops.
  platform::Signal<>& StoppingAll() { return stoppingAll_; }

  // ---- Questions -------------------------------------------------------
  // Full path of the DC data file the slot's run records into; empty for a
  // free slot.
  std::string DataFile(int slot) const;
  // The DC data files of every occupied slot, in slot order (empty names
  // left out).
  std::vector<std::string> DataFiles() const;
  // Occupied slots.
  int Occupied() const;

  // ---- Run flags -------------------------------------------------------
  // The engine reported an experiment's start (and not yet the end of every
  // read); a calibration script is running an experiment; the analyser
  // sequencer or the analysers' initialisation is at work.
  bool ExperimentStartedFlag = false;
  bool CalibrationRunInProgress = false;
  bool FraMeasurementBusy = false;
  // A start from the start dialog or the project window is under way: the
  // periodic backup and disk checks and the analyser timers stand aside.
  bool ExperimentStartInProgress = false;
  // The program is ending: the engine's transfers are aborted, so no run
  // ends on its own any more and nothing may wait for one (a calibration
  // script waiting for its test stops).
  bool ProgramEnding = false;

  // ---- Runs counting ---------------------------------------------------
  // Runs in progress: raised when a run starts, lowered by its tidy-up;
  // never below 0 (a run tidied up twice does not hide another's run).
  int16_t RunningCount() const { return running_; }
  void RunStarted() { ++running_; }
  void RunEnded() {
    if (running_ > 0) --running_;
  }

 private:
  class Guard;
  std::array<std::unique_ptr<RunningExperiment>, kExperimentSlots> slots_;
  // The slot's run is still starting (held, not yet admitted).
  std::array<bool, kExperimentSlots> starting_{};
  // Runs removed while an operation was on the stack, destroyed when the
  // outermost one returns.
  std::vector<std::unique_ptr<RunningExperiment>> removed_;
  int depth_ = 0;
  int16_t running_ = 0;
  platform::Signal<> stoppingAll_;
};

// Every unit and analyser of the hardware list installed on `commands` is
// marked not created in the engine, so the next command to it creates it
// again. The engine is not called.
void ResetActiveXIDs(CommandHost& commands);

// The caption of the Control menu's "Stop Experiment" item of a slot of `runs`:
// "1) - Not Running - " for a free slot, "1) " and the experiment file
// relative to the project folder for a running one.
std::string RunningExpCaption(const RunControl& runs, int slot);
