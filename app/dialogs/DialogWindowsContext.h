#pragma once
// What the application dialogs work with, handed to their registration by
// the program (contexts/ProgramDialogsWindows.h) and by the tests: the
// program's window registry (the dialogs open the editors and the project
// window through it), the project, the options, the dialogs' own state
// kept for the program's whole run, the slots that keep the one
// diagnostics window, conversion window and guide, and the services and
// lists reached when used (they may be installed or made anew after
// registration).
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "shared/DialogState.h"

class DebugTrace;
class ProjectClass;
class SystemClass;
class frmDebug;
class frmTransfer;
class frmWelcome;
struct OptionsType;
namespace sessionparts {
struct CommandHost;
}

namespace app {
class ProjectTreeService;
class RunService;
class Session;
class WindowRegistry;
}  // namespace app

// The dialogs' window slots: the diagnostics window, the conversion
// progress window while a conversion runs, and the getting-started guide.
// Composed after the states the windows use.
struct DialogWindowsState {
  QPointer<frmDebug> debug;
  QPointer<frmTransfer> transfer;
  QPointer<frmWelcome> welcome;
};

DialogWindowsState& ComposeDialogWindowsState(app::Session& session);

struct DialogWindowsContext {
  app::WindowRegistry& windows;
  ProjectClass& project;
  OptionsType& options;
  // The user's decimal character ("" until the options are read).
  const std::string& decimalChar;
  TransferState& transfer;
  // Date and time of the next automatic backup.
  double& nextBackup;
  // The tab selected when the options dialog last closed.
  int16_t& lastOptionsTab;
  DialogWindowsState& open;
  // Whether the guide is loaded; setting it does nothing once the program
  // session has ended (a guide has no owner and may go last).
  std::function<bool()> welcomeLoaded;
  std::function<void(bool)> setWelcomeLoaded;
  // The diagnostics trace the diagnostics window lists.
  std::function<DebugTrace&()> diagnostics;
  std::function<std::string()> dataFolder;
  std::function<void()> saveOptions;
  std::function<sessionparts::CommandHost&()> commandHost;
  std::function<SystemClass&()> system;
  std::function<app::ProjectTreeService&()> projectTree;
  std::function<app::RunService&()> runService;
  // The project settings dialog as the new-project dialog.
  std::function<void()> showNewProjectSettings;
};

// Registers the dialogs (options, backup, reports, tip, diagnostics,
// guide, conversion progress) and the commands the editors send the guide.
void RegisterDialogWindows(app::WindowRegistry& registry, const DialogWindowsContext& cx);
