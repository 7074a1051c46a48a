#pragma once
// The step dialogs, which the step editors' windows register: the schedule
// editor shows them modal over the main window through the window
// registry.
#include "shared/WindowRegistry.h"
#include "stepeditors/ImpedStepForm.h"

class NormalStepForm;

namespace stepforms {

// The normal step dialog on the form.
inline constexpr app::WindowCall<void(NormalStepForm& form)> kShowNormalStep{"ShowNormalStep", "The step dialog"};

// The impedance step dialog on the form; `chooser` asks for the harmonics.
inline constexpr app::WindowCall<void(ImpedStepForm& form, const ImpedStepForm::HarmonicChooser& chooser)>
    kShowImpedanceStep{"ShowImpedanceStep", "The impedance step dialog"};

}  // namespace stepforms
