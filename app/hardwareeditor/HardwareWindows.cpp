// The hardware editor's windows in the program's window registry.
#include "HardwareCommands.h"
#include "fra/FraFunc.h"
#include "frmHardware.h"
#include "shared/AppServices.h"
#include "shared/Session.h"
#include "shared/WindowRegistry.h"

namespace {

// The editor's analyser commands (Get Info of a GPIB analyser) through the
// program's analyser driver.
class ProgramFraGpib : public hwedit::FraGpibService {
 public:
  bool FraInitialise(int16_t slot) override { return FraFunctions::FraInitialise(slot); }
  std::string FraGetCal(int16_t slot) override { return FraFunctions::FraGetCal(slot); }
};

}  // namespace

void RegisterHardwareWindows(app::WindowRegistry& registry) {
  app::InstallService<hwedit::FraGpibService>(&app::SessionPart<ProgramFraGpib>(app::PartSlot::FraGpib));
  hwedit::RegisterHardwareForms(registry);
}
