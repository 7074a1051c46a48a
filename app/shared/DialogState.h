#pragma once
// What the program's dialogs keep for the whole session: the conversion
// progress window's cancel flag and whether a conversion runs, the next
// automatic backup, whether the getting-started guide is loaded and the
// options dialog's last tab. The dialogs' rules are handed these; the
// current session's are in session/SessionDialogState.h.
#include <cstdint>

// The conversion progress window's shared state: the cancel flag its Cancel
// button sets and the converters poll (cleared by each conversion command
// before it starts), and whether a conversion runs.
struct TransferState {
  bool TransferCancelled = false;
  bool running = false;
};
