#pragma once
// Services the main window and the start-up call on parts of the program
// that are not windows of their own: the project tree, the run control
// and the temperature-chamber control. Each owning library installs its
// implementation with app::InstallService when it registers; all three are
// required (start-up refuses without them). The members here are what an
// implementation that offers nothing more does.
#include <functional>
#include <string>

#include "AppServices.h"

namespace platform {
class Ui;
}

namespace app {

// The project window's tree (the project window's library).
class ProjectTreeService {
 public:
  // `prompts` gives the Ui the members here say what is not available on.
  explicit ProjectTreeService(std::function<platform::Ui&()> prompts = {}) : prompts_(std::move(prompts)) {}
  virtual ~ProjectTreeService() = default;
  virtual void RefreshProject() {}
  // Scrolls the project tree back to its first item.
  virtual void SetTopMostTreeItem() {}
  // Key of the selected tree node ("" when none).
  virtual std::string SelectedTreeKey() const { return {}; }
  // Adds a file to the project and shows it in the tree.
  virtual void AddFileToProject(const std::string& path);
  // A snapshot data file of the experiment selected in the tree.
  virtual void TakeSnapShot();

 private:
  std::function<platform::Ui&()> prompts_;
};

// What a start is handed besides its experiment file. `filedUnder`: the
// experiment file its run's files are filed under in the project (a
// temperature sweep's, whose points run from a copy); empty, the file
// itself. `namesFolder`: the folder the experiment's project-relative
// names are read against (the command line's experiment, with no project
// open, reads them in its own folder); empty, the project folder.
struct RunStartNames {
  std::string filedUnder = {};
  std::string namesFolder = {};
};

// The run control: the program-wide timers and starting an experiment.
class RunService {
 public:
  // `prompts` gives the Ui the members here say what is not available on.
  explicit RunService(std::function<platform::Ui&()> prompts = {}) : prompts_(std::move(prompts)) {}
  virtual ~RunService() = default;
  // Loads the program-wide timers with the graph update interval.
  virtual void LoadTimers(int graphUpdateIntervalMs) {}
  // The round-robin update of the runs' live graphs stops (the engine has
  // read its last instrument).
  virtual void StopGraphUpdates() {}
  // Starts an experiment file in the given free slot; false when it could
  // not start (its message has been shown). `names` says what the start
  // is handed besides the file.
  virtual bool StartExperimentInSlot(int slot, const std::string& path, const RunStartNames& names = {});
  virtual void ToggleErrorTestTimer() {}

 private:
  std::function<platform::Ui&()> prompts_;
};

// The temperature-chamber driver.
class ChamberService {
 public:
  virtual ~ChamberService() = default;
  virtual bool ChamberDriverLoaded() const { return false; }
  virtual bool TcTerminate(bool heaterOff) { return true; }
  virtual void SetChamberDriverLoaded(bool) {}
};

// Opens the project-settings dialog of `windows` for a new project, with
// `pending` set while it opens; when no part offers the dialog, nothing is
// pending afterwards.
class WindowRegistry;
void ShowNewProjectSettings(WindowRegistry& windows, bool& pending);

}  // namespace app
