#pragma once
// What run control keeps for a program session, as three states that the
// program composes at their places in its order (program/ProgramComposition.h):
// the engine calls and GPIB boards early, before everything the runs use;
// the run service after the chamber binding, before the run owner; the
// program's timers and the Start command last, after the runs and what
// drives them, so that they go first.
#include <functional>
#include <utility>

#include "run/RunEngine.h"
#include "run/RunService.h"
#include "run/StartDialog.h"
#include "run/TransmitSchedules.h"
#include "run/Validation.h"
#include "run/frmTimers.h"

namespace run {

// The engine calls and the GPIB boards a validation opened.
struct RunEngineState {
  RunEngines engine;
  ImpedanceStepEngines impedanceEngine;
  GpibBoards gpibBoards;
};

// The run service the tests and the program's entry points use, on the
// run context and timers it is handed.
struct RunServiceState {
  RunServiceState(RunContextSource context, std::function<ProgramTimers&()> timers)
      : service(std::move(context), std::move(timers)) {}
  ProgramRunService service;
};

// The program's timers.
struct TimersState {
  ProgramTimers timers;
};

// The main window's Start button and Start menu item, through the frame it
// is handed.
struct StartCommandState {
  explicit StartCommandState(std::function<app::MainFrame&()> frame) : command(std::move(frame)) {}
  MainWindowStartCommand command;
};

}  // namespace run
