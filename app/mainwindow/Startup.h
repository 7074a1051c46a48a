#pragma once
// The program's start-up, step by step in its fixed order, over the few
// things it needs of the windows and the engine (StartupHost). The main
// window runs it once when it loads; tests run it against a fake host.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/AppServices.h"
#include "shared/ChamberSettingsFiles.h"
#include "shared/PowerBoosterTable.h"

class RunControl;
class RecentFileList;
namespace platform {
class Settings;
class Ui;
}  // namespace platform
class SystemClass;
struct OptionsType;

namespace mainwindow {

// What the start-up needs of its surroundings.
class StartupHost {
 public:
  virtual ~StartupHost() = default;
  // Another copy of the program holds the single-instance lock.
  virtual bool AnotherInstanceRunning() = 0;
  // Loads the engine host and the engine control; throws when it can't.
  virtual void LoadEngine() = 0;
  // The engine's GetVersion; throws when the call fails.
  virtual std::string EngineVersion() = 0;
  virtual double PhysicalMemory() = 0;
  virtual void ShowSplash() = 0;
  // The splash's timer has fired, 3000 ms after the splash was shown.
  virtual bool SplashTimedOut() = 0;
  // Makes the main window visible (maximised) and unloads the splash.
  virtual void ShowMainWindow() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void EnableMenus(bool enabled) = 0;
  // SystemClass.Load: reads hardware.cfg; reports its own failures.
  virtual void LoadHardwareList() = 0;
  // Loads the program-wide timers (housekeeping, graph update).
  virtual void LoadTimers(int graphUpdateIntervalMs) = 0;
  // The engine's NewReadingInterval; throws when the engine refuses it.
  virtual void SetNewReadingInterval(int16_t ms) = 0;
  // The project model and its windows.
  virtual bool LoadProject(const std::string& path) = 0;
  virtual void CreateDefaultProject() = 0;
  virtual void ShowStartDialog() = 0;  // modal
  virtual void ShowProjectWindow() = 0;
  virtual void ShowTipOfDay() = 0;     // modal
  // Hands an experiment file to the run control in the given slot, its
  // project-relative names read against `namesFolder` (empty: the project
  // folder); false when it could not be started (the run control has
  // reported why).
  virtual bool StartExperiment(int slot, const std::string& path, const std::string& namesFolder) = 0;
};

// Folders and files the start-up works on.
struct StartupPaths {
  std::string programFolder;  // holds the chamber .set files
  std::string dataFolder;     // empty: the data folder the options give
  std::string logFile;
  std::string appDataFolder;  // empty: not checked
};

inline constexpr double kMinimumPhysicalMemory = 132120576.0;  // 126 MiB
inline constexpr int64_t kLogSizeLimit = 1048576;
// How often the wait behind the splash looks whether the splash is done.
inline constexpr int64_t kSplashPollMs = 20;
inline constexpr const char* kExpectedEngineVersion = "1.6.0.0";

// What the start-up works on of the program's state, handed in by the main
// window (tests hand in their session's): the flag the splash's timer sets
// (cleared before the splash shows), the user's decimal character it sets
// from the regional settings, the options it reads once they are loaded,
// the hardware list whose bookings it releases, the runs a command-line
// experiment takes the first free slot of, the notice about a data
// folder other than the one the options ask for, the recent-file list it
// loads, the power-booster table it fills, the path of the help's start
// page it sets, the prompt port its questions and warnings go to and the
// settings store the tip of the day's choice is read from.
struct StartupState {
  bool& splashDone;
  std::string& decimalChar;
  const OptionsType& options;
  SystemClass& system;
  RunControl& runs;
  std::function<std::string()> dataFolderNotice;
  RecentFileList& recentFiles;
  std::vector<PowerBoosterLimitsType>& boosters;
  std::string& helpFilePath;
  platform::Ui& ui;
  platform::Settings& settings;
  // Loads the options (with the decimal character and the data folder they
  // fix); the data folder the loaded options give.
  std::function<void()> loadOptions{};
  std::function<std::string()> dataFolder{};
};

// The whole command line after the program name as one path: arguments
// joined by blanks, cut at a NUL, trimmed of blanks; quotes are kept.
std::string CommandLineText(const std::vector<std::string>& args);
// What the user is told about a file named on the command line that is
// neither a project nor an experiment (`id` its file id): the File menu's
// open messages for a missing or unreadable file and for an unknown one.
// "" for a project or an experiment.
std::string CommandLineFileProblem(const std::string& path, const std::string& id);

// "Galvora v1.6.0": major, minor and revision without leading zeros.
std::string MainCaption(int major, int minor, int revision);

enum class StartupResult { Running, EndProgram };

class StartupSequence {
 public:
  StartupSequence(StartupHost& host, StartupState state, StartupPaths paths, int versionMajor, int versionMinor,
                  int versionRevision)
      : host_(host),
        state_(std::move(state)),
        paths_(std::move(paths)),
        major_(versionMajor),
        minor_(versionMinor),
        revision_(versionRevision) {}
  // Runs the start-up. EndProgram: one of the three ending steps was taken
  // (another instance, no engine, wrong engine version answered No); the
  // caller ends the process at once. The start-up is the entry point of
  // what it runs: a program's end begun at any of its waits (File > Exit,
  // the close button or a signal while a run named on the command line
  // starts) stops it there, and it returns Running, leaving the end to
  // the caller, which enters no main loop once the end has begun.
  StartupResult Run(const std::string& commandLine);

 private:
  StartupResult RunStages(const std::string& typed);
  // The start's stages, in order. False from the first: end the program.
  bool AloneWithItsEngine();
  void LoadSettingsAndHardware();
  void WaitForTheSplash();
  void ShowMainWindowAndTimers();
  // The command line's file: a project opens, an experiment starts.
  void OpenFromCommandLine(const std::string& commandLine, const std::string& id);
  void StartFromCommandLine(const std::string& commandLine);
  // Tells the user which of the program's folders cannot be written, and
  // why, and when the data folder is not the one the options ask for.
  void ReportFolders();

  StartupHost& host_;
  StartupState state_;
  StartupPaths paths_;
  int major_, minor_, revision_;
};

}  // namespace mainwindow
