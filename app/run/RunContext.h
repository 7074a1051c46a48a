#pragma once
// What run control works with, handed in by whoever starts or serves a
// run: the run owner, the hardware list, the project, the calibration
// tables, the option areas it reads, the engine calls, the GPIB boards it
// opens, the program's timers, the windows it shows and what its live
// graphs are made with. The program
// builds one from its session (ProgramRunContext, beside the run
// windows' registration); a test builds one from its own session or puts
// its doubles in.
//
// The services a run asks of other parts are reached when used: the parts
// that offer them install them at start-up, after a context may have been
// made. So are the prompt port, the clock and the GPIB bus: a run keeps
// its context for its whole life, and a test may install its own over the
// session's meanwhile.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "graph/GraphContext.h"
#include "shared/PowerBoosterTable.h"
#include "shared/GpibPorts.h"
#include "shared/InstrumentCommand.h"

class DataFolder;
class RunControl;
class SystemClass;
class CalTableEngine;
class ProjectClass;
class ProjectWindows;
struct CalibrationState;
struct PromptOptionsType;
struct FileOptionsType;
struct GraphOptionsType;
struct InstrumentOptionsType;
struct DiskOptionsType;

namespace app {
class WindowRegistry;
class ProjectTreeService;
}  // namespace app

namespace graph {
class GraphRedrawService;
}

namespace datafiles {
struct DataFileHooks;
}

namespace platform {
class Ui;
class Clock;
namespace gpib {
class GpibBus;
}
}  // namespace platform

namespace run {

class RunEngines;
class ImpedanceStepEngines;
class ProgramTimers;
class RunFraService;
class LiveGraphWindows;

struct RunContext {
  RunControl& runs;
  SystemClass& system;
  ProjectClass& project;
  // The PC copy of every unit's calibration tables.
  CalibrationState& calibration;
  const PromptOptionsType& prompts;
  const FileOptionsType& files;
  DataFolder& dataFolder;
  const GraphOptionsType& graphs;
  const InstrumentOptionsType& instrument;
  const DiskOptionsType& disk;
  // The power-booster models (factors and ranges of a channel's booster).
  const std::vector<PowerBoosterLimitsType>& boosters;
  // The engine calls of a run's experiment and of its impedance steps.
  RunEngines& engine;
  ImpedanceStepEngines& impedanceEngine;
  CommandHost& commands;  // the instrument command path's host
  // Handles of GPIB boards 0-3 opened by a validation (0: not opened); a
  // board opened once stays open for the session's life.
  std::array<int16_t, 4>& gpibBoards;
  // The program's timers (the start watchdog) and when the next automatic
  // backup is due.
  ProgramTimers& timers;
  double& nextBackup;
  app::WindowRegistry& windows;
  ProjectWindows& projectWindows;
  // Services of other parts, reached when used.
  std::function<RunFraService&()> fra;
  std::function<LiveGraphWindows&()> graphWindows;
  std::function<graph::GraphRedrawService&()> redraw;
  std::function<app::ProjectTreeService&()> projectTree;
  // Where a unit's calibration tables go before its run starts.
  std::function<CalTableEngine&()> calTables;
  // What the run's live graphs work with.
  graph::GraphContext graph;
  // The prompt port the run's messages, status texts and progress go to,
  // the clock that dates its bookings, and the GPIB bus its listener check
  // speaks on.
  std::function<platform::Ui&()> ui;
  std::function<platform::Clock&()> clock;
  std::function<platform::gpib::GpibBus&()> gpibBus;
  // Whether a run holds a file (datafiles::FileOpenForRun): the engine's
  // answer and the run owner's. None: only the run owner is asked.
  const datafiles::DataFileHooks* dataFileHooks = nullptr;

  GpibFunctions::GpibPorts Gpib() const { return {.bus = gpibBus, .ui = ui}; }
};

// Gives the context for each use: a long-lived part of run control (the
// run service, the start dialog) takes the one current when it acts.
using RunContextSource = std::function<RunContext()>;

}  // namespace run
