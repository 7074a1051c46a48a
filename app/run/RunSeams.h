#pragma once
// What a run asks of parts that come later: the stand-alone analysers of
// GPIB mode (their initialisation at start and the run's two sequencer
// timers). The members here are what happens while none is installed
// (app::InstallService): the analysers count as ready and the timers stay
// still.
#include "shared/AppServices.h"

class frmExpRunning;

namespace run {

class RunFraService {
 public:
  virtual ~RunFraService() = default;
  // Prepares the stand-alone analysers the run uses; false when they
  // could not be made ready (its messages shown).
  virtual bool InitialiseFRAs(frmExpRunning& /*run*/) { return true; }
  // The run's impedance sequencer timers (tmrFra, tmrFraMeas) stop: the
  // run stops, ends or goes.
  virtual void StopFraTimers(frmExpRunning& /*run*/) {}
};

}  // namespace run
