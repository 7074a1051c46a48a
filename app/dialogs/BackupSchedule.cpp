#include "dialogs/BackupSchedule.h"

#include <cmath>
#include <functional>
#include <limits>

#include "experiment/Project.h"
#include "platform/binio.h"
#include "platform/cp1252.h"
#include "shared/DbgTrace.h"
#include "shared/Format.h"
#include "shared/TextHelpers.h"

namespace dialogs {

namespace {

// 31 December 9999 23:59:59, the last date the program's dates can hold.
constexpr double kLastDate = 2958465.99999;

}  // namespace

bool BackupFolderFits(const std::string& folder) {
  // The project keeps the folder in 256 code page 1252 characters: a path
  // that does not convert there unchanged would be stored as another one.
  std::string bytes = cp1252::FromUtf8(folder);
  return bytes.size() <= 256 && cp1252::ToUtf8(bytes) == folder;
}

BackupEntries BackupEntriesOf(const ProjectClass& p) {
  BackupEntries e;
  e.allFiles = p.BackupAllFiles() != 0;
  e.beforeExp = p.BackupBeforeExp() != 0;
  e.everyDay = p.BackupEveryDay() != 0;
  // Both stored: the daily backup wins, as the dialog's two boxes exclude
  // each other.
  e.everyX = p.BackupEveryX() != 0 && !e.everyDay;
  e.value = std::to_string(p.BackupEveryXValue());
  e.period = p.BackupEveryXPeriod();
  e.dayTime = p.BackupEveryDayTime();
  e.folder = TrimString(p.BackupDirectory());
  return e;
}

int32_t BackupPeriodValue(const std::string& value, char decimalChar) {
  auto v = ParseNumber(value, decimalChar);
  return v ? RoundToInt32(*v) : 0;
}

std::optional<BackupFault> CheckBackupEntries(const BackupEntries& e, double now, char decimalChar) {
  if (TrimString(e.value).empty()) return BackupFault{"txtValue", kBackupPeriodEmpty};
  auto v = ParseNumber(e.value, decimalChar);
  if (!v || !std::isfinite(*v) || static_cast<float>(*v) < 1.0f ||
      *v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return BackupFault{"txtValue", kBackupPeriodInvalid};
  if (e.everyX) {
    // The interval really used must keep the next backup within the dates.
    auto days = BackupIntervalDays(e.period, RoundToInt32(*v));
    if (days && now + *days > kLastDate) return BackupFault{"txtValue", kBackupPeriodInvalid};
  }
  if (TrimString(e.folder).empty()) return BackupFault{"txtDir", kBackupFolderEmpty};
  if (!BackupFolderFits(e.folder)) return BackupFault{"txtDir", kBackupFolderUnfit};
  return std::nullopt;
}

std::optional<double> BackupIntervalDays(int period, int32_t value) {
  double v = value;
  switch (period) {
    case 0: return v / 1440.0;
    case 1: return v / 24.0;
    case 2: return v;
    case 3: return v * 7.0;
    default: return std::nullopt;
  }
}

double DailyBackupTime(double now, int slot) {
  double today = std::floor(now);
  double next = today + slot / 48.0;
  // Compared as the single-precision fractions of a day they always were:
  // a slot equal to the current time stays today.
  if (static_cast<float>(slot / 48.0) < static_cast<float>(now - today)) next += 1.0;
  return next;
}

std::string NextBackupStatusText(double next) {
  return " Next auto backup at " + FormatDate(next, "hh:mm") + " on " + FormatDate(next, "dddd dd mmm yyyy");
}

std::string ApplyBackupEntries(ProjectClass& p, const BackupEntries& e, double now, char decimalChar,
                               double& nextBackup) {
  const int32_t value = BackupPeriodValue(e.value, decimalChar);
  p.SetBackupAllFiles(e.allFiles ? -1 : 0);
  p.SetBackupBeforeExp(e.beforeExp ? -1 : 0);
  p.SetBackupEveryX(e.everyX ? -1 : 0);
  p.SetBackupEveryXValue(value);
  p.SetBackupEveryXPeriod(static_cast<int16_t>(e.period));
  p.SetBackupEveryDay(e.everyDay ? -1 : 0);
  p.SetBackupEveryDayTime(static_cast<int16_t>(e.dayTime));
  p.SetBackupDirectory(e.folder);
  // The interval follows the whole period stored, so what the project shows
  // is what runs.
  if (e.everyX) {
    if (auto days = BackupIntervalDays(e.period, value)) p.SetBackupInterval(*days);
  } else {
    p.SetBackupInterval(e.everyDay ? 1.0 : 0.0);
  }
  if (e.everyX) nextBackup = now + p.BackupInterval();
  else if (e.everyDay) nextBackup = DailyBackupTime(now, e.dayTime);
  return e.everyX || e.everyDay ? NextBackupStatusText(nextBackup) : std::string();
}

std::optional<std::string> BackupTimerTick(ProjectClass& p, bool startInProgress, double now,
                                           const std::function<void()>& performBackup, double& nextBackup) {
  if (p.BackupEveryX() == 0 && p.BackupEveryDay() == 0) return std::nullopt;
  if (startInProgress) {
    DbgBox(kBackupSkippedBusy);
    return std::nullopt;
  }
  if (nextBackup == 0) {
    nextBackup = p.BackupEveryX() != 0 ? now + p.BackupInterval() : DailyBackupTime(now, p.BackupEveryDayTime());
    return std::nullopt;
  }
  if (now > nextBackup) {
    if (performBackup) performBackup();
    nextBackup += p.BackupInterval();
    // Missed backups (the computer slept) are not caught up one by one.
    if (nextBackup <= now) nextBackup = now + p.BackupInterval();
  }
  return NextBackupStatusText(nextBackup);
}

}  // namespace dialogs
