#pragma once
// The script host of the program: boxes and yields through the Ui service,
// traces through DbgBox, waits on the program's timers, the unit through
// the command path and the table transfers, the station through a Dde
// link, the test run through the run owner, results from cal.dat. The
// host is handed the calibration context (the PC copy and the hardware
// list) and the run owner.
#include <functional>
#include <optional>
#include <string>

#include "calscripts/CalScript.h"
#include "caltables/CalibrationState.h"
#include "datafiles/DataFileCodes.h"
#include "platform/Dde.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Signal.h"
#include "shared/Resources.h"

class ProjectClass;
class RunControl;
namespace platform {
class Clock;
class Settings;
class Ui;
}  // namespace platform

namespace calscripts {

// Writes cal.tsc and cal.exp for the step into `folder` (the experiment,
// on unit `unit` of the hardware list, recording into cal.dat there);
// returns the path of cal.exp, which becomes the project's last experiment
// file. The schedule's save tells `scheduleSaved` its name, as every
// schedule saved does; the saves show their failures on `ui`, and a failed
// one gives none (the experiment is not written after a failed schedule).
// Both files are dated with `clock`'s time.
std::optional<std::string> WriteCalibrationRun(platform::Ui& ui, const platform::Clock& clock, SystemClass& system,
                                               ProjectClass& project, const CalTestStep& step, int16_t unit,
                                               const std::string& folder,
                                               const std::function<void(const std::string&)>& scheduleSaved = {});
// Starts an experiment file in a run slot; true when it runs.
using RunStarter = std::function<bool(int slot, const std::string& experimentFile)>;
// Writes cal.tsc and cal.exp for the step into `folder` and starts cal.exp
// through `start` in the first free run slot of `runs`. NoSlot when all 16
// are taken (after the box "You cannot run more than 16 at the same
// time"); Failed when either file could not be written (nothing is
// started), the start fails or nobody handed a starter.
RunStart RunCalibrationStep(platform::Ui& ui, const platform::Clock& clock, RunControl& runs, const RunStarter& start, SystemClass& system, ProjectClass& project,
                            const CalTestStep& step, int16_t unit, const std::string& folder,
                            const std::function<void(const std::string&)>& scheduleSaved = {});
// The last result but one of `datFile` for the unit (1-based) and channel,
// read with the reader options given.
bool ReadCalibrationResult(const std::string& datFile, const datafiles::DataFileOptions& options, int unitNumber,
                           int channel, CalRunResult& result);

class ProgramScriptHost : public ScriptHost {
 public:
  // Its boxes go to the calibration context's prompt port; its times come
  // from `clock` and the station's time limit from `settings`. While the
  // host lives, Stop All stops the script: the test it runs is cut short
  // and no further line (no further test) is run.
  ProgramScriptHost(ScriptState& state, platform::Dde& dde, const CalibrationContext& cal, RunControl& runs,
                    ProjectClass& project, platform::Clock& clock, platform::Settings& settings);

  // The window's side: its progress list, front and the calibration place.
  std::function<void(const std::string&)> addText, appendLine;
  std::function<void()> clearProgress, bringToFront;
  std::function<std::string()> place;
  // Shows the text of each station transfer (the window's "DDE message :").
  std::function<void(const std::string&)> stationText;
  // Starts the calibration step's experiment (the program's run start).
  RunStarter startRun;
  // Told the name of the calibration step's schedule as it is saved (the
  // program's project keeps it as its last schedule file).
  std::function<void(const std::string&)> scheduleSaved;
  // The options cal.dat is read with (the program's reader options).
  datafiles::DataFileOptions readerOptions;

  void AddText(const std::string& line) override;
  void AppendLine(const std::string& line) override;
  void Beep() override;
  platform::MsgResult MsgBox(const std::string& prompt, platform::MsgButtons buttons,
                             platform::MsgIcon icon) override;
  std::optional<std::string> InputBox(const std::string& prompt) override;
  void Trace(const std::string& line) override;
  void DoEvents() override;
  void WaitDelay(int64_t ms) override;
  int64_t NowMs() override;
  double OleNow() override;
  platform::Ui& Prompts() override;
  bool SendCommand(int16_t unit, const std::string& command) override;
  bool ReadTable(int16_t unit, int table, std::string& packed) override;
  bool WriteTable(int16_t unit, int table, const std::string& packed) override;
  std::string SendDDE(const std::string& request) override;
  RunStart RunSchedule(const CalTestStep& step, int16_t unit) override;
  bool CalibrationRunInProgress() override;
  void SetCalibrationRunInProgress(bool on) override;
  bool ReadLastResult(int unitNumber, int channel, CalRunResult& result) override;
  void BringToFront() override;
  void ClearProgress() override;
  int16_t OptionCard(int16_t unit) override;
  void CreateDefaults(int16_t unit) override;

 private:
  ScriptState& state_;
  platform::Dde& dde_;
  CalibrationContext cal_;
  RunControl& runs_;
  ProjectClass& project_;
  platform::Clock& clock_;
  platform::Settings& settings_;
  platform::Connection stopAll_;
};

}  // namespace calscripts
