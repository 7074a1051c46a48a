#pragma once
// What a graph window works with, handed in by whoever makes it: the
// hardware list whose channels its live traces read, the project its graph
// files and pictures join, the graph and view options it draws by, the
// pop-up menu's graph, the options its data-file readers follow, and the parts around it (the project window, the
// historic loader, the set-up dialog, the run control's redraw pacing).
// The program builds one from its session (graph/SessionGraph.h); a test
// builds one from its own session or puts its doubles in.
//
// The hardware list, the project window, the prompt port, the clock and the
// services are reached when used: a window lives long, the list may be made anew under it and the
// parts that offer the services install them at start-up, after a window's
// context may have been made.
#include <functional>
#include <memory>

#include "datafiles/DataFileCodes.h"

namespace platform {
struct PrinterSettings;
class Ui;
class Clock;
}

class SystemClass;
class ProjectClass;
class ProjectWindows;
struct GraphOptionsType;
struct ViewOptionsType;

namespace graph {

class GraphDisplay;
class GraphDataService;
class GraphSetupService;
class GraphRedrawService;

struct GraphContext {
  std::function<SystemClass&()> system;
  ProjectClass& project;
  const GraphOptionsType& options;
  // The temperature unit of live temperature traces.
  const ViewOptionsType& view;
  // The graph window on which the graph pop-up menu was last opened; its
  // commands act on it, and a window that goes clears it.
  std::weak_ptr<GraphDisplay>& popUp;
  std::function<ProjectWindows&()> projectWindows;
  std::function<GraphDataService&()> data;
  std::function<GraphSetupService&()> setup;
  std::function<GraphRedrawService&()> redraw;
  // The options the traces' data-file readers follow.
  datafiles::DataFileOptions readerOptions;
  // The program's printer settings (File, Printer Setup) a print of the
  // graph uses; none: the window prints with settings of its own.
  platform::PrinterSettings* printer = nullptr;
  // The prompt port the graph's questions, messages, file dialogs and
  // status line go to, and the clock a live graph's elapsed time is read on.
  std::function<platform::Ui&()> ui;
  std::function<platform::Clock&()> clock;
};

}  // namespace graph
