#pragma once
// Shutting data collection down: Tools > Advanced Features > "Shutdown
// Data Collection ActiveX", and a data viewer freeing a file that a run
// records into when the user agrees, take this one path. The engine stops
// every data transfer (every experiment and instrument dropped, their
// files closed); every run then ends as after the engine's end of it, its
// data file left complete; every unit and analyser counts as not created
// in the engine, so the next command (the next run's) creates it again;
// and the engine activity picture stops.
#include "shared/InstrumentCommand.h"
#include "shared/WindowRegistry.h"

class RunControl;
namespace platform {
class Ui;
}

namespace mainwindow {

// The engine's side of it.
class DataCollectionEngine {
 public:
  virtual ~DataCollectionEngine() = default;
  // The engine's AbortDataTransfer; false when the engine could not be
  // reached.
  virtual bool AbortDataTransfer() = 0;
  // The engine activity picture's heartbeat stops and the picture empties.
  virtual void StopEngineHeartbeat() = 0;
};

// The path above, over the runs of `runs` and the instruments of
// `commands`; the completion of a data file shows its outcome on `ui`.
// When the engine could not be reached nothing was stopped: the runs go on
// as they are. True when the engine stopped its transfers.
bool ShutDownDataCollection(DataCollectionEngine& engine, RunControl& runs, CommandHost& commands, platform::Ui& ui);

// The main window offers it to the rest of the program (a data viewer's
// reader) by this call; true as above.
inline constexpr app::WindowCall<bool()> kShutDownDataCollection{"ShutDownDataCollection",
                                                                 "Shutting down data collection"};

}  // namespace mainwindow
