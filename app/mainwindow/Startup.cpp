#include "Startup.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <source_location>

#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "mainwindow/DocumentCommands.h"
#include "platform/ErrorReport.h"
#include "platform/Timer.h"
#include "platform/MsgBoxTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/Ui.h"
#include "shared/ChamberSettingsFiles.h"
#include "shared/Format.h"
#include "shared/FolderNotices.h"
#include "shared/DbgTrace.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"
#include "shared/PathForms.h"
#include "shared/ProjectPaths.h"
#include "shared/HtmlHelp.h"
#include "shared/Options.h"
#include "shared/PowerBoosterTable.h"
#include "shared/RecentFiles.h"
#include "shared/Resources.h"
#include "shared/AxisTables.h"
#include "shared/Conversions.h"
#include "shared/Temperature.h"
#include "shared/RunningExperiments.h"
#include "session/SessionOptions.h"

namespace fs = std::filesystem;

namespace mainwindow {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// A step that fails is skipped without a message and the next one runs;
// the trace (and the program's error output, as the diagnostics may not be
// open yet) says which step failed and why.
void StepSkipped(const std::source_location& where, const std::string& why) {
  const std::string line = "Start-up step (line " + std::to_string(where.line()) + ") skipped: " + why;
  DbgBox(line);
  std::fprintf(stderr, "galvora: %s\n", line.c_str());
}

// The program's end is no failed step: it passes on and stops the start-up.
template <class F>
void Step(F&& f, std::source_location where = std::source_location::current()) {
  try {
    platform::GiveUpIfProgramEnding();
    f();
  } catch (const platform::ProgramEnding&) {
    throw;
  } catch (const std::exception& e) {
    StepSkipped(where, e.what());
  } catch (...) {
    StepSkipped(where, "unknown error");
  }
}

}  // namespace

std::string CommandLineText(const std::vector<std::string>& args) {
  std::string s;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ' ';
    s += args[i];
  }
  auto nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return TrimString(s);
}

std::string CommandLineFileProblem(const std::string& path, const std::string& id) {
  if (id == kIdProject || id == kIdExperiment) return {};
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    const std::string why = ec ? ec.message() : fs::exists(path, ec) ? "it is not a file" : "it does not exist";
    return std::string(kOpenErrorText) + "\r\n\r\n'" + path + "': " + why + ".";
  }
  if (ClassifyFileId(TrimString(id)) == DocumentKind::Invalid)
    return std::string(kInvalidFileText) + "\r\n\r\n'" + path + "'";
  return "Galvora opens a project or an experiment named when it starts; '" + path +
         "' is neither.\r\n\r\nOpen it with File, Open From Disk.";
}

