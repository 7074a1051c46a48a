#pragma once
// The program-wide timers of the run control: automatic project backup,
// the free-disk-space check, the free-memory display, the help hint, the
// round robin of live-graph redraws, the watchdog of an engine start and
// the hidden mock-error timer. One object, loaded once at start-up and
// kept until the program ends; its timers tick on the host loop through
// the program's timer service, so a tick never interrupts running code.
//
// Every rule a tick follows is a function here over plain inputs; the
// ticks only gather the inputs and write the results.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Timer.h"

class ProjectClass;
class RunControl;
struct DiskOptionsType;

namespace platform {
class Clock;
class Ui;
}

namespace run {

class ProgramTimers;

// ---- Rules -----------------------------------------------------------------

// The next redraw turn: the first occupied slot after `current`, else 0
// (whether or not slot 0 is occupied).
int16_t NextGraphUpdateSlot(int16_t current, const std::array<bool, 16>& occupied);

// One look at the disk: what the tick writes and how it goes on.
struct DiskCheckResult {
  std::string status{};      // status text; empty: none written
  bool belowLimit = false;   // flash the status line and beep
  int64_t nextIntervalMs = 0;
};
// freeBytes and totalBytes as the disk reports them (both above -1);
// drive as the options keep it (a letter, or a mount point).
DiskCheckResult DiskSpaceCheck(const std::string& drive, double freeBytes, double totalBytes, float freeSpaceLimitMb,
                               bool showRegularMessage);

// One file system the disk check looks at: the drive of the options, or
// the folder a running experiment records into.
struct DiskLook {
  std::string place;
  double freeBytes = -1;
  double totalBytes = -1;
};
// The folders of the data files that running experiments record into, in
// the order given, one to a file system: a folder whose file system is
// that of `drive` or of an earlier folder is left out. fileSystemOf gives
// a file system's identity, or -1 when unknown (the folder is then kept).
std::vector<std::string> DataFileFolders(const std::string& drive, const std::vector<std::string>& dataFiles,
                                         const std::function<int64_t(const std::string&)>& fileSystemOf);
// The look the check reports: the one with the least free space.
const DiskLook& TightestDisk(const std::vector<DiskLook>& looks);

// " Free memory = 1234MB (567MB physical)"
std::string FreeMemoryText(double freeBytes, double freePhysicalBytes);

// The mock-error box for a draw n of 0-49; empty when none is shown.
std::string MockErrorText(int n);

// ---- The timers --------------------------------------------------------------

inline constexpr int64_t kWatchdogMs = 10000;
inline constexpr int32_t kStatusRed = 0x0000FF;   // 0x00BBGGRR
inline constexpr int32_t kStatusGrey = 0xC0C0C0;

// What the ticks read: the open project (its backup), the run owner (the
// start under way, the runs' data files), the disk options and when the
// next automatic backup is due.
struct TimersContext {
  ProjectClass& project;
  RunControl& runs;
  const DiskOptionsType& disk;
  double& nextBackup;
  // The data folder, whose file system a drive letter stands for.
  std::function<std::string()> dataFolder;
  // The prompt port the ticks write the status line to and show their
  // boxes on, asked at each tick: the timers outlive any one Ui a test
  // installs.
  std::function<platform::Ui&()> ui;
  // The clock the backup ticks and backups are dated by, asked at each
  // tick as the Ui is.
  std::function<platform::Clock&()> clock;
};

class frmTimers {
 public:
  // `owner` keeps the timers, the status line's colour and the watchdog's
  // flag.
  frmTimers(ProgramTimers& owner, const TimersContext& context);
  ~frmTimers();
  frmTimers(const frmTimers&) = delete;
  frmTimers& operator=(const frmTimers&) = delete;

  platform::Timer tmrBackup;
  platform::Timer tmrDisk;
  platform::Timer tmrRAM;
  platform::Timer tmrHelp;
  platform::Timer tmrGraphUpdate;
  platform::Timer tmrAntilockExpStart;
  platform::Timer tmrError;

  void tmrBackup_Timer();
  // Looks at the drive of the options and at the file system of every
  // running experiment's data file, and reports the one with least room.
  void tmrDisk_Timer();
  void tmrRAM_Timer();
  void tmrHelp_Timer();
  void tmrGraphUpdate_Timer();
  void tmrAntilockExpStart_Timer();
  void tmrError_Timer();

  // The slot 0-15 whose live graphs redraw at every new reading.
  int16_t GraphUpdateSlot() const { return graphUpdateSlot_; }

  // What the ticks reach outside the run control. Each has the program's
  // own behaviour until replaced (tests replace them).
  struct Hooks {
    // The status line's background (0x00BBGGRR), drawn at once.
    std::function<void(int32_t)> statusBackColour{};
    // Free and total bytes of a drive; -1 and -1 after writing the error
    // to the status line.
    std::function<void(const std::string&, double&, double&)> freeDiskSpace{};
    // The identity of the file system that holds a drive (as the options
    // keep it) or a folder; -1 when it cannot be told.
    std::function<int64_t(const std::string&)> fileSystemOf{};
    // The name the status line gives a drive or folder.
    std::function<std::string(const std::string&)> diskShown{};
    // Backs the open project up.
    std::function<void()> performBackup{};
    // Available memory (physical and swap) and physical memory, in bytes.
    std::function<double()> freeMemory{};
    std::function<double()> freePhysicalMemory{};
    // A uniform number from 0 up to 1.
    std::function<double()> random{};
  };
  Hooks& hooks() { return hooks_; }

 private:
  // The drive of the options and the data-file folders that could be
  // read; empty when the drive itself could not be read.
  std::vector<DiskLook> LookAtDisks();

  ProgramTimers& owner_;
  TimersContext context_;
  Hooks hooks_;
  int16_t graphUpdateSlot_ = 0;
  bool diskBusy_ = false;
};

// The program's timers and what they reach, one set per session: made by
// the first Load and kept until the session ends (or Unload).
class ProgramTimers {
 public:
  ProgramTimers();
  ~ProgramTimers();
  ProgramTimers(const ProgramTimers&) = delete;
  ProgramTimers& operator=(const ProgramTimers&) = delete;

  // nullptr before the first Load.
  frmTimers* Timers() const { return timers_.get(); }
  // Loads the timers when they are not loaded and sets the round-robin
  // interval (the start-up and the options dialog give it from the
  // options' PerformanceIndex).
  frmTimers& Load(int32_t graphUpdateIntervalMs, const TimersContext& context);
  void Unload();

  // How the program draws the status line's background (0x00BBGGRR) at
  // once; the windows library sets it. Timers loaded later use it too.
  void SetStatusBackColourHandler(std::function<void(int32_t)> handler);
  void StatusBackColour(int32_t colour) const;

  // Set by the start watchdog's tick; the start sequence clears it when it
  // arms the watchdog and after it has judged the wait.
  bool AntiLockExpStartTimedOut = false;
  // The start watchdog as the start sequence uses it: arming clears the
  // flag and starts a 10-second count; disarming stops the count and
  // clears the flag. Without loaded timers the watchdog never fires.
  void ArmExpStartWatchdog();
  void DisarmExpStartWatchdog();

 private:
  std::function<void(int32_t)> statusBackColour_;
  std::unique_ptr<frmTimers> timers_;
};

}  // namespace run
