// The step dialogs the step editors offer the schedule editor, each modal
// over the main window (stepeditors/StepDialogCalls.h).
#include "platform/qt/Frame.h"
#include "stepeditors/StepDialogCalls.h"
#include "stepeditors/frmImped.h"
#include "stepeditors/frmStep.h"

void RegisterStepEditorWindows(app::WindowRegistry& registry) {
  registry.RegisterCall(stepforms::kShowNormalStep, [](NormalStepForm& form) {
    frmStep dlg(form, platform::FrameWindow());
    platform::RunModal(dlg);
  });
  registry.RegisterCall(stepforms::kShowImpedanceStep,
                        [](ImpedStepForm& form, const ImpedStepForm::HarmonicChooser& chooser) {
                          frmImped dlg(form, chooser, platform::FrameWindow());
                          platform::RunModal(dlg);
                        });
}
