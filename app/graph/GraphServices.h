#pragma once
// What a graph window asks of the rest of the program, as interfaces whose
// own virtual members are the null behaviour (app::Service): the run that
// owns a live graph and the run control's redraw pacing, the graph set-up
// dialog, the historic loading and navigation of a graph, and a printer.
#include <memory>
#include <string>

#include "graph/Chart.h"
#include "graph/GraphConfig.h"

class ExperimentClass;

namespace graph {

class GraphDisplay;

// The running experiment that owns a live graph. The graph holds it
// weakly (GraphDisplay::SetParentExperimentRunningForm) and never calls a
// run that has gone.
class GraphRun {
 public:
  virtual ~GraphRun() = default;
  virtual ExperimentClass& ExperimentBeingRun() = 0;
  // The run's experiment slot, 0 to 15.
  virtual int16_t MySlotNumber() const = 0;
  // True while the run's first, second and impedance graph are live.
  virtual bool HasRealTimeGraph() const = 0;
  virtual void SetHasRealTimeGraph(bool v) = 0;
  virtual bool HasRealTimeGraph2() const = 0;
  virtual void SetHasRealTimeGraph2(bool v) = 0;
  virtual bool HasExtraImpedanceGraph() const = 0;
  virtual void SetHasExtraImpedanceGraph(bool v) = 0;
  // The full paths of the DC and impedance files the run records into, as
  // its start settled them; empty: the experiment's names as they stand.
  virtual std::string RecordedDataFile() const { return {}; }
  virtual std::string RecordedFraFile() const { return {}; }
};

// The run control's round-robin redraw of live graphs (its graph update
// timer); required. Its own members: no slot is ever due, so a live DC
// graph redraws every 5 seconds of its own clock.
class GraphRedrawService {
 public:
  virtual ~GraphRedrawService() = default;
  // The slot 0 to 15 whose live graphs are due for a redraw; -1 none.
  virtual int16_t GraphUpdateSlot() const { return -1; }
  // Stops or (re)starts the round-robin timer's interval.
  virtual void SetGraphUpdateTimerEnabled(bool) {}
};

// The graph set-up dialog, loaded for one use by ShowConfigForm.
class GraphSetupDialog {
 public:
  virtual ~GraphSetupDialog() = default;
  // The dialog's own configuration; its controls edit only this one.
  virtual GraphConfigClass& GraphConfig() = 0;
  // Fills every control from the dialog's configuration.
  virtual void SetControls() = 0;
  // Shows the dialog modally; returns when OK or Cancel hides it.
  virtual void ShowModal() = 0;
  virtual bool OkWasPressed() const = 0;
};

// Offers the set-up dialog; required. Its own members: there is none (said
// in the status bar), and the set-up counts as cancelled.
class GraphSetupService {
 public:
  virtual ~GraphSetupService() = default;
  virtual std::unique_ptr<GraphSetupDialog> LoadDialog() { return nullptr; }
};

// Historic loading, zoom, scrolling, filters and calculations of a graph
// window; required. Its own members: a graph is shown without data, and
// the navigation commands say they are not available.
class GraphDataService {
 public:
  virtual ~GraphDataService() = default;
  virtual void PlotData(GraphDisplay& graph, bool bOkForRealTime);
  // Runs a navigation member of the pop-up menu ("ZoomUpOneLevel",
  // "ScrollForwards1Hour", "Filter50", ...) on the graph; false when not
  // offered.
  virtual bool RunMember(GraphDisplay& graph, const std::string& member);
  // The data cursor: the mouse moved over the chart to pixel (px, py) with
  // the buttons (1 left, 2 right, 4 middle) and modifiers (1 Shift, 2 Ctrl,
  // 4 Alt) held, or the cursor bar moved to a point. The read-out and the
  // bar's value go to the window's controls.
  virtual void CursorMouseMove(GraphDisplay&, int /*button*/, int /*shift*/, int /*px*/, int /*py*/) {}
  virtual void CursorBarChange(GraphDisplay&, int /*value*/) {}
  // True while a historic load of the graph runs (it yields to the event
  // loop now and then); the window's commands other than closing wait.
  virtual bool Loading(GraphDisplay&) { return false; }
  // Stops a running historic load of the graph at its next yield.
  virtual void CancelLoad(GraphDisplay&) {}
};

enum class PrintStart { Started, Cancelled, Failed };

// One print document on the program's printer.
class GraphPrinter {
 public:
  virtual ~GraphPrinter() = default;
  virtual bool Landscape() const = 0;
  virtual void SetLandscape(bool landscape) = 0;
  // The copies the printer makes of the document.
  virtual int Copies() const = 0;
  // Opens the document and its first page; Failed gives the reason.
  virtual PrintStart BeginDocument(std::string& error) = 0;
  virtual int PageWidth() const = 0;   // device pixels
  virtual int PageHeight() const = 0;
  // Draws the chart into the rectangle; false when it could not.
  virtual bool DrawChart(Chart& chart, const DrawRect& rect) = 0;
  virtual void EndDocument() = 0;
};

}  // namespace graph
