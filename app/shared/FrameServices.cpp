/*
 * Default service actions that only say, through the Ui from `prompts_`, what is not available,
 * plus the opener for new-project settings.
 */
#include "FrameServices.h"

#include "WindowRegistry.h"

namespace app {

void ProjectTreeService::AddFileToProject(const std::string&) { NotAvailable(prompts_, WindowDescription("frmProject")); }
void ProjectTreeService::TakeSnapShot() { NotAvailable(prompts_, WindowDescription("frmProject")); }

void ShowNewProjectSettings(WindowRegistry& windows, bool& pending) {
  pending = true;
  // After a successful Show the flag is still true on return; only a failed one clears it here.
  if (!windows.Show("frmPrSet")) pending = false;
}

bool RunService::StartExperimentInSlot(int, const std::string&, const RunStartNames&) {
  NotAvailable(prompts_, "Running experiments");
  return false;
}

}  // namespace app
