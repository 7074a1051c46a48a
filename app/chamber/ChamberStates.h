#pragma once
// What the chamber library keeps for a program session, as two states the
// program composes at their places in its order (program/ProgramComposition.h):
// the chamber binding early, before everything the runs use, and the
// sweeps' run side after the run owner, so that the sweeps go before the
// runs they start.
#include <functional>
#include <memory>
#include <string>

#include "chamber/TemperatureSweep.h"
#include "chamber/Tmpdrive.h"
#include "platform/Clock.h"

class RunControl;
namespace app {
class Session;
}

namespace chamber {

// The session's chamber control, bound to the driver library, whose
// drivers time their stability periods and pauses on `clock` (which
// outlives the state), or on the real clock when none is given; the
// drivers' files lie in the data folder `dataFolder` names at each use,
// and its messages go to `prompts`.
struct ChamberControlState {
  ChamberControlState(std::function<std::string()> dataFolder, std::function<platform::Ui&()> prompts,
                      platform::Clock* clock = nullptr)
      : control(MakeLibraryLoader(clock ? clock : &realClock), std::move(prompts)) {
    control.SetDataFolderSource(std::move(dataFolder));
  }
  platform::SystemClock realClock;
  TemperatureControl control;
};
// The chamber control with its drivers on the real clock.
ChamberControlState& ComposeChamberControlState(app::Session& session);
// The program's: its drivers on the clock of the session's services, the
// program's own (a test runs the program on a faster one).
ChamberControlState& ComposeProgramChamberControlState(app::Session& session);

// The run control's side of the program's sweeps: a point's run starts
// through `startRun`.
struct SweepsState {
  SweepsState(RunControl& runs, StartRunInSlot startRun) : runs(MakeProgramSweepRuns(runs, std::move(startRun))) {}
  std::unique_ptr<SweepRuns> runs;
};
// Composes the sweeps on the session's run owner; their runs start through
// the program's run service.
SweepsState& ComposeSweepsState(app::Session& session);

}  // namespace chamber
