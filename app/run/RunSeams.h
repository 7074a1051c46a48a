#pragma once
// What a run asks of parts around it that may not be there: the
// stand-alone analysers of GPIB mode (their initialisation at start, the
// run's two sequencer timers and the impedance file the program writes)
// and the windows of its live graphs. The members here are what happens
// while none is installed (app::InstallService): the analysers count as
// ready, the timers stay still, and a live graph is a graph without a
// window that the run keeps.
#include <memory>

#include "shared/AppServices.h"

class frmExpRunning;
namespace graph {
class GraphDisplay;
}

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
  // Ends the impedance file the program writes for the run in GPIB mode
  // (its end marker, then closed); nothing when it has none open.
  virtual void EndFraFile(frmExpRunning& /*run*/) {}
};

class LiveGraphWindows {
 public:
  virtual ~LiveGraphWindows() = default;
  // A new graph window for one of a run's live graphs, not shown yet. The
  // windows own it and the run keeps its handle; without windows the
  // graph is made in `keep`, which the run holds for its life.
  virtual std::weak_ptr<graph::GraphDisplay> NewGraphWindow(std::unique_ptr<graph::GraphDisplay>& keep);
  // Makes the window visible (which loads it).
  virtual void ShowGraphWindow(graph::GraphDisplay& graph);
  // Lays the main window's windows out with the graphs below the grids.
  virtual void ArrangeWindows() {}
};

}  // namespace run
