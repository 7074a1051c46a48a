#include "session/SessionDialogState.h"

#include "session/Session.h"

namespace {

struct BackupState {
  double NextBackupTime = 0;
};
struct WelcomeState {
  bool WelcomeWindowLoaded = false;
};
struct OptionsFormState {
  int16_t LastOptionsTab = 0;
};

}  // namespace

TransferState& ProgramTransfer() { return app::SessionPart<TransferState>(app::PartSlot::Transfer); }
bool& TransferCancelled() { return ProgramTransfer().TransferCancelled; }

namespace dialogs {

bool ConversionInProgress() { return ProgramTransfer().running; }
double& NextBackupTime() { return app::SessionPart<BackupState>(app::PartSlot::Backup).NextBackupTime; }
bool& WelcomeWindowLoaded() { return app::SessionPart<WelcomeState>(app::PartSlot::Welcome).WelcomeWindowLoaded; }
int16_t& LastOptionsTab() { return app::SessionPart<OptionsFormState>(app::PartSlot::OptionsForm).LastOptionsTab; }

}  // namespace dialogs
