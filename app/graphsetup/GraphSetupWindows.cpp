// Offers the graph set-up dialog to the graph windows: the set-up service
// loads a fresh frmGraphConfiguration for each use.
#include <memory>

#include "graphsetup/GraphSetupState.h"
#include "graphsetup/GraphSetupWindowsContext.h"
#include "graphsetup/frmGraphConfiguration.h"
#include "platform/qt/Frame.h"
#include "shared/WindowRegistry.h"

namespace {

// Adapts the form to the interface the graph windows call. It owns the form, so the configuration
// and the OK result must be read before this object is destroyed.
class SetupDialog : public graph::GraphSetupDialog {
 public:
  SetupDialog(graphsetup::GraphSetupContext context, app::WindowRegistry& windows)
      : form_(std::make_unique<frmGraphConfiguration>(context, windows, platform::FrameWindow())) {}
  GraphConfigClass& GraphConfig() override { return form_->Model().GraphConfig(); }
  void SetControls() override { form_->SetControls(); }
  void ShowModal() override { platform::RunModal(*form_); }
  bool OkWasPressed() const override { return form_->Model().OkWasPressed(); }

 private:
  std::unique_ptr<frmGraphConfiguration> form_;
};

class DialogService : public graph::GraphSetupService {
 public:
  DialogService(app::WindowRegistry& windows, std::function<graphsetup::GraphSetupContext()> setup)
      : windows_(windows), setup_(std::move(setup)) {}
  std::unique_ptr<graph::GraphSetupDialog> LoadDialog() override {
    // The context is made anew on each load, so a dialog works with what is current then and not
    // with what stood at registration.
    return std::make_unique<SetupDialog>(setup_(), windows_);
  }

 private:
  app::WindowRegistry& windows_;
  std::function<graphsetup::GraphSetupContext()> setup_;
};

}  // namespace

void RegisterGraphSetupWindows(app::WindowRegistry& registry, const GraphSetupWindowsContext& cx) {
  // The slot takes ownership before the raw pointer is offered. Registering again destroys the
  // earlier service, so the new one has to be offered in its place.
  cx.kept.service = std::make_unique<DialogService>(registry, cx.setup);
  cx.offer(cx.kept.service.get());
}
