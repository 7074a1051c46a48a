/*
 * Checks the four chosen firmware names, then carries one upgrade from opening the serial port to
 * closing it. SendUpgrade refuses an empty name, a missing or damaged file and a port that does
 * not open, in that order, before it marks itself busy and asks the user to power the unit.
 * Program then leads a BootMonitor through wake-up, download and boot, and goes no further when
 * the wake-up or the download fails. The chooser helpers serve the window's boxes and share no
 * state with a run.
 */
#include "firmware/FirmwareUpgrade.h"

#include "firmware/SRecord.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DialogPaths.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "platform/ProgramEnd.h"

namespace firmware {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

constexpr const char* kDspFilter = "Prg mem files (*.mpm)|*.mpm|";

void VerificationFailure(platform::Ui& ui, const std::string& text) {
  ui.MsgBox(text, MsgButtons::OK, MsgIcon::Critical, "File Verification Failure");
}

}  // namespace

platform::FileDialogOptions ChooserOptions(FirmwareBox box, const std::string& boxText, const std::string& lastFolder) {
  platform::FileDialogOptions o;
  // The box's folder; an empty box starts in the project's folder, else
  // where the last firmware file lies, else the documents folder.
  o.initialDir = !boxText.empty() ? TrimToDir(boxText)
                                  : KindStartFolder({}, lastFolder, [] { return GetPathSpecialfolder(CSIDL_PERSONAL); });
  // A DSP box holds a base path, so the name offered for it has no extension; the marshalling box
  // offers its full path.
  o.fileName = boxText;
  o.fileMustExist = true;
  o.overwritePrompt = false;
  switch (box) {
    case FirmwareBox::Marshalling:
      o.title = "Choose an S-Record to download";
      o.filter = "S-Record Releases (*.s19)|*.s19|S-Record Debug (*.dbg)|*.dbg|";
      break;
    case FirmwareBox::MainDsp:
      o.title = "Choose a Main Channel DSP S-Record";
      o.filter = kDspFilter;
      break;
    case FirmwareBox::TempDsp:
      o.title = "Choose a Temperature Channel DSP S-Record";
      o.filter = kDspFilter;
      break;
    case FirmwareBox::OptionDsp:
      o.title = "Choose an Option Channel DSP S-Record";
      o.filter = kDspFilter;
      break;
  }
  return o;
}

std::string ChosenBoxText(FirmwareBox box, const std::string& chosenPath) {
  return box == FirmwareBox::Marshalling ? chosenPath : TrimOffOwnExt(chosenPath, {".mpm", ".mdm"});
}

int SelectedPort(int storedComPort) { return storedComPort >= 1 && storedComPort <= 4 ? storedComPort : 1; }

std::string ErrorLogPath() { return GetPathAppData() + "/ErrLog.txt"; }

bool validateSrecFileName(const Configuration& cfg, platform::Ui& ui) {
  const auto files = FirmwareSet(cfg);
  // Existence is checked for the whole set first, so a missing seventh file is reported ahead of
  // damage in the first.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!FileExists(files[i].path)) {
      // The marshalling file is named as given; a DSP file by its base and
      // extension.
      VerificationFailure(ui, files[i].path + " does not exist.");
      return false;
    }
  }
  // Every file is read and checked before the port opens: the unit's code
  // is erased before the first file goes, so a damaged one must never start.
  for (const FirmwareFile& f : files) {
    if (auto fault = CheckSRecordFile(f.path)) {
      VerificationFailure(ui, SRecordFaultMessage(f.path, *fault));
      return false;
    }
  }
  return true;
}

UpgradeRun::UpgradeRun(platform::Serial& port, platform::Ui& ui, platform::Clock& clock, BootTimings timings,
                       std::string logPath, LogViewer viewLog, ProgramEnding ending)
    : port_(port),
      ui_(ui),
      clock_(clock),
      timings_(timings),
      logPath_(std::move(logPath)),
      viewLog_(std::move(viewLog)),
      ending_(std::move(ending)) {}

