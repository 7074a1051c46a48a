#include "session/SessionDialogState.h"

#include "session/Session.h"

namespace sessionparts {
struct BackupState {
  double NextBackupTime = 0;
};

struct WelcomeState {
  bool WelcomeWindowLoaded = false;
};

struct OptionsFormState {
  int16_t LastOptionsTab = 0;
};
}  // namespace sessionparts
using sessionparts::BackupState;
using sessionparts::WelcomeState;
using sessionparts::OptionsFormState;

TransferState& ProgramTransfer() { return app::SessionPart(&app::SessionParts::transfer); }
bool& TransferCancelled() { return ProgramTransfer().TransferCancelled; }

namespace dialogs {

bool ConversionInProgress() { return ProgramTransfer().running; }
double& NextBackupTime() { return app::SessionPart(&app::SessionParts::backup).NextBackupTime; }
bool& WelcomeWindowLoaded() { return app::SessionPart(&app::SessionParts::welcome).WelcomeWindowLoaded; }
int16_t& LastOptionsTab() { return app::SessionPart(&app::SessionParts::optionsForm).LastOptionsTab; }

}  // namespace dialogs
