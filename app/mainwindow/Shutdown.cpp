#include "Shutdown.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/MsgBoxTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"
#include "shared/HtmlHelp.h"
#include "shared/Options.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "shared/TextHelpers.h"

namespace mainwindow {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

std::string RunningExperimentsExitQuestion(int running) {
  std::string count = running == 1 ? "There is 1 experiment running." :
                                     "There are " + std::to_string(running) + " experiments running.";
  return count +
         "\r\n\r\nIf you exit Galvora now, recording stops: the experiments are no longer watched and their data "
         "files are closed.\r\n\r\nAre you sure you wish to exit Galvora?";
}

namespace {

// The questions before the exit: true when the program is to end. Nobody
// there to answer is taken as the user's Yes to ending and No to saving.
bool UserLetsTheProgramEnd(ShutdownHost& host, int running, const OptionsType& options, platform::Ui& ui,
                           ShutdownAsk ask) {
  if (ask == ShutdownAsk::Nobody) {
    DbgBox("Ending without questions: " + std::to_string(running) + " experiment(s) running, the project not saved");
    return true;
  }
  // The user confirms the exit; always asked while experiments run.
  if (running > 0) {
    if (ui.MsgBox(RunningExperimentsExitQuestion(running), MsgButtons::YesNo, MsgIcon::Exclamation) != MsgResult::Yes)
      return false;
  } else if (options.ConfirmExit) {
    if (ui.MsgBox(kExitQuestion, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes) return false;
  }

  // The project may be saved first.
  if (options.WarnUnsavedProject) {
    MsgResult r = ui.MsgBox(kSaveBeforeExitQuestion, MsgButtons::YesNoCancel, MsgIcon::Question);
    if (r == MsgResult::Cancel) return false;
    if (r == MsgResult::Yes) host.SaveProject();
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::string, platform::FileIdentity>> RunsDataFiles(RunControl& runs) {
  std::vector<std::pair<std::string, platform::FileIdentity>> dataFiles;
  for (int slot = 0; slot < kExperimentSlots; ++slot) {
    if (!runs.SlotInUse(slot)) continue;
    try {
      dataFiles.emplace_back(runs.DataFile(slot), runs.Run(slot)->DataFileIdentity());
    } catch (const std::exception& e) {
      DbgBox("The data file of experiment slot " + std::to_string(slot) + " could not be named : " + e.what());
    }
  }
  return dataFiles;
}

void EndImpedanceFiles(RunControl& runs) {
  for (int slot = 0; slot < kExperimentSlots; ++slot) {
    if (!runs.SlotInUse(slot)) continue;
    try {
      runs.Run(slot)->EndImpedanceFileAtProgramEnd();
    } catch (const std::exception& e) {
      DbgBox("The impedance data file of experiment slot " + std::to_string(slot) + " could not be ended : " + e.what());
    }
  }
}

ShutdownResult QueryUnload(ShutdownHost& host, RunControl& runs, const OptionsType& options, CommandHost& commands,
                           platform::Ui& ui, platform::Settings& settings, ShutdownAsk ask) {
  const auto dataFiles = RunsDataFiles(runs);
  const int running = std::max<int>(runs.Occupied(), runs.RunningCount());
  if (!UserLetsTheProgramEnd(host, running, options, ui, ask)) return ShutdownResult::Cancelled;
  // From here the program is ending: a command caught in a wait under
  // this one gives up at its next wait, and what follows is the end's own.
  platform::BeginProgramEnd(ask == ShutdownAsk::User);
  platform::ProgramEndWork endsOwnWork;

  // Settings: a clean exit, and the project to open next time.
  settings.Set(kSectionMisc, "CrashCheck", "False");
  settings.Set(kSectionMisc, "PreviousProjectPath", TrimString(host.ProjectLastSaveLocation()));

  // Engine: every experiment and instrument ends; then every run's
  // impedance file is ended and its data file left complete. From here the temperature sweeps stop, so none
  // asks the chamber driver anything once it has ended below.
  runs.ProgramEnding = true;
  host.AbortDataTransfer();
  EndImpedanceFiles(runs);
  for (const auto& [path, file] : dataFiles) {
    try {
      host.EnsureDataFileComplete(path, file, ui);
    } catch (const std::exception& e) {
      DbgBox("Data file '" + path + "' could not be completed : " + e.what());
    }
  }
  // No instrument counts as created in the engine any more.
  ResetActiveXIDs(commands);
  // The chamber driver is released.
  if (host.ChamberDriverLoaded()) {
    if (!host.TcTerminate(true)) {
      if (ask == ShutdownAsk::User)
        ui.MsgBox("Temperature control DLL TcTerminate function failed", MsgButtons::OK, MsgIcon::Critical);
      else
        DbgBox("Temperature control DLL TcTerminate function failed");
    } else {
      DbgBox("Temperature control DLL terminated ok");
      host.SetChamberDriverLoaded(false);
    }
  }
  // The help window closes.
  CloseHtmlHelp();
  // Pending events are handled before the process ends.
  ui.DoEvents();
  WaitDelay(CommandClock(commands), 0.1f);
  // The process ends.
  host.EndProcess();
  return ShutdownResult::Ended;
}

}  // namespace mainwindow
