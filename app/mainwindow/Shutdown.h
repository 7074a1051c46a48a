#pragma once
// The orderly end of the program when the main window is asked to close:
// the questions, the registry values, the engine's transfers aborted, the
// chamber driver terminated, the help closed, then the process ends.
//
// Closing while experiments run always asks first (whatever ConfirmExit
// says) and tells the user that recording stops; on Yes the engine's
// transfers are aborted and every run's data file is checked and, when
// the engine left it without its closing summary, completed.
#include <string>
#include <utility>
#include <vector>

#include "platform/FileIdentity.h"
#include "shared/InstrumentCommand.h"

class RunControl;
struct OptionsType;
namespace platform {
class Settings;
class Ui;
}  // namespace platform

namespace mainwindow {

class ShutdownHost {
 public:
  virtual ~ShutdownHost() = default;
  // File, Save Project (asks for a file when the project has none).
  virtual void SaveProject() = 0;
  virtual std::string ProjectLastSaveLocation() = 0;
  // The engine's AbortDataTransfer: ends every experiment and instrument.
  virtual bool AbortDataTransfer() = 0;
  // Leaves a run's data file complete (closing summary present),
  // repairing it when the run could not close it; only while `path` still
  // leads to the file the engine created for the run (`file`): whatever
  // has taken its name since is left alone. What the repair would show
  // goes to `ui`, the shut-down's own.
  virtual void EnsureDataFileComplete(const std::string& path, const platform::FileIdentity& file,
                                      platform::Ui& ui) = 0;
  // The chamber driver: bound at all, and its terminate call (heater off);
  // TcTerminate reports the driver's own text when it fails.
  virtual bool ChamberDriverLoaded() = 0;
  virtual bool TcTerminate(bool heaterOff) = 0;
  virtual void SetChamberDriverLoaded(bool loaded) = 0;
  // Ends the process at once; no window's own unload runs.
  virtual void EndProcess() = 0;
};

enum class ShutdownResult { Cancelled, Ended };

// Who is there to answer: the user (File > Exit, closing the main window),
// or nobody (a termination signal, the session manager ending the
// session). Unanswered, the shut-down asks nothing and shows no box: the
// running experiments are ended as after the user's Yes, and the project
// is not saved (File > Exit saves it only when the user says so).
enum class ShutdownAsk { User, Nobody };

inline constexpr const char* kExitQuestion = "Are you sure you wish to exit Galvora";
inline constexpr const char* kSaveBeforeExitQuestion = "Do you wish to save your current project before exiting?";
// "There is 1 experiment running." / "There are n experiments running." ...
std::string RunningExperimentsExitQuestion(int running);

// Each run's data file with what the file is, as the engine created it:
// what the program's end and a shut-down of data collection complete.
std::vector<std::pair<std::string, platform::FileIdentity>> RunsDataFiles(RunControl& runs);

// Each run's impedance data file that the program writes (GPIB mode) is
// ended as the run's end ends it (its end marker, then closed): what the
// program's end leaves of a run's files besides the .dat completions.
void EndImpedanceFiles(RunControl& runs);

// MDIForm_QueryUnload over the runs and the options (ConfirmExit,
// WarnUnsavedProject): Cancelled keeps the program alive.
// `commands`: the command host whose instruments count as not created once
// the engine has ended; `ui` asks the questions and shows what the
// shut-down's calls show (with nobody to answer, a Ui that asks nobody:
// UnattendedUi), `settings` keeps the clean exit and the project to open
// next time; `ask` whether anybody answers.
ShutdownResult QueryUnload(ShutdownHost& host, RunControl& runs, const OptionsType& options, CommandHost& commands,
                           platform::Ui& ui, platform::Settings& settings, ShutdownAsk ask = ShutdownAsk::User);

}  // namespace mainwindow
