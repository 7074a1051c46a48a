#pragma once
// What the firmware upgrade window decides: its file choosers' settings and
// results, the checks before a run, and the "Send Upgrade" run from the
// opening of the port to its closing. The window only reads its boxes and
// calls these.
#include <functional>
#include <string>

#include "firmware/BootMonitor.h"
#include "firmware/ProgFunctions.h"
#include "platform/DialogTypes.h"
#include "platform/Serial.h"

namespace firmware {

// The four file boxes, in the window's order.
enum class FirmwareBox { Marshalling, MainDsp, TempDsp, OptionDsp };

// The file chooser of a box showing `boxText`; `lastFolder` is where the
// firmware files already chosen lie (empty when none is).
platform::FileDialogOptions ChooserOptions(FirmwareBox box, const std::string& boxText,
                                           const std::string& lastFolder = {});
// What a box shows for the chosen path: the marshalling file as chosen,
// a DSP code as its base path, the chosen file without its own extension
// (".mpm" or ".mdm"): "dsp 2.1.mpm" gives "dsp 2.1", never the "dsp 2" of
// another version's files.
std::string ChosenBoxText(FirmwareBox box, const std::string& chosenPath);

// The port a stored number selects: 1-4 as stored, COM 1 for anything else.
int SelectedPort(int storedComPort);

// The error log beside the settings.
std::string ErrorLogPath();

// Every firmware file exists and is well-formed S-record text; the first
// that is not is reported through `ui` ("File Verification Failure") and
// false returned.
bool validateSrecFileName(const Configuration& cfg, platform::Ui& ui);

class UpgradeRun {
 public:
  using LogViewer = std::function<void(const std::string& logPath)>;
  // `ui` asks and tells the user and shows the progress, `clock` times the
  // conversation's waits; `ending` tells the conversation that the program
  // has begun to end.
  UpgradeRun(platform::Serial& port, platform::Ui& ui, platform::Clock& clock, BootTimings timings,
             std::string logPath, LogViewer viewLog, ProgramEnding ending = {});

  // "Send Upgrade" with the window's names and the selected port (1-4).
  // Does nothing while a run is going on.
  void SendUpgrade(const Configuration& cfg, int comPort);
  bool Busy() const { return busy_; }

 private:
  void Program(const Configuration& cfg);

  platform::Serial& port_;
  platform::Ui& ui_;
  platform::Clock& clock_;
  BootTimings timings_;
  std::string logPath_;
  LogViewer viewLog_;
  ProgramEnding ending_;
  bool busy_ = false;
};

}  // namespace firmware
