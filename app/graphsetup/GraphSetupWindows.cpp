// Offers the graph set-up dialog to the graph windows: the set-up service
// loads a fresh frmGraphConfiguration for each use.
#include <memory>

#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "graph/GraphServices.h"
#include "graphsetup/frmGraphConfiguration.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/qt/Frame.h"
#include "session/SessionServices.h"
#include "session/CurrentSettings.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"
#include "session/SessionOptions.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"

namespace {

// The program's project, hardware list, project window and decimal character.
graphsetup::GraphSetupContext ProgramContext() {
  return {.project = Project(),
          .system = TheSystem(),
          .windows = projectWindows(),
          .graph = GraphOptions(),
          .view = ViewOptions(),
          .decimal = UserDecimalChar()};
}

class SetupDialog : public graph::GraphSetupDialog {
 public:
  SetupDialog() : form_(std::make_unique<frmGraphConfiguration>(ProgramContext(), platform::FrameWindow())) {}
  GraphConfigClass& GraphConfig() override { return form_->Model().GraphConfig(); }
  void SetControls() override { form_->SetControls(); }
  void ShowModal() override { platform::RunModal(*form_); }
  bool OkWasPressed() const override { return form_->Model().OkWasPressed(); }

 private:
  std::unique_ptr<frmGraphConfiguration> form_;
};

}  // namespace

namespace sessionparts {
class SetupService : public graph::GraphSetupService {
 public:
  std::unique_ptr<graph::GraphSetupDialog> LoadDialog() override { return std::make_unique<SetupDialog>(); }
};
}  // namespace sessionparts
using sessionparts::SetupService;

void RegisterGraphSetupWindows(app::WindowRegistry&) {
  app::InstallService<graph::GraphSetupService>(&app::SessionPart(&app::SessionParts::graphSetup));
}
