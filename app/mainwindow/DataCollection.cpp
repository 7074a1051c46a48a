#include "mainwindow/DataCollection.h"

#include <exception>
#include <string>
#include <vector>

#include "datafiles/DataFileRepair.h"
#include "mainwindow/Shutdown.h"
#include "shared/DbgTrace.h"
#include "shared/RunningExperiments.h"

namespace mainwindow {

bool ShutDownDataCollection(DataCollectionEngine& engine, RunControl& runs, CommandHost& commands, platform::Ui& ui) {
  // The runs' files are named before the runs end and leave their slots.
  const auto dataFiles = RunsDataFiles(runs);
  const bool stopped = engine.AbortDataTransfer();
  if (stopped) {
    // No run will hear of its experiment's end from the engine now.
    runs.TidyUpAll();
    // The engine closed each file with its summary unless the disk refused
    // it; one left without is completed as the repair completes it, only
    // while its name still leads to the file the run's engine created.
    for (const auto& [path, file] : dataFiles) {
      try {
        datafiles::CompleteRunDataFile(ui, path, file);
      } catch (const std::exception& e) {
        DbgBox("Data file '" + path + "' could not be completed : " + e.what());
      }
    }
  }
  ResetActiveXIDs(commands);
  // The activity picture stops either way: a running heartbeat would paint
  // over the cleared or error picture at its next tick.
  engine.StopEngineHeartbeat();
  return stopped;
}

}  // namespace mainwindow
