/*
 * Checks the rules of timed backups without opening a window. Entries are checked first, then
 * applied to a project, which stores them and sets the next backup time; the timer tick later
 * reads the project to decide whether a backup is due. Times are OLE dates, that is days as a
 * double, so an hour is 1/24. The next backup time is shared state handed in by reference, with 0
 * standing for nothing scheduled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DialogsTestEnv.h"
#include "dialogs/BackupSchedule.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "shared/DialogState.h"
#include "shared/Format.h"

using namespace dialogs;

namespace {

double At(int y, int mo, int d, int h, int mi) { return OleDateFromParts({y, mo, d, h, mi, 0, 0}); }

// The period counts up from minutes at 0 through hours and days to weeks at 3.
BackupEntries Every(std::string value, int period) {
  BackupEntries e;
  e.everyX = true;
  e.value = std::move(value);
  e.period = period;
  e.folder = "/backups";
  return e;
}

// Slots are half hours from midnight: 17 is 08:30 and 47 is 23:30.
BackupEntries Daily(int slot) {
  BackupEntries e;
  e.everyDay = true;
  e.value = "30";
  e.dayTime = slot;
  e.folder = "/backups";
  return e;
}

class BackupTests : public DialogsTest {
 protected:
  // A project of the test's own, so the settings applied here stay out of the program's shared
  // one.
  ProjectClass project{Project().Surroundings()};
  const double ten = At(2024, 3, 5, 10, 0);
};

}  // namespace

TEST_F(BackupTests, IntervalAndNextBackupOfTheEveryEntries) {
  struct Case {
    std::string value;
    int period;
    int32_t stored;
    double days;
  };
  // 90 minutes are 90 / 1440 = 0.0625 days. A half is rounded to the even neighbour, so 1.5 and
  // 2.5 hours both become 2, and the interval follows the rounded number.
  const Case cases[] = {
      {"90", 0, 90, 0.0625},        {"2", 3, 2, 14.0},  {"36", 1, 36, 1.5}, {"3", 2, 3, 3.0},
      // The whole period stored is the one that runs.
      {"1.5", 1, 2, 2.0 / 24.0},    {"2.5", 1, 2, 2.0 / 24.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value + " / " + std::to_string(k.period));
    BackupEntries e = Every(k.value, k.period);
    ASSERT_FALSE(CheckBackupEntries(e, ten, '.'));
    std::string status = ApplyBackupEntries(project, e, ten, '.', NextBackupTime());
    EXPECT_EQ(project.BackupEveryXValue(), k.stored);
    EXPECT_DOUBLE_EQ(project.BackupInterval(), k.days);
    EXPECT_DOUBLE_EQ(NextBackupTime(), ten + k.days);
    EXPECT_EQ(status, NextBackupStatusText(NextBackupTime()));
    // The project keeps its switches as -1 for on and 0 for off. Applying one kind of timed backup
    // turns the other off.
    EXPECT_EQ(project.BackupEveryX(), -1);
    EXPECT_EQ(project.BackupEveryDay(), 0);
  }
  // 90 minutes from 10:00.
  ApplyBackupEntries(project, Every("90", 0), ten, '.', NextBackupTime());
  EXPECT_EQ(FormatDate(NextBackupTime(), "hh:mm"), "11:30");
}

TEST_F(BackupTests, DailyBackupTakesTodaysSlotUnlessItHasPassed) {
  struct Case {
    int slot;
    double now, next;
  };
  // At 10:00 the midnight slot has passed and moves to the next day. Slot 17 shows both sides of
  // 08:30: asked at 09:00 it is tomorrow's, asked at 08:00 it is today's.
  const Case cases[] = {
      {47, ten, At(2024, 3, 5, 23, 30)},
      {0, ten, At(2024, 3, 6, 0, 0)},
      {20, ten, ten},  // a slot equal to the time stays today
      {17, At(2024, 3, 5, 9, 0), At(2024, 3, 6, 8, 30)},
      {17, At(2024, 3, 5, 8, 0), At(2024, 3, 5, 8, 30)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.slot);
    std::string status = ApplyBackupEntries(project, Daily(k.slot), k.now, '.', NextBackupTime());
    // A billionth of a day is under 0.1 ms, enough room for the rounding in adding fractions of a
    // day.
    EXPECT_NEAR(NextBackupTime(), k.next, 1e-9);
    EXPECT_DOUBLE_EQ(project.BackupInterval(), 1.0);
    EXPECT_EQ(project.BackupEveryDayTime(), k.slot);
    EXPECT_FALSE(status.empty());
  }
}

TEST_F(BackupTests, NeitherTimedBackupKeepsTheNextTimeAndClearsTheStatus) {
  // A value no schedule would give, so that any write to the next time shows.
  NextBackupTime() = 12345.5;
  BackupEntries e;
  e.value = "30";
  e.folder = "/b";
  e.beforeExp = true;
  e.allFiles = true;
  // The empty text is what clears the status line.
  EXPECT_EQ(ApplyBackupEntries(project, e, ten, '.', NextBackupTime()), "");
  EXPECT_EQ(NextBackupTime(), 12345.5);
  EXPECT_EQ(project.BackupInterval(), 0.0);
  EXPECT_EQ(project.BackupBeforeExp(), -1);
  EXPECT_EQ(project.BackupAllFiles(), -1);
  // Only the start is compared, so the stored folder may carry more after it.
  EXPECT_EQ(project.BackupDirectory().substr(0, 2), "/b");
}

TEST_F(BackupTests, EntryChecksStopAtTheFirstFault) {
  struct Case {
    BackupEntries e;
    std::string field, message;
  };
  // The number is checked even when its option is not ticked.
  BackupEntries unticked = Every("0", 0);
  unticked.everyX = false;
  BackupEntries noFolder = Every("5", 0);
  noFolder.folder = "  ";
  // Two faults at once: only the one in the number is reported, since it is checked before the
  // folder.
  BackupEntries emptyAndNoFolder = Every("", 0);
  emptyAndNoFolder.folder = "";
  BackupEntries longFolder = Every("5", 0);
  // 257 characters, one more than fits; the folder of exactly 256 at the end of this test passes.
  longFolder.folder = "/" + std::string(256, 'a');
  BackupEntries foreignFolder = Every("5", 0);
  foreignFolder.folder = "/data/\xe6\x97\xa5\xe6\x9c\xac";  // outside the code page
  BackupEntries westernFolder = Every("5", 0);
  westernFolder.folder = "/data/M\xc3\xbcller";
  // 1e12 does not fit the 32-bit number stored. Ten million weeks do fit, but are 70 million days,
  // while OLE dates end with the year 9999, below 3 million.
  const Case cases[] = {
      {Every("", 0), "txtValue", kBackupPeriodEmpty},
      {Every("  ", 0), "txtValue", kBackupPeriodEmpty},
      {Every("abc", 0), "txtValue", kBackupPeriodInvalid},
      {Every("0", 0), "txtValue", kBackupPeriodInvalid},
      {Every("0.5", 0), "txtValue", kBackupPeriodInvalid},
      {Every("-3", 0), "txtValue", kBackupPeriodInvalid},
      {unticked, "txtValue", kBackupPeriodInvalid},
      {Every("1e12", 0), "txtValue", kBackupPeriodInvalid},
      // Ten million weeks from now is beyond the last date.
      {Every("10000000", 3), "txtValue", kBackupPeriodInvalid},
      {emptyAndNoFolder, "txtValue", kBackupPeriodEmpty},
      {noFolder, "txtDir", kBackupFolderEmpty},
      {longFolder, "txtDir", kBackupFolderUnfit},
      {foreignFolder, "txtDir", kBackupFolderUnfit},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.e.value + "|" + k.e.folder);
    auto fault = CheckBackupEntries(k.e, ten, '.');
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->field, k.field);
    EXPECT_EQ(fault->message, k.message);
  }
  EXPECT_FALSE(CheckBackupEntries(westernFolder, ten, '.'));
  // The decimal mark is the caller's, so 2,5 is a number here.
  EXPECT_FALSE(CheckBackupEntries(Every("2,5", 1), ten, ','));
  BackupEntries exact = Every("5", 0);
  exact.folder = "/" + std::string(255, 'a');
  EXPECT_FALSE(CheckBackupEntries(exact, ten, '.'));
}

TEST_F(BackupTests, StatusTextNamesTimeAndDay) {
  EXPECT_EQ(NextBackupStatusText(At(2002, 3, 5, 14, 30)), " Next auto backup at 14:30 on Tuesday 05 Mar 2002");
}

TEST_F(BackupTests, EntriesOfAProject) {
  project.SetBackupEveryX(-1);
  project.SetBackupEveryDay(-1);
  project.SetBackupEveryXValue(30);
  project.SetBackupEveryDayTime(17);
  project.SetBackupDirectory("/home/eng/backup");
  // The way back from a stored project to the dialog's entries, with the number turned into text.
  BackupEntries e = BackupEntriesOf(project);
  // Both stored: the daily backup wins.
  EXPECT_TRUE(e.everyDay);
  EXPECT_FALSE(e.everyX);
  EXPECT_EQ(e.value, "30");
  EXPECT_EQ(e.dayTime, 17);
  EXPECT_EQ(e.folder, "/home/eng/backup");
  EXPECT_FALSE(e.allFiles);
}

TEST_F(BackupTests, TimerTickSchedulesBacksUpAndCatchesUpOnce) {
  int backups = 0;
  auto backup = [&] { ++backups; };
  // Neither setting: nothing at all.
  EXPECT_FALSE(BackupTimerTick(project, false, ten, backup, NextBackupTime()));
  // Still 0, so the next tick that finds a backup switched on will take it as not yet scheduled.
  EXPECT_EQ(NextBackupTime(), 0);

  project.SetBackupEveryX(-1);
  project.SetBackupInterval(1.0 / 24.0);
  // Busy starting an experiment: skipped.
  EXPECT_FALSE(BackupTimerTick(project, true, ten, backup, NextBackupTime()));
  EXPECT_EQ(NextBackupTime(), 0);
  // The first tick schedules, with no status text.
  EXPECT_FALSE(BackupTimerTick(project, false, ten, backup, NextBackupTime()));
  EXPECT_DOUBLE_EQ(NextBackupTime(), ten + 1.0 / 24.0);
  // Before it is due: the status text, no backup.
  auto s = BackupTimerTick(project, false, ten + 0.5 / 24.0, backup, NextBackupTime());
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, " Next auto backup at 11:00 on Tuesday 05 Mar 2024");
  EXPECT_EQ(backups, 0);
  // Past it: one backup, next an interval later.
  BackupTimerTick(project, false, ten + 1.01 / 24.0, backup, NextBackupTime());
  EXPECT_EQ(backups, 1);
  // Due at 11:00 and done 36 seconds late, yet the next is at 12:00: it counts from the due time,
  // so late ticks do not add up.
  EXPECT_DOUBLE_EQ(NextBackupTime(), ten + 2.0 / 24.0);
  // Asleep for three intervals: one backup, the next one interval after now.
  const double late = ten + 5.5 / 24.0;
  BackupTimerTick(project, false, late, backup, NextBackupTime());
  EXPECT_EQ(backups, 2);
  // Due at 12:00, reached at 15:30. One interval after the due time would be 13:00, already past,
  // so the count starts again from now and gives 16:30 instead of a backup on each tick until it
  // catches up.
  EXPECT_DOUBLE_EQ(NextBackupTime(), late + 1.0 / 24.0);

  // A daily backup only: the first tick takes the day's slot.
  NextBackupTime() = 0;
  project.SetBackupEveryX(0);
  project.SetBackupEveryDay(-1);
  project.SetBackupEveryDayTime(17);
  BackupTimerTick(project, false, At(2024, 3, 5, 9, 0), backup, NextBackupTime());
  EXPECT_NEAR(NextBackupTime(), At(2024, 3, 6, 8, 30), 1e-9);
}
