#pragma once
// What the program's dialogs keep for the whole session: the conversion
// progress window's cancel flag and whether a conversion runs, the next
// automatic backup, whether the getting-started guide is loaded and the
// options dialog's last tab. The dialogs' rules are handed these; the
// accessors below give the current session's.
#include <cstdint>

// The conversion progress window's shared state: the cancel flag its Cancel
// button sets and the converters poll (cleared by each conversion command
// before it starts), and whether a conversion runs.
struct TransferState {
  bool TransferCancelled = false;
  bool running = false;
};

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
