#pragma once
// What the program's dialogs keep for the whole current session (see
// shared/DialogState.h), for the callers that are not handed it.
#include <cstdint>

#include "shared/DialogState.h"

TransferState& ProgramTransfer();
bool& TransferCancelled();  // ProgramTransfer().TransferCancelled

namespace dialogs {

// True while a conversion runs (ProgramTransfer().running).
bool ConversionInProgress();
// Date and time (days since 30 December 1899) of the next automatic
// backup; 0 until one is worked out.
double& NextBackupTime();
// True from the guide's load to its unload.
bool& WelcomeWindowLoaded();
// The tab selected when the options dialog last closed (0 at start).
int16_t& LastOptionsTab();

}  // namespace dialogs
