#pragma once
// The seam between run control and the parts that serve a run: the
// analyser sequencer of GPIB mode and a temperature sweep. They see a
// running experiment and its live graphs only as an ExperimentRun, which
// the run control's run (frmExpRunning) implements; the run reaches the
// analyser part through RunFraService, which that part installs. Neither
// side includes the other: this header is all they share.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "shared/AppServices.h"
#include "shared/RunningExperiments.h"

class ExperimentClass;

namespace run {

class ExperimentRun : public RunningExperiment {
 public:
  // The experiment being run, with its own copies of the hardware records.
  virtual ExperimentClass& ExperimentBeingRun() = 0;
  virtual const ExperimentClass& ExperimentBeingRun() const = 0;
  // The run's slot: its experiment id in the engine.
  virtual int16_t MySlotNumber() const = 0;
  virtual bool ExperimentFinished() const = 0;
  virtual bool ExperimentStopping() const = 0;
  // The impedance file the run records into, as a full path: the place
  // settled when its start settled its files.
  virtual std::string FraFile() const = 0;
  // The start's last check before the run's files are made (its channels
  // free, no file of the run refused), made once, right before the first
  // of them with no wait in between: false when the start is refused, the
  // user told why.
  virtual bool ReadyToMakeFiles() { return true; }

  // ---- Live graphs ----------------------------------------------------
  // Every open live graph of the run plots the impedance point just
  // measured.
  virtual void PlotPointInRealTimeFRA() = 0;
  // The run's live graphs as a sweep point leaves them: kept and titled
  // when `keep`, else closed when the run ends; given the caption either
  // way.
  virtual void PrepareSweepGraphs(bool keep, const std::string& title, const std::string& caption) = 0;

  // ---- Chamber values pushed by a temperature sweep (kelvin, percent) --
  float TempNow = 0;
  float TempTarget = 0;
  float HumNow = 0;
  float HumTarget = 0;

  // "RV1;" sent to an auxiliary voltage input (unit 0-11, input 0-15).
  std::array<std::array<bool, 16>, 12> RangeCommandSent{};

  // What the analyser part keeps for this run alone (the sequencer of GPIB
  // mode with its timers). It belongs to the run and goes with it, so it
  // never outlives the run it measures for, however the program ends.
  class Helper {
   public:
    virtual ~Helper() = default;
  };
  std::unique_ptr<Helper> FraHelper;
};

// The run in a slot of the run owner as the serving parts reach it; nullptr
// when the slot is free.
inline ExperimentRun* RunInSlot(const RunControl& runs, int slot) { return dynamic_cast<ExperimentRun*>(runs.Run(slot)); }

// What a run asks of the stand-alone analysers of GPIB mode: their
// initialisation at start, the run's two sequencer timers and the
// impedance file the program writes. The analyser part installs it; the
// members here are what a part that offers nothing more does: the
// analysers count as ready, the timers stay still.
class RunFraService {
 public:
  virtual ~RunFraService() = default;
  // Prepares the stand-alone analysers the run uses; false when they
  // could not be made ready (its messages shown).
  virtual bool InitialiseFRAs(ExperimentRun& /*run*/) { return true; }
  // The run's impedance sequencer timers (tmrFra, tmrFraMeas) stop: the
  // run stops, ends or goes.
  virtual void StopFraTimers(ExperimentRun& /*run*/) {}
  // Ends the impedance file the program writes for the run in GPIB mode
  // (its end marker, then closed); nothing when it has none open.
  virtual void EndFraFile(ExperimentRun& /*run*/) {}
  // The same at the program's end: at once, with no wait after it.
  virtual void EndFraFileAtProgramEnd(ExperimentRun& /*run*/) {}
};

}  // namespace run
