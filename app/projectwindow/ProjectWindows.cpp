// The project window and the project settings dialog in the program's
// window registry.
#include "frmPrSet.h"
#include "frmProject.h"
#include "shared/WindowRegistry.h"

void RegisterProjectWindows(app::WindowRegistry&) {
  RegisterProjectForms();
  RegisterProjectSettingsForm();
}
