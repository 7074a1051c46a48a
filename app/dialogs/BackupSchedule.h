#pragma once
// When the project's next automatic backup is due: the interval the backup
// settings give, the first backup time, the status-bar text, and the check
// of the settings dialog's entries. The backup settings dialog and the
// backup timer of the run control both use these, so the two never differ.
#include <functional>
#include <optional>
#include <string>

class ProjectClass;

namespace dialogs {

inline constexpr const char* kBackupPeriodEmpty = "You must enter a backup period.";
inline constexpr const char* kBackupPeriodInvalid = "The backup period must be a positive non-zero value.";
inline constexpr const char* kBackupFolderEmpty = "You must specify a directory to backup to.";
inline constexpr const char* kBackupFolderUnfit =
    "The backup directory cannot be stored: its path must be at most 256 characters long and use only "
    "Western European letters.";
inline constexpr const char* kBackupSkippedBusy = "Auto-backUp skipped because busy";
inline constexpr int kBackupPeriods = 4;  // Minutes, Hours, Days, Weeks

// The entries of the backup settings dialog.
struct BackupEntries {
  bool allFiles = false;
  bool beforeExp = false;
  bool everyX = false;
  std::string value{};  // the period as typed
  int period = 0;       // 0 minutes, 1 hours, 2 days, 3 weeks
  bool everyDay = false;
  int dayTime = 0;      // half-hour slot 0-47
  std::string folder{};
};

// The dialog's fields as a project holds them.
BackupEntries BackupEntriesOf(const ProjectClass& project);

// The first fault of the entries: the field ("txtValue", "txtDir") and its
// message; nothing when they can be stored. `now` is the current date:
// a period that would put the next backup beyond 31 December 9999 is
// refused like any other unusable period.
struct BackupFault {
  std::string field;
  std::string message;
};
std::optional<BackupFault> CheckBackupEntries(const BackupEntries& e, double now, char decimalChar);

// True when the project's 256-character folder field holds the folder
// unchanged (not too long, only characters of its code page).
bool BackupFolderFits(const std::string& folder);

// The period as stored: the typed number rounded to the nearest whole one.
int32_t BackupPeriodValue(const std::string& value, char decimalChar);
// Days between backups for a whole period count in the given unit;
// nothing for a unit outside 0-3.
std::optional<double> BackupIntervalDays(int period, int32_t value);
// Today's half-hour slot, or tomorrow's when that time of day has passed.
double DailyBackupTime(double now, int slot);
// " Next auto backup at 14:30 on Tuesday 05 Mar 2002"
std::string NextBackupStatusText(double next);

// OK of the dialog: stores the entries into the project, works out the
// interval and the next backup (into nextBackup: the date and time, days
// since 30 December 1899, of the next automatic backup, 0 until one is
// worked out), and returns the status text (empty when neither timed
// backup is on). Call after CheckBackupEntries passed.
std::string ApplyBackupEntries(ProjectClass& project, const BackupEntries& e, double now, char decimalChar,
                               double& nextBackup);

// One tick of the backup timer: the status text to show, or nothing when
// the tick shows none. performBackup makes the backup; nextBackup is the
// next automatic backup as ApplyBackupEntries keeps it.
std::optional<std::string> BackupTimerTick(ProjectClass& project, bool startInProgress, double now,
                                           const std::function<void()>& performBackup, double& nextBackup);

}  // namespace dialogs
