#pragma once
// The program's shut-down over a test's engine host: its abort ends every
// engine experiment's transfers, its completion of each run's data file
// is the program's own, and the process only counts as ended. A test that
// must see no save of the project overrides SaveProject.
#include <string>

#include "datafiles/DataFileRepair.h"
#include "link/ActiveXHost.h"
#include "mainwindow/Shutdown.h"

namespace testsupport {

struct EngineShutdownHost : mainwindow::ShutdownHost {
  explicit EngineShutdownHost(ActiveXHost& h) : engine(h) {}
  void SaveProject() override {}
  std::string ProjectLastSaveLocation() override { return {}; }
  bool AbortDataTransfer() override { return engine.DoAbortDataTransfer(); }
  void EnsureDataFileComplete(const std::string& path, const platform::FileIdentity& file,
                              platform::Ui& ui) override {
    datafiles::CompleteRunDataFile(ui, path, file);
  }
  bool ChamberDriverLoaded() override { return false; }
  bool TcTerminate(bool) override { return true; }
  void SetChamberDriverLoaded(bool) override {}
  void EndProcess() override { ended = true; }
  ActiveXHost& engine;
  bool ended = false;
};

}  // namespace testsupport