void UpgradeRun::SendUpgrade(const Configuration& cfg, int comPort) {
  // A run's waits serve the event loop, so the window can call again while one is going on; the
  // second call must not touch the port the first one holds.
  if (busy_) return;
  if (cfg.MarshallingCode.empty() || cfg.ChannelCode.empty() || cfg.TmpChannelCode.empty() ||
      cfg.OpChannelCode.empty()) {
    ui_.MsgBox("You must specify all four filenames", MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  // Checked ahead of Open, so a refused set of files leaves the port untouched.
  if (!validateSrecFileName(cfg, ui_)) return;
  if (!port_.Open(comPort)) {
    ui_.MsgBox("Could not open COM Port!", MsgButtons::OK, MsgIcon::Critical, "COM Port Error");
    return;
  }
  // The port and the busy flag last exactly this run, whichever way it ends.
  struct EndOfRun {
    // Built only after Open has succeeded, so a port that did not open is not closed here. From
    // then on each way out, a cancelled checklist included, passes through the destructor.
    UpgradeRun& run;
    ~EndOfRun() {
      const platform::InDestructor inDestructor;
      // The port closes before the flag drops, so Busy() stays true for as long as the run holds
      // the port.
      run.port_.Close();
      run.busy_ = false;
    }
  } endOfRun{*this};
  busy_ = true;
  const std::string checklist = "- Ensure that the 7350 unit is switched off.\n- Connect serial cable to COM" +
                                std::to_string(comPort) +
                                " and the 7350 unit.\n- Switch the 7350 unit on, then click OK within a few seconds.";
  // The port is already open while the user reads this, so a click on OK leads straight to the
  // wake-up. Any other answer ends the run before a byte is sent.
  if (ui_.MsgBox(checklist, MsgButtons::OKCancel, MsgIcon::Information, "Preparation Checklist") !=
      MsgResult::OK)
    return;
  // ProgramEndingStop does not derive from std::exception, so it needs its own handler; with the
  // second one alone it would escape to the window.
  try {
    // Declared inside the try block, so the busy cursor is gone before a handler shows its
    // message.
    platform::BusyCursor busy;
    Program(cfg);
  } catch (const ProgramEndingStop&) {
    // The program ends: the port closes, nothing more is sent or asked.
  } catch (const std::exception&) {
    ui_.MsgBox("Error occurred while attempting to transmit S-Record!", MsgButtons::OK, MsgIcon::Critical,
               "S-Record Error");
  }
}

void UpgradeRun::Program(const Configuration& cfg) {
  BootMonitor monitor(port_, ui_, clock_, timings_, ending_);
  if (!monitor.startBootLoader()) {
    ui_.MsgBox(
        "Unable to initiate the boot loader mode!\nEnsure that you have selected the correct COM Port, then try "
        "again.\nMake sure that you click OK as soon as you turn the 7350 on.",
        MsgButtons::OK, MsgIcon::Critical, "Boot Loader Error");
    monitor.status("Programming Complete...");
    return;
  }
  // Download has already shown which step failed, so the run ends without another message.
  if (!monitor.Download(FirmwareSet(cfg))) return;
  if (ui_.MsgBox("Do you wish to boot the 7350?", MsgButtons::YesNo, MsgIcon::Question,
                 "Serial Programming Complete") == MsgResult::Yes) {
    // An empty result passes over both messages below, because Boot has told the user by then.
    if (auto result = monitor.Boot(logPath_)) {
      if (result->count != 0) {
        // The viewer is optional. Calling an empty std::function would throw, and SendUpgrade
        // would report that as a transmission error.
        if (ui_.MsgBox("One or more channels have not booted.\nWould you like to view error messages?",
                       MsgButtons::YesNo, MsgIcon::Information,
                       "Failed To Boot All Channels") == MsgResult::Yes &&
            viewLog_)
          viewLog_(logPath_);
      } else {
        ui_.MsgBox("All channels have booted successfully.", MsgButtons::OK, MsgIcon::Information,
                   "All Channels Booted Successfully");
      }
    }
  } else {
    ui_.MsgBox("You may switch off the 7350.", MsgButtons::OK, MsgIcon::Information,
               "Serial Programming Complete");
  }
  monitor.status("Programming Complete...");
}

}  // namespace firmware
