// The windows and services the temperature-chamber control offers the
// program: the sweep window "frmTempMan", and the chamber driver binding
// in place of the hardware editor's and the shut-down's null services.
#include "chamber/frmTempMan.h"
#include "shared/WindowRegistry.h"

void RegisterChamberWindows(app::WindowRegistry& registry, const ChamberWindowsContext& cx) {
  RegisterTempManWindows(registry, cx);
}
