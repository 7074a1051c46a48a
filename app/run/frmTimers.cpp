/*
 * Does the program's periodic work on the host loop. The disk, memory, graph and mock-error ticks
 * collect their inputs from the context and the replaceable hooks, let a free function decide, and
 * then write the result out. The constructor fills the hooks, binds the ticks and starts four of
 * the timers; the graph, watchdog and mock-error timers are only given an interval there.
 * ProgramTimers owns the one frmTimers, which refers back to it for the status colour and the
 * watchdog flag, so the owner has to live longer.
 */
#include "run/frmTimers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <sys/stat.h>

#include "dialogs/BackupSchedule.h"
#include "shared/DialogState.h"
#include "experiment/Project.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Backup.h"
#include "shared/DiskOptions.h"
#include "shared/Format.h"
#include "shared/DbgTrace.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "platform/Clock.h"
#include "platform/ProgramEnd.h"

namespace run {

namespace {

constexpr double kMegabyte = 1048576.0;

// Cuts the fraction off instead of rounding, so 1999.9 MB free shows as 1999 and not as 2000. The
// value must fit a long long.
std::string Whole(double v) { return std::to_string(static_cast<long long>(std::trunc(v))); }

std::string TwoPlaces(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

// ---- Rules -----------------------------------------------------------------

int16_t NextGraphUpdateSlot(int16_t current, const std::array<bool, 16>& occupied) {
  // With slots 3 and 5 occupied the turns run 0, 3, 5, 0: the search does not wrap round but falls
  // back to 0 once nothing higher is occupied. A current of 15 ends the loop at once, and the test
  // on i keeps a negative current from indexing before the array.
  for (int i = current + 1; i < 16; ++i)
    if (i >= 0 && occupied[static_cast<size_t>(i)]) return static_cast<int16_t>(i);
  return 0;
}

DiskCheckResult DiskSpaceCheck(const std::string& drive, double freeBytes, double totalBytes, float freeSpaceLimitMb,
                               bool showRegularMessage) {
  DiskCheckResult r;
  const double freeMb = freeBytes / kMegabyte;
  const double totalMb = totalBytes / kMegabyte;
  // A file system that reports no size counts as unused rather than
  // dividing by nothing.
  const double used = totalMb > 0 ? 100.0 - freeMb / totalMb * 100.0 : 0.0;
  // A drive letter is followed by its colon ("C: = "), a folder by nothing.
  const bool letter = drive.size() == 1 && std::isalpha(static_cast<unsigned char>(drive[0]));
  const std::string head = " Free disk space on " + drive + (letter ? ": = " : " = ");
  // Free space equal to the limit is still enough. The comparison is made in float, the limit's
  // own type, so a limit such as 100.1 is not missed through the extra digits of a double.
  if (static_cast<float>(freeMb) >= freeSpaceLimitMb) {
    // Without the regular message the status stays empty, and the tick then leaves the status line
    // alone.
    if (showRegularMessage)
      r.status = head + Whole(freeMb) + " MB out of " + Whole(totalMb) + " MB total (" + Whole(used) + "% used)";
    r.nextIntervalMs = 30000;
    return r;
  }
  // Below the limit the text is given whatever showRegularMessage says. Two decimals let a fall
  // from 12.40 to 12.35 MB show, which whole megabytes would hide.
  r.belowLimit = true;
  r.nextIntervalMs = 1000;
  r.status = head + TwoPlaces(freeMb) + " MB out of " + TwoPlaces(totalMb) + " MB total (" + TwoPlaces(used) +
             "% used)";
  return r;
}

std::vector<std::string> DataFileFolders(const std::string& drive, const std::vector<std::string>& dataFiles,
                                         const std::function<int64_t(const std::string&)>& fileSystemOf) {
  // Starting with the drive's own file system keeps out data files that lie on it. Say the drive
  // is on 1 and the files are /a/x on 1, /b/y and /b/z on 2, and /c/w on 2: the result is /b
  // alone.
  std::vector<int64_t> seen{fileSystemOf(drive)};
  std::vector<std::string> folders;
  for (const std::string& file : dataFiles) {
    const size_t slash = file.rfind('/');
    // A bare file name has no folder to look at.
    if (slash == std::string::npos) continue;
    // For a file directly under the root, substr would give an empty folder name.
    const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
    // Names are compared before file systems, so a folder whose file system is unknown is still
    // listed once, however many files it holds.
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    const int64_t id = fileSystemOf(folder);
    // -1 is no identity: two different folders with unknown file systems are both kept.
    if (id != -1 && std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    folders.push_back(folder);
  }
  return folders;
}

const DiskLook& TightestDisk(const std::vector<DiskLook>& looks) {
  // looks must not be empty, as the end iterator would be dereferenced. Free bytes count, not
  // percentages, and on a tie the earlier entry wins. The reference points into looks and is valid
  // only as long as that vector is.
  return *std::min_element(looks.begin(), looks.end(),
                           [](const DiskLook& a, const DiskLook& b) { return a.freeBytes < b.freeBytes; });
}

std::string FreeMemoryText(double freeBytes, double freePhysicalBytes) {
  return " Free memory = " + Whole(freeBytes / kMegabyte) + "MB (" + Whole(freePhysicalBytes / kMegabyte) +
         "MB physical)";
}

std::string MockErrorText(int n) {
  switch (n) {
    case 1:
      return "Serious Error! Excessive moisture detected on backplane! Please remove sync plug and press OK to "
             "continue.";
    case 2: return "Serious Error! Kink detected in ethernet cable! Please straighten cable and press OK to continue.";
    case 3: return "Serious Error! Lifeform detected inside 7350 PSU! Please evict lifeform and press OK to continue.";
    case 4:
      return "Serious Error! No software bugs detected! Please introduce some bugs and press OK to continue.";
    case 5: return "Serious Error! Paint chipped on 7350 front panel! Please recoat and press OK to continue.";
    case 6: return "Serious Error! Could not trap mouse! Clean dirty ball(s) and press OK to continue.";
    // Two draws share this text, which makes it twice as likely as the others.
    case 7:
    case 8:
      return "Serious Error! Monitor screen out of focus. Please stand further back and press OK to continue.";
    case 9: return "Serious Error! Too many cooks! Ask some to leave the room and press OK to continue.";
    case 10:
      return "Serious Error! Spam detected in CD drive! Please find target/sauce and press OK to continue.";
    case 11:
      return "Serious Error! User training level too low! Please read manual 5 times and press OK to continue.";
    case 12:
      return "Serious Error! Salary has not risen above critical level! Please ask for a rise and press OK to "
             "continue.";
    case 13: return "Serious Error! P0rn detected on harddisk! Please hide it better and press OK to continue.";
    case 14:
      return "Serious Error! IP address conflict! Another PC is using this PC's IP address. Please ask it to leave "
             "and press OK to continue.";
    case 15:
      return "Serious Error! Mains voltage dip encountered. Please add more coal and press OK to continue.";
    default: return {};
  }
}

// ---- The timers --------------------------------------------------------------

frmTimers::frmTimers(ProgramTimers& owner, const TimersContext& context) : owner_(owner), context_(context) {
  // Goes through the owner at each call, so a handler set after the timers were loaded is used as
  // well.
  hooks_.statusBackColour = [&owner](int32_t colour) { owner.StatusBackColour(colour); };
  hooks_.freeDiskSpace = [this, folder = context.dataFolder](const std::string& d, double& f, double& t) {
    GetFreeDiskSpace(d, f, t, folder, context_.ui);
  };
  hooks_.fileSystemOf = [folder = context.dataFolder](const std::string& place) -> int64_t {
    // A drive letter stands for the data folder's file system.
    const std::string path = !place.empty() && place[0] == '/' ? place : folder();
    struct stat st {};
    // Paths on the same file system share one st_dev, which is what DataFileFolders compares. A
    // path that stat cannot reach gives -1.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_dev) : -1;
  };
  hooks_.diskShown = [folder = context.dataFolder](const std::string& place) { return DiskShownName(place, folder); };
  hooks_.performBackup = [this] { PerformBackUp(context_.ui(), context_.clock(), context_.project); };
  hooks_.freeMemory = [] { return GetFreeMemory(); };
  hooks_.freePhysicalMemory = [] { return GetFreePhysicalMemory(); };
  // The generator is seeded once and lives inside the mutable lambda, so each draw carries on the
  // same sequence.
  hooks_.random = [gen = std::mt19937{std::random_device{}()}]() mutable {
    return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
  };

  // The handlers are bound before any timer starts. They hold this, so the object has to stay at
  // its address.
  tmrBackup.OnTick([this] { tmrBackup_Timer(); });
  tmrDisk.OnTick([this] { tmrDisk_Timer(); });
  tmrRAM.OnTick([this] { tmrRAM_Timer(); });
  tmrHelp.OnTick([this] { tmrHelp_Timer(); });
  tmrGraphUpdate.OnTick([this] { tmrGraphUpdate_Timer(); });
  tmrAntilockExpStart.OnTick([this] { tmrAntilockExpStart_Timer(); });
  tmrError.OnTick([this] { tmrError_Timer(); });

  tmrGraphUpdate.SetInterval(1000);
  tmrAntilockExpStart.SetInterval(kWatchdogMs);
  tmrError.SetInterval(60000);
  // The first ticks come ten seconds apart, at 30, 40, 50 and 60 seconds, so their status texts do
  // not replace one another at once. From then on the disk timer takes its interval from each
  // check.
  tmrBackup.Start(30000);
  tmrDisk.Start(40000);
  tmrRAM.Start(50000);
  tmrHelp.Start(60000);
}

frmTimers::~frmTimers() = default;

void frmTimers::tmrBackup_Timer() {
  // A failing step of the backup tick never stops the timer; what failed
  // is traced.
  try {
    // BackupTimerTick decides whether a backup is due and gets the backup itself as a callable.
    // Without a returned text the status line stays as it is.
    auto status = dialogs::BackupTimerTick(context_.project, context_.runs.ExperimentStartInProgress, OleNow(context_.clock()),
                                           hooks_.performBackup, context_.nextBackup);
    if (status) context_.ui().SetStatusText(*status);
  } catch (const std::exception& e) {
    DbgBox(std::string("Auto-backup error : ") + e.what());
  }
}

void frmTimers::tmrDisk_Timer() {
  // A tick that arrives while an earlier one is still in its wait or message box is dropped, not
  // nested. The timer keeps running when monitoring is off, so switching the option on takes
  // effect at the next tick.
  if (context_.runs.ExperimentStartInProgress || !context_.disk.MonitorDiskSpace || diskBusy_) return;
  diskBusy_ = true;
  // Resets the flag on every way out, early returns and exceptions included; left set, it would
  // silence all later disk checks.
  struct Clear {
    bool& b;
    ~Clear() {
      const platform::InDestructor inDestructor;
      b = false;
    }
  } clear{diskBusy_};
  try {
    const std::vector<DiskLook> looks = LookAtDisks();
    if (looks.empty()) {
      // The drive cannot be read: the check stays off until the program
      // starts again (the reason is on the status line already).
      tmrDisk.SetEnabled(false);
      return;
    }
    const DiskLook& tightest = TightestDisk(looks);
    DiskCheckResult r = DiskSpaceCheck(hooks_.diskShown(tightest.place), tightest.freeBytes, tightest.totalBytes,
                                       context_.disk.FreeSpaceLimit, context_.disk.ShowRegularFreeSpaceMessage);
    // 30 seconds while there is room, one second once space is short, and 30 again after space has
    // been freed.
    tmrDisk.SetInterval(r.nextIntervalMs);
    if (!r.status.empty()) context_.ui().SetStatusText(r.status);
    if (!r.belowLimit) return;
    hooks_.statusBackColour(kStatusRed);
    if (context_.disk.BeepBelowLimit) context_.ui().Beep();
    // The status line stays red for this second, with a beep at either end if beeping is on.
    platform::WaitDelay(1000);
    if (context_.disk.BeepBelowLimit) context_.ui().Beep();
    hooks_.statusBackColour(kStatusGrey);
  } catch (const std::exception& e) {
    // An AppError brings its own number; any other exception is shown as error 0.
    const auto* app = dynamic_cast<const platform::AppError*>(&e);
    context_.ui().MsgBox("An error occurred whilst checking the amount of free disk space\nError " +
                             std::to_string(app ? app->Number() : 0) + " : " + e.what(),
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
  }
}

std::vector<DiskLook> frmTimers::LookAtDisks() {
  // The drive of the options is the first entry, so TightestDisk prefers it on a tie. If it cannot
  // be read the whole look is given up, while an unreadable data folder is merely traced and left
  // out.
  std::vector<DiskLook> looks(1);
  looks[0].place = context_.disk.DriveToMonitor;
  hooks_.freeDiskSpace(looks[0].place, looks[0].freeBytes, looks[0].totalBytes);
  if (looks[0].freeBytes == -1 || looks[0].totalBytes == -1) return {};
  // A run records onto whatever file system its data file is on, which
  // need not be the drive of the options.
  for (const std::string& folder :
       DataFileFolders(context_.disk.DriveToMonitor, context_.runs.DataFiles(), hooks_.fileSystemOf)) {
    DiskLook look{folder};
    hooks_.freeDiskSpace(folder, look.freeBytes, look.totalBytes);
    if (look.freeBytes == -1 || look.totalBytes == -1) {
      DbgBox("Disk space check error on " + folder);
      continue;
    }
    looks.push_back(look);
  }
  return looks;
}

void frmTimers::tmrRAM_Timer() {
  // The memory display has no option of its own: it needs disk monitoring and the regular message
  // both switched on.
  if (!context_.disk.MonitorDiskSpace || !context_.disk.ShowRegularFreeSpaceMessage) return;
  try {
    double all = hooks_.freeMemory();
    double physical = hooks_.freePhysicalMemory();
    // A memory status the system did not give is no figure to show.
    if (all < 0 || physical < 0) return;
    context_.ui().SetStatusText(FreeMemoryText(all, physical));
  } catch (const std::exception& e) {
    DbgBox(std::string("Free memory display error : ") + e.what());
  }
}

void frmTimers::tmrHelp_Timer() {
  platform::Guard("frmTimers", "tmrHelp_Timer", [this] { context_.ui().SetStatusText(" Press F1 for help"); });
}

void frmTimers::tmrGraphUpdate_Timer() {
  platform::Guard("frmTimers", "tmrGraphUpdate_Timer", [this] {
    tmrGraphUpdate.SetEnabled(false);
    std::array<bool, 16> occupied{};
    // The slots are read afresh at each tick, so a run that has started or ended joins or leaves
    // the round at the next turn. kExperimentSlots must not exceed the array's 16.
    for (int i = 0; i < kExperimentSlots; ++i) occupied[static_cast<size_t>(i)] = context_.runs.SlotInUse(i);
    graphUpdateSlot_ = NextGraphUpdateSlot(graphUpdateSlot_, occupied);
    tmrGraphUpdate.SetEnabled(true);
  });
}

void frmTimers::tmrAntilockExpStart_Timer() {
  platform::Guard("frmTimers", "tmrAntilockExpStart_Timer", [this] {
    DbgBox("********* Anti-lock ExpStart timer timed out");
    // Switched off so that the watchdog fires once per arming. The tick stops nothing itself; it
    // just raises the flag for the start sequence to find.
    tmrAntilockExpStart.SetEnabled(false);
    owner_.AntiLockExpStartTimedOut = true;
  });
}

void frmTimers::tmrError_Timer() {
  platform::Guard("frmTimers", "tmrError_Timer", [this] {
    // Off while the box is open, so that a box left unanswered does not gather others on top.
    tmrError.SetEnabled(false);
    // A draw of 0.29 gives 14, which has a text; 0.5 gives 25, which has none. With texts for 1 to
    // 15, about three ticks in ten show a box.
    const int n = static_cast<int>(50.0 * hooks_.random());
    const std::string text = MockErrorText(n);
    if (!text.empty()) context_.ui().MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
    tmrError.SetEnabled(true);
  });
}

// ---- The program's timers ------------------------------------------------------

ProgramTimers::ProgramTimers() = default;
ProgramTimers::~ProgramTimers() = default;

frmTimers& ProgramTimers::Load(int32_t graphUpdateIntervalMs, const TimersContext& context) {
  // The context counts at the first load only. A later call keeps the existing timers with their
  // old context and changes just the redraw interval.
  if (!timers_) timers_ = std::make_unique<frmTimers>(*this, context);
  timers_->tmrGraphUpdate.SetInterval(graphUpdateIntervalMs);
  return *timers_;
}

// References and pointers got from Load or Timers dangle after this. It must not be called from
// within a tick, whose own object it would destroy.
void ProgramTimers::Unload() { timers_.reset(); }

void ProgramTimers::SetStatusBackColourHandler(std::function<void(int32_t)> handler) {
  statusBackColour_ = std::move(handler);
}

void ProgramTimers::StatusBackColour(int32_t colour) const {
  if (statusBackColour_) statusBackColour_(colour);
}

void ProgramTimers::ArmExpStartWatchdog() {
  // Cleared before the count starts, so a timeout left from an earlier start cannot end the new
  // one.
  AntiLockExpStartTimedOut = false;
  if (timers_) {
    timers_->tmrAntilockExpStart.SetInterval(kWatchdogMs);
    timers_->tmrAntilockExpStart.SetEnabled(true);
  }
}

void ProgramTimers::DisarmExpStartWatchdog() {
  // The count stops before the flag is cleared, so no later tick can raise it again.
  if (timers_) timers_->tmrAntilockExpStart.SetEnabled(false);
  AntiLockExpStartTimedOut = false;
}

}  // namespace run