std::string MainCaption(int major, int minor, int revision) {
  return "Galvora v" + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

StartupResult StartupSequence::Run(const std::string& typed) {
  try {
    return RunStages(typed);
  } catch (const platform::ProgramEnding&) {
    platform::NoteGivenUp("MDIForm_Load");
    return StartupResult::Running;
  }
}

StartupResult StartupSequence::RunStages(const std::string& typed) {
  // The file named as the user typed it, relative to the folder the
  // program was started in, as the full path every later step needs; a
  // link (one on the desktop) stands for the file it leads to, which is
  // opened, started, filed and named in every message by its real place.
  const std::string commandLine = RealFilePath(typed);
  if (!AloneWithItsEngine()) return StartupResult::EndProgram;
  LoadSettingsAndHardware();
  WaitForTheSplash();
  ShowMainWindowAndTimers();
  std::string id;
  if (!commandLine.empty()) Step([&] { id = GetFileID(commandLine); });
  OpenFromCommandLine(commandLine, id);
  // Menus enabled.
  Step([&] { host_.EnableMenus(true); });
  // Command line, second pass: an experiment starts at once.
  if (!commandLine.empty() && id == kIdExperiment) StartFromCommandLine(commandLine);
  return StartupResult::Running;
}

bool StartupSequence::AloneWithItsEngine() {
  auto& ui = state_.ui;
  // Only one copy of the program runs at a time.
  bool other = false;
  Step([&] { other = host_.AnotherInstanceRunning(); });
  if (other) {
    ui.MsgBox("It appears that you are already running a copy of this software.\r\n\r\nYou can only run one copy at "
              "a time.\r\n\r\nCheck the system monitor for a list of running applications",
              MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }

  // No folder goes on the library search path: the chamber driver is
  // loaded by its absolute path in the application-data folder. The help
  // Contents caption carries F1; the frame builds it.

  // The engine: without it the program cannot run.
  std::string version;
  try {
    host_.LoadEngine();
    version = host_.EngineVersion();
  } catch (const platform::ProgramEnding&) {
    throw;
  } catch (...) {
    ui.MsgBox("The comminications DLL could not be loaded.\r\n\r\nCheck that the file 'GALVORACONTROL.DLL' is present "
              "alongside the GALVORA.EXE file.",
              MsgButtons::OK, MsgIcon::Critical);
    return false;
  }

  // An engine of another version may corrupt data: the user decides whether to go on.
  if (version != kExpectedEngineVersion) {
    MsgResult r = ui.MsgBox(
        "The comminications DLL version (v" + version + ") is not compatible with this EXE.\r\n\r\nCheck that the file "
            "'GALVORACONTROL.DLL' is present alongside the GALVORA.EXE file and is version " +
            kExpectedEngineVersion +
            "\r\n\r\nUsing the wrong ActiveX version may lead to data corruption\r\n\r\nWould you like to continue anyway?",
        MsgButtons::YesNo, MsgIcon::Exclamation);
    if (r != MsgResult::Yes) return false;
  }

  return true;
}

void StartupSequence::LoadSettingsAndHardware() {
  auto& ui = state_.ui;
  // A warning when the machine has less memory than the program needs.
  Step([&] {
    double total = host_.PhysicalMemory();
    const char decimal = state_.decimalChar.empty() ? '.' : state_.decimalChar[0];
    if (total >= 0 && total < kMinimumPhysicalMemory)
      ui.MsgBox("Warning! The amount of RAM is below 128MB.\r\n\r\nGalvora may have difficulty displaying data and "
                "running experiments.\r\n\r\nTotal physical memory = " +
                    FormatNumber(total / 1048576.0, "0.00", decimal) + "MB\r\n\r\nRecommended RAM is 256MB",
                MsgButtons::OK, MsgIcon::Exclamation);
  });

  // The splash window shows while the rest starts.
  state_.splashDone = false;
  Step([&] { host_.ShowSplash(); });
  ui.DoEvents();

  // Pseudo-random seed from the seconds since midnight.
  Step([&] {
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    std::srand(static_cast<unsigned>(lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec));
  });
  // The user's decimal character.
  Step([&] { state_.decimalChar = GetLocalDecimalChar(); });
  // No analyser has a GPIB handle yet: that is done with the bookings below
  // (nothing in between opens a GPIB device).
  // The help file; the stray admittances are constants and need no loading.
  Step([&] { state_.helpFilePath = DefaultHelpFilePath(); });
  // The booster table, the options and the recent-file list.
  Step([&] { state_.boosters = BoosterModelRows(); });
  Step([&] { state_.loadOptions(); });
  Step([&] { state_.recentFiles.Load(state_.settings); });
  // The hardware list.
  Step([&] { host_.LoadHardwareList(); });
  // No booking of an earlier run survives a start, and no analyser
  // counts as opened (GpibId -1).
  Step([&] { state_.system.ReleaseAll(true); });
  // Chamber settings files the data folder lacks come from the program folder.
  Step([&] {
    // The data folder follows the options loaded above.
    CopyChamberSettingsFiles(paths_.programFolder, paths_.dataFolder.empty() ? state_.dataFolder() : paths_.dataFolder);
  });
  // Folders the user cannot write, or a data folder other than the one asked for.
  Step([&] { ReportFolders(); });
  // The caption names the program's version.
  Step([&] { host_.SetCaption(MainCaption(major_, minor_, revision_)); });
}

void StartupSequence::ReportFolders() {
  auto& ui = state_.ui;
  if (!paths_.appDataFolder.empty()) {
    const std::string why = FolderProblem(paths_.appDataFolder);
    if (!why.empty())
      ui.MsgBox("Galvora cannot write to its application-data folder '" + paths_.appDataFolder + "' (" + why +
                    ").\r\n\r\nIts log, chamber driver copies and calibration files cannot be kept until it can "
                    "be written.",
                MsgButtons::OK, MsgIcon::Exclamation);
  }
  // Only when the data folder was chosen here from the options.
  if (paths_.dataFolder.empty()) {
    const std::string notice = state_.dataFolderNotice ? state_.dataFolderNotice() : std::string();
    if (!notice.empty()) ui.MsgBox(notice, MsgButtons::OK, MsgIcon::Exclamation);
  }
}

void StartupSequence::WaitForTheSplash() {
  // The splash window has had its time.
  for (;;) {
    bool done = true;
    Step([&] { done = state_.splashDone || host_.SplashTimedOut(); });
    if (done) break;
    // Blocks in the event loop, where the splash's timer runs.
    platform::WaitDelay(kSplashPollMs);
  }
}

void StartupSequence::ShowMainWindowAndTimers() {
  auto& ui = state_.ui;
  // The main window.
  Step([&] { host_.ShowMainWindow(); });
  ui.DoEvents();
  // Menus stay disabled until the first project or start dialog is in place.
  Step([&] { host_.EnableMenus(false); });
  // A very large log file may be cleared.
  Step([&] {
    std::error_code ec;
    auto size = fs::file_size(paths_.logFile, ec);
    if (!ec && static_cast<int64_t>(size) > kLogSizeLimit) {
      if (ui.MsgBox("The log file is very large. Do you wish to clear it now?", MsgButtons::YesNo,
                    MsgIcon::Question) == MsgResult::Yes)
        fs::remove(paths_.logFile, ec);
    }
  });
  // Timers, and the reading update rate the performance setting asks for.
  int interval = ReadingIntervalFromPerformanceIndex(state_.options.PerformanceIndex);
  Step([&] { host_.LoadTimers(interval); });
  Step([&] { host_.SetNewReadingInterval(static_cast<int16_t>(interval)); });

}

void StartupSequence::OpenFromCommandLine(const std::string& commandLine, const std::string& id) {
  // Command line, first pass: a project named there opens; without one, the
  // default project and the start dialog.
  if (commandLine.empty()) {
    Step([&] { host_.CreateDefaultProject(); });
    Step([&] { host_.ShowStartDialog(); });
  } else if (id == kIdProject) {
    Step([&] {
      if (!host_.LoadProject(commandLine)) host_.CreateDefaultProject();
    });
    Step([&] { host_.ShowProjectWindow(); });
    Step([&] {
      if (GetShowTipOfDay(state_.settings)) host_.ShowTipOfDay();
    });
  } else if (id != kIdExperiment) {
    // A file the command line cannot open is named, never passed over.
    Step([&] {
      const std::string problem = CommandLineFileProblem(commandLine, id);
      if (problem.find(kOpenErrorText) == 0)
        state_.ui.MsgBox(problem, MsgButtons::OK, MsgIcon::Exclamation, "Error");
      else
        state_.ui.MsgBox(problem, MsgButtons::OK, MsgIcon::Exclamation);
    });
  }
}

void StartupSequence::StartFromCommandLine(const std::string& commandLine) {
  auto& ui = state_.ui;
  ui.DoEvents();
  int slot = state_.runs.FirstFreeSlot();
  if (slot < 0) {
    ui.MsgBox("You cannot run more than " + std::to_string(kExperimentSlots) + " experiments at the same time.",
              MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  // With no project open, the experiment's project-relative names (its
  // schedules, data and impedance files) are read against the folder of
  // its real file (never a link's), as the project it was saved in would
  // read them. The folder is handed to this start alone: the project, and
  // whatever the user does meanwhile, reads and stores names against its
  // own folder.
  const std::string namesFolder =
      ProjectFolder().empty() ? fs::path(commandLine).parent_path().string() : std::string();
  Step([&] { host_.StartExperiment(slot, commandLine, namesFolder); });
}

}  // namespace mainwindow
