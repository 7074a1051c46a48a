/*
 * Checks free disk space, the name shown for a disk, memory figures, the decimal character and the
 * timed wait. Where the answer depends on the machine, the tests check relations between figures,
 * such as free space not above the total; where the input is fixed text or a fake clock, they
 * check exact values. The disk tests run on the SharedTest fixture, whose temporary home is in the
 * environment before the body starts, and hand over SessionFolder as a function that yields the
 * data folder.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/Resources.h"
#include "SharedTestEnv.h"
#include "support/FakeClock.h"
#include "platform/CurrentUi.h"
#include "support/ScriptedUi.h"
#include "session/SessionOptions.h"
#include "shared/Folders.h"

using Resources = SharedTest;

namespace {
// The test session's data folder.
std::string SessionFolder() { return GetPathMyData(); }
}  // namespace

TEST_F(Resources, FreeDiskSpaceOfAFolderOrTheDataDrive) {
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi su(&ui);
  std::string cwd = std::filesystem::current_path();
  double freeBytes = 0, total = 0;
  GetFreeDiskSpace(home.Path(), freeBytes, total, SessionFolder, platform::ui);
  EXPECT_GT(total, 0);
  EXPECT_GE(freeBytes, 0);
  EXPECT_LE(freeBytes, total);
  // A bare letter, a letter with a colon and a full Windows path must all be taken as a drive.
  for (const char* drive : {"d", "D:", "D:\\Data\\x.dat"}) {
    double f = 0, t = 0;
    GetFreeDiskSpace(drive, f, t, SessionFolder, platform::ui);
    EXPECT_GT(t, 0) << drive;
  }
  // Nothing in the test body creates this folder, so finding it shows that the data folder was
  // asked for.
  EXPECT_TRUE(DirExists(home / "Documents/My Data/Galvora")) << "a drive letter asks the data folder's disk";
  // Still empty here, so the two messages counted below belong to the empty and the missing path.
  EXPECT_TRUE(ui.statusTexts.empty());

  GetFreeDiskSpace("", freeBytes, total, SessionFolder, platform::ui);
  EXPECT_EQ(freeBytes, -1);
  EXPECT_EQ(total, -1);
  GetFreeDiskSpace(home / "missing", freeBytes, total, SessionFolder, platform::ui);
  EXPECT_EQ(freeBytes, -1);
  ASSERT_EQ(ui.statusTexts.size(), 2u);
  EXPECT_EQ(ui.statusTexts[0].rfind("Disk space check error : ", 0), 0u);
  EXPECT_EQ(std::filesystem::current_path().string(), cwd) << "the working folder is never changed";
}

TEST_F(Resources, ADriveLetterIsShownAsTheMountPointOfTheDataFolder) {
  // The status line names a disk the way a Linux user knows it: the data
  // folder's mount point for an old drive letter, a chosen folder as it is.
  const std::string data = GetPathMyData();
  for (const char* drive : {"C", "c:", "D:\\Data"}) {
    const std::string shown = DiskShownName(drive, SessionFolder);
    ASSERT_FALSE(shown.empty()) << drive;
    EXPECT_EQ(shown[0], '/') << drive;
    // The name shown must be a leading part of the data path, as "/" or "/home" is of
    // "/home/u/data".
    EXPECT_EQ(data.compare(0, shown.size(), shown), 0) << shown << " holds " << data;
    struct stat a {}, b {};
    ASSERT_EQ(::stat(shown.c_str(), &a), 0);
    ASSERT_EQ(::stat(data.c_str(), &b), 0);
    EXPECT_EQ(a.st_dev, b.st_dev) << "the same file system";
    // The root has no parent to compare with. For any other mount point the parent must lie on
    // another device.
    if (shown != "/") {
      struct stat up {};
      ASSERT_EQ(::stat(std::filesystem::path(shown).parent_path().c_str(), &up), 0);
      EXPECT_NE(up.st_dev, a.st_dev) << "the highest folder on it";
    }
  }
  EXPECT_EQ(DiskShownName("/srv/data", SessionFolder), "/srv/data");
  EXPECT_EQ(FileSystemRoot(home / "missing"), home / "missing");
}

TEST(Memory, StatusFromMemInfo) {
  const std::string meminfo =
      "MemTotal:        8000000 kB\nMemFree:          100000 kB\nMemAvailable:    2000000 kB\n"
      "Cached:          1500000 kB\nSwapTotal:       1000000 kB\nSwapFree:         400000 kB\n";
  MemoryStatusType m;
  MemoryStatusFromText(meminfo, "Name:\tx\nVmSize:\t  100000 kB\n", 4.0e9, m);
  EXPECT_EQ(m.TotalPhys, 8000000.0 * 1024);
  EXPECT_EQ(m.AvailPhys, 2000000.0 * 1024);
  // 8000000 kB less 2000000 kB available leaves 6000000 in use, which is 75 percent.
  EXPECT_EQ(m.MemoryLoad, 75);
  EXPECT_EQ(m.TotalPageFile, 9000000.0 * 1024);
  // Available memory plus free swap: 2000000 + 400000 kB. MemFree plays no part when MemAvailable
  // is given.
  EXPECT_EQ(m.AvailPageFile, 2400000.0 * 1024);
  EXPECT_EQ(m.TotalVirtual, 4.0e9);
  EXPECT_EQ(m.AvailVirtual, 4.0e9 - 100000.0 * 1024);
  // Free memory is the available physical memory and the free swap, never
  // more than the machine has.
  EXPECT_EQ(FreeMemoryOf(m), 2400000.0 * 1024);
  EXPECT_LE(FreeMemoryOf(m), m.TotalPageFile);

  // An older kernel without MemAvailable: free plus cache.
  MemoryStatusFromText("MemTotal: 1000 kB\nMemFree: 100 kB\nCached: 200 kB\n", "", 0, m);
  // 100 kB free plus 200 kB cached.
  EXPECT_EQ(m.AvailPhys, 300.0 * 1024);
  EXPECT_EQ(m.TotalVirtual, -1);

  // No answer at all.
  MemoryStatusFromText("", "", 0, m);
  EXPECT_EQ(m.TotalPhys, -1);
  EXPECT_EQ(m.AvailPageFile, -1);

  EXPECT_GT(GetPhysicalMemory(), 0);
  EXPECT_GT(GetFreePhysicalMemory(), 0);
  // The machine's memory moves between two reads: compare within one.
  MemoryStatusType now;
  GlobalMemoryStatus(now);
  EXPECT_GE(FreeMemoryOf(now), now.AvailPhys);
  EXPECT_GT(GetFreeMemory(), 0);
}

TEST(Locale, DecimalCharacterOfTheUsersLocale) {
  testsupport::ScopedEnv env;
  env.Set("LC_ALL", "C");
  EXPECT_EQ(GetLocalDecimalChar(), ".");
  // Serves as a probe: setlocale returns null when the German locale is not installed, and the
  // comma check is then skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    std::setlocale(LC_NUMERIC, "C");
    env.Set("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(GetLocalDecimalChar(), ",") << "the process's own number locale does not matter";
  }
}

TEST(Wait, WaitDelayUsesTheClock) {
  testsupport::FakeClock clock;
  testsupport::ScopedClock sc(&clock);
  // Zero and negative waits take no time. Halves go to the even millisecond: 62.5 becomes 62 and
  // 187.5 becomes 188.
  const std::pair<float, int64_t> cases[] = {{0.1f, 100}, {0, 0}, {-1, 0}, {0.0625f, 62}, {0.1875f, 188}, {2.5f, 2500}};
  for (auto [seconds, ms] : cases) {
    int64_t t = clock.NowMs();
    WaitDelay(clock, seconds);
    EXPECT_EQ(clock.NowMs() - t, ms) << seconds;
  }
}
