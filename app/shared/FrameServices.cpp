#include "FrameServices.h"

#include "Session.h"
#include "WindowRegistry.h"

namespace app {

namespace {
struct NewProject {
  bool NewProjectPending = false;
};
}  // namespace

bool& NewProjectPending() { return SessionPart<NewProject>(PartSlot::NewProject).NewProjectPending; }

void ProjectTreeService::AddFileToProject(const std::string&) { NotAvailable(WindowDescription("frmProject")); }
void ProjectTreeService::TakeSnapShot() { NotAvailable(WindowDescription("frmProject")); }

void ShowNewProjectSettings(WindowRegistry& windows, bool& pending) {
  pending = true;
  if (!windows.Show("frmPrSet")) pending = false;
}

void ShowNewProjectSettings() { ShowNewProjectSettings(Windows(), NewProjectPending()); }

bool RunService::StartExperimentInSlot(int, const std::string&) {
  NotAvailable("Running experiments");
  return false;
}

}  // namespace app
