#pragma once
// What the session library keeps for a program session: the program's own
// tables and texts, the command host, the window registry and what the
// dialogs keep between their showings. Made with the session from its
// options and its service set, before any library above composes its own state, and destroyed
// after all of them (session/Session.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PrinterSettings.h"
#include "shared/DataFolder.h"
#include "shared/DialogState.h"
#include "shared/Diagnostics.h"
#include "shared/HtmlHelp.h"
#include "shared/InstrumentCommand.h"
#include "shared/MainFrame.h"
#include "shared/PowerBoosterTable.h"
#include "shared/RecentFiles.h"
#include "shared/StatusGridService.h"
#include "shared/WindowRegistry.h"

struct OptionsType;
namespace platform {
struct Services;
}

namespace app {

struct SessionState {
  SessionState(OptionsType& options, platform::Services& services);
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;

  // The null behaviour of the optional services of the program's own
  // interfaces (shared/AppServices.h): used while none is installed.
  StatusGridService nullStatusGrid;
  MainFrame nullMainFrame;
  // The diagnostics window's flag and the trace that sets it.
  bool debugWindowLoaded = false;
  DebugTrace trace;
  // The program's decimal character, "." until start-up sets it.
  std::string decimalChar = ".";
  HelpState help;
  platform::PrinterSettings printer;
  RecentFileList recentFiles;
  DataFolder dataFolder;
  // Empty until LoadBoosterList.
  std::vector<PowerBoosterLimitsType> powerBoosterTable;
  // The command path's host; its failure boxes follow the options' "show
  // comms errors".
  CommandHost commandHost;
  // The program's one window registry and its new-project flag.
  WindowRegistry windows;  // says what is not available on the set's Ui
  bool newProjectPending = false;
  // What the dialogs keep between their showings.
  TransferState transfer;
  double nextBackupTime = 0;
  bool welcomeWindowLoaded = false;
  int16_t lastOptionsTab = 0;
};

}  // namespace app
