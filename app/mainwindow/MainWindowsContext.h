#pragma once
// What the main window, its splash and its start dialog work with, handed
// to the main window by the program (contexts/ProgramMainwindowWindows.h)
// and by the tests. Members are the program's parts that live as long as
// the session; what may be made anew (the hardware list after a reset),
// what is offered after start-up (the other libraries' services) and what
// is read at the moment of use (the decimal character, the data files'
// options, the data folder) are asked for through functions.
#include <functional>
#include <string>

#include "mainwindow/Startup.h"

class ProjectClass;
class ProjectWindows;
class RecentFileList;
class RunControl;
class SystemClass;
class frmMain;
struct OptionsType;
namespace app {
class ChamberService;
class MainFrame;
class ProjectTreeService;
class RunService;
class WindowRegistry;
}  // namespace app
namespace datafiles {
struct DataFileOptions;
}
namespace platform {
struct PrinterSettings;
}
namespace sessionparts {
struct CommandHost;
}
using sessionparts::CommandHost;

struct MainWindowsContext {
  // ---- What the menus work on ---------------------------------------------
  const OptionsType& options;
  ProjectClass& project;
  RunControl& runs;
  RecentFileList& recentFiles;
  // The command path's host (the instruments' registry, Kill ActiveX).
  CommandHost& commands;
  // Printer Setup's settings, used by the next print.
  platform::PrinterSettings& printer;
  // The other libraries' windows and commands: the main window opens,
  // shows and calls them by name only.
  app::WindowRegistry& windows;
  // The hardware list at the time of the call.
  std::function<SystemClass&()> system;
  // The user's decimal character, the data files' options and the data
  // folder, as they are at the time of the call.
  std::function<char()> decimalChar;
  std::function<datafiles::DataFileOptions()> dataFileOptions;
  std::function<std::string()> dataFolder;
  // Set by the progress window's Cancel while a conversion runs.
  bool& transferCancelled;
  // Whether the diagnostics window is loaded.
  bool& debugWindowLoaded;
  // Control, Emergency Stop; File, New Project's settings dialog.
  std::function<void()> stopAllExperiments;
  std::function<void()> showNewProjectSettings;

  // ---- The services the other libraries offer (installed after start-up) ---
  std::function<app::RunService&()> runService;
  std::function<app::ChamberService&()> chamber;
  std::function<app::ProjectTreeService&()> projectTree;
  // Offers the main window as the program's main frame; withdrawing takes
  // it back only while it is the one offered.
  std::function<void(app::MainFrame*)> offerFrame;
  std::function<void(app::MainFrame*)> withdrawFrame;

  // ---- What the session keeps of the main window ----------------------------
  // The project windows installed for the project (nullptr: none loaded).
  ProjectWindows*& projectWindows;
  // The loaded main window, and the flag the splash's timer sets.
  frmMain*& form;
  bool& splashDone;
  // The state the start-up works on, taken as the main window loads.
  std::function<mainwindow::StartupState()> startupState;
};
