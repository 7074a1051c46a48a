// The program-wide timers on the fake clock: the redraw round robin, the
// disk-space check and memory display, the automatic backup tick, the
// start watchdog and the mock-error timer, and the run services over them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/BackupSchedule.h"
#include "platform/ErrorReport.h"
#include "session/SessionRuns.h"
#include "session/SessionDialogState.h"
#include "shared/DialogState.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunService.h"
#include "run/frmTimers.h"
#include "shared/Format.h"
#include "session/SessionDiagnostics.h"
#include "shared/Options.h"
#include "shared/RunningExperiments.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScriptedUi.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

using namespace run;

namespace {

struct IdleRun : RunningExperiment {
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return "/p/a.exp"; }
  std::string DataFile() const override { return "/p/a.dat"; }
};

class TimersTest : public testing::Test {
 protected:
  TimersTest() {
    saved_ = Options();
    dialogs::NextBackupTime() = 0;
    DebugWindowLoaded() = true;
    platform::SetTraceSink([this](const std::string& s) { trace.push_back(s); });
  }
  ~TimersTest() override {
    UnloadTimers();
    platform::SetTraceSink(nullptr);
    Runs().RemoveAll();
    Options() = saved_;
    dialogs::NextBackupTime() = 0;
    Project().SetBackupEveryX(0);
    Project().SetBackupEveryDay(0);
  }
  bool Traced(const std::string& line) const {
    for (const auto& l : trace)
      if (l == line) return true;
    return false;
  }
  void Occupy(int slot) { Runs().Install(slot, std::make_unique<IdleRun>()); }

  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  std::vector<std::string> trace;

 private:
  OptionsType saved_;
};

}  // namespace

TEST(TimerRules, RoundRobinTurns) {
  struct Case {
    std::vector<int> occupied;
    std::vector<int16_t> turns;  // from slot 0, tick by tick
  };
  const Case cases[] = {
      {{}, {0, 0, 0}},
      {{0, 3}, {3, 0, 3, 0}},
      {{3}, {3, 0, 3, 0}},
      {{2, 5}, {2, 5, 0, 2, 5, 0}},
      {{15}, {15, 0, 15}},
  };
  for (const Case& k : cases) {
    std::array<bool, 16> occ{};
    for (int s : k.occupied) occ[static_cast<size_t>(s)] = true;
    int16_t slot = 0;
    std::vector<int16_t> got;
    for (size_t i = 0; i < k.turns.size(); ++i) got.push_back(slot = NextGraphUpdateSlot(slot, occ));
    EXPECT_EQ(got, k.turns);
  }
}

TEST(TimerRules, DiskSpaceTexts) {
  constexpr double MB = 1048576.0;
  struct Case {
    double freeMb, totalMb;
    float limit;
    bool show;
    std::string status;
    bool below;
    int64_t interval;
  };
  const Case cases[] = {
      {12345, 40000, 1, true, " Free disk space on C: = 12345 MB out of 40000 MB total (69% used)", false, 30000},
      {12345.9, 40000.9, 1, true, " Free disk space on C: = 12345 MB out of 40000 MB total (69% used)", false, 30000},
      {12345, 40000, 1, false, "", false, 30000},
      // Exactly at the limit is enough.
      {500, 40000, 500, false, "", false, 30000},
      // Below the limit the figures show two places whatever the option says.
      {0.75, 40000, 1, false, " Free disk space on C: = 0.75 MB out of 40000.00 MB total (100.00% used)", true, 1000},
      // A file system that reports no size is not divided by.
      {0, 0, 1, true, " Free disk space on C: = 0.00 MB out of 0.00 MB total (0.00% used)", true, 1000},
  };
  for (const Case& k : cases) {
    DiskCheckResult r = DiskSpaceCheck("C", k.freeMb * MB, k.totalMb * MB, k.limit, k.show);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.belowLimit, k.below);
    EXPECT_EQ(r.nextIntervalMs, k.interval);
  }
  EXPECT_EQ(DiskSpaceCheck("/srv/data", 2 * MB, 4 * MB, 1, true).status,
            " Free disk space on /srv/data = 2 MB out of 4 MB total (50% used)");
  EXPECT_EQ(DiskSpaceCheck("/", 2 * MB, 4 * MB, 1, true).status,
            " Free disk space on / = 2 MB out of 4 MB total (50% used)");
  EXPECT_EQ(FreeMemoryText(3000.7 * MB, 1024.2 * MB), " Free memory = 3000MB (1024MB physical)");
}

TEST(TimerRules, MockErrorBoxes) {
  EXPECT_EQ(MockErrorText(0), "");
  EXPECT_EQ(MockErrorText(16), "");
  EXPECT_EQ(MockErrorText(49), "");
  EXPECT_EQ(MockErrorText(7), MockErrorText(8));
  for (int n = 1; n <= 15; ++n) EXPECT_EQ(MockErrorText(n).rfind("Serious Error! ", 0), 0u) << n;
  EXPECT_EQ(MockErrorText(15), "Serious Error! Mains voltage dip encountered. Please add more coal and press OK to continue.");
}

TEST_F(TimersTest, RoundRobinTicksOverTheOccupiedSlots) {
  frmTimers& t = LoadTimers(500);
  EXPECT_FALSE(t.tmrGraphUpdate.Enabled());  // switched on by a run's start
  EXPECT_EQ(t.tmrGraphUpdate.Interval(), 500);
  Occupy(2);
  Occupy(5);
  t.tmrGraphUpdate.SetEnabled(true);
  std::vector<int16_t> turns;
  for (int i = 0; i < 6; ++i) {
    clock.Advance(500);
    turns.push_back(t.GraphUpdateSlot());
  }
  EXPECT_EQ(turns, (std::vector<int16_t>{2, 5, 0, 2, 5, 0}));
  EXPECT_TRUE(t.tmrGraphUpdate.Enabled());

  // The graph windows follow the turn through the run services; the
  // engine's last read stops the turns.
  ProgramRunService& services = RunServices();
  clock.Advance(500);
  EXPECT_EQ(services.GraphUpdateSlot(), 2);
  services.StopGraphUpdates();
  clock.Advance(5000);
  EXPECT_EQ(services.GraphUpdateSlot(), 2);
  services.SetGraphUpdateTimerEnabled(true);
  clock.Advance(500);
  EXPECT_EQ(services.GraphUpdateSlot(), 5);
  // Loading again keeps the timers and sets the new interval.
  services.LoadTimers(5000);
  EXPECT_EQ(&LoadTimers(5000), &t);
  EXPECT_EQ(t.tmrGraphUpdate.Interval(), 5000);
}

TEST_F(TimersTest, DiskCheckBelowTheLimitFlashesAndBeeps) {
  Options().MonitorDiskSpace = true;
  Options().DriveToMonitor = "C";
  Options().ShowRegularFreeSpaceMessage = false;
  Options().FreeSpaceLimit = 100;
  Options().BeepBelowLimit = true;
  frmTimers& t = LoadTimers(1000);
  double freeMb = 5000;
  std::vector<int32_t> colours;
  std::vector<int64_t> colourTimes;
  t.hooks().freeDiskSpace = [&](const std::string& drive, double& f, double& total) {
    EXPECT_EQ(drive, "C");
    f = freeMb * 1048576.0;
    total = 40000 * 1048576.0;
  };
  t.hooks().diskShown = [](const std::string& place) { return place == "C" ? "/home" : place; };
  t.hooks().statusBackColour = [&](int32_t c) {
    colours.push_back(c);
    colourTimes.push_back(clock.NowMs());
  };
  t.tmrRAM.SetEnabled(false);
  t.tmrHelp.SetEnabled(false);

  // First check after 40 s; above the limit and no regular message: no text.
  clock.Advance(39999);
  EXPECT_EQ(t.tmrDisk.Interval(), 40000);
  clock.Advance(1);
  EXPECT_EQ(t.tmrDisk.Interval(), 30000);
  EXPECT_TRUE(ui.statusTexts.empty());

  // Below the limit: red for one second, a beep either side, grey again,
  // and a check every second.
  freeMb = 0.75;
  clock.Advance(30000);
  EXPECT_EQ(t.tmrDisk.Interval(), 1000);
  ASSERT_FALSE(ui.statusTexts.empty());
  EXPECT_EQ(ui.statusTexts.back(), " Free disk space on /home = 0.75 MB out of 40000.00 MB total (100.00% used)");
  ASSERT_GE(colours.size(), 2u);
  EXPECT_EQ(colours[0], kStatusRed);
  EXPECT_EQ(colours[1], kStatusGrey);
  EXPECT_EQ(colourTimes[1] - colourTimes[0], 1000);
  EXPECT_EQ(ui.beeps % 2, 0);
  EXPECT_GE(ui.beeps, 2);

  // Without the beep option the line still flashes.
  Options().BeepBelowLimit = false;
  const int beeps = ui.beeps;
  colours.clear();
  clock.Advance(2000);
  EXPECT_EQ(ui.beeps, beeps);
  EXPECT_FALSE(colours.empty());

  // Enough space again: back to every 30 s.
  freeMb = 100;
  clock.Advance(2000);
  EXPECT_EQ(t.tmrDisk.Interval(), 30000);
}

TEST(TimerRules, DataFileFoldersOnePerFileSystem) {
  // "C" stands for the data folder's file system, 1 here.
  const std::map<std::string, int64_t> fileSystems = {
      {"C", 1}, {"/home/u/data", 1}, {"/mnt/big", 2}, {"/mnt/big/more", 2}, {"/mnt/usb", 3}};
  auto of = [&](const std::string& place) -> int64_t {
    auto it = fileSystems.find(place);
    return it == fileSystems.end() ? -1 : it->second;
  };
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {{}, {}},
      {{"/home/u/data/a.dat"}, {}},
      {{"/mnt/big/a.dat", "/home/u/data/b.dat", "/mnt/big/more/c.dat", "/mnt/usb/d.dat"}, {"/mnt/big", "/mnt/usb"}},
      {{"/mnt/usb/a.dat", "/mnt/usb/b.dat"}, {"/mnt/usb"}},
      // A file system that cannot be told is looked at.
      {{"/gone/a.dat", "/gone/b.dat", "/lost/c.dat"}, {"/gone", "/lost"}},
      {{"/a.dat", "relative.dat"}, {"/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DataFileFolders("C", c.files, of), c.folders);
}

TEST_F(TimersTest, DiskCheckWatchesTheFileSystemOfEveryRunningDataFile) {
  struct Recording : IdleRun {
    explicit Recording(std::string file) : file_(std::move(file)) {}
    std::string DataFile() const override { return file_; }
    std::string file_;
  };
  Options().MonitorDiskSpace = true;
  Options().DriveToMonitor = "C";
  Options().ShowRegularFreeSpaceMessage = true;
  Options().FreeSpaceLimit = 100;
  Options().BeepBelowLimit = false;
  frmTimers& t = LoadTimers(1000);
  t.tmrRAM.SetEnabled(false);
  t.tmrHelp.SetEnabled(false);
  t.tmrBackup.SetEnabled(false);
  std::map<std::string, double> freeMb = {{"C", 5000}, {"/mnt/usb/runs", 20000}};
  std::vector<std::string> looked;
  t.hooks().freeDiskSpace = [&](const std::string& place, double& f, double& total) {
    looked.push_back(place);
    f = freeMb.at(place) * 1048576.0;
    total = 40000 * 1048576.0;
  };
  t.hooks().fileSystemOf = [](const std::string& place) -> int64_t { return place == "/mnt/usb/runs" ? 2 : 1; };
  t.hooks().diskShown = [](const std::string& place) { return place == "C" ? "/home" : place; };
  Runs().Install(3, std::make_unique<Recording>("/mnt/usb/runs/cell.dat"));
  Runs().Install(5, std::make_unique<Recording>("/home/u/cell.dat"));  // on the drive's file system

  clock.Advance(40000);
  EXPECT_EQ(looked, (std::vector<std::string>{"C", "/mnt/usb/runs"}));
  ASSERT_FALSE(ui.statusTexts.empty());
  EXPECT_EQ(ui.statusTexts.back(), " Free disk space on /home = 5000 MB out of 40000 MB total (87% used)");

  // The run's disk fills while the drive of the options has room: the
  // warning names the run's folder and the check comes every second.
  freeMb["/mnt/usb/runs"] = 0.5;
  clock.Advance(30000);
  EXPECT_EQ(t.tmrDisk.Interval(), 1000);
  EXPECT_EQ(ui.statusTexts.back(),
            " Free disk space on /mnt/usb/runs = 0.50 MB out of 40000.00 MB total (100.00% used)");
}

TEST_F(TimersTest, DiskAndMemoryChecksStandAsideOrStop) {
  Options().MonitorDiskSpace = true;
  Options().ShowRegularFreeSpaceMessage = true;
  Options().FreeSpaceLimit = 1;
  Options().DriveToMonitor = "Q";
  frmTimers& t = LoadTimers(1000);
  int diskLooks = 0;
  t.hooks().freeDiskSpace = [&](const std::string&, double& f, double& total) {
    ++diskLooks;
    f = total = -1;
  };
  t.hooks().freeMemory = [] { return 3000.0 * 1048576.0; };
  t.hooks().freePhysicalMemory = [] { return 1000.0 * 1048576.0; };
  t.tmrHelp.SetEnabled(false);
  t.tmrBackup.SetEnabled(false);

  // While a start is in progress the disk is not looked at.
  Runs().ExperimentStartInProgress = true;
  clock.Advance(40000);
  EXPECT_EQ(diskLooks, 0);
  EXPECT_TRUE(t.tmrDisk.Enabled());
  Runs().ExperimentStartInProgress = false;

  // A drive that cannot be read stops the check for good; the memory
  // display goes on.
  clock.Advance(40000);
  EXPECT_EQ(diskLooks, 1);
  EXPECT_FALSE(t.tmrDisk.Enabled());
  clock.Advance(120000);
  EXPECT_EQ(diskLooks, 1);
  ASSERT_FALSE(ui.statusTexts.empty());
  EXPECT_EQ(ui.statusTexts.back(), " Free memory = 3000MB (1000MB physical)");

  // With the monitoring off neither text is written.
  Options().MonitorDiskSpace = false;
  ui.statusTexts.clear();
  t.tmrDisk.SetEnabled(true);
  clock.Advance(200000);
  EXPECT_TRUE(ui.statusTexts.empty());
  EXPECT_EQ(diskLooks, 1);
}

TEST_F(TimersTest, HelpHintEveryMinute) {
  frmTimers& t = LoadTimers(1000);
  t.tmrRAM.SetEnabled(false);
  t.tmrDisk.SetEnabled(false);
  t.tmrBackup.SetEnabled(false);
  clock.Advance(59999);
  EXPECT_TRUE(ui.statusTexts.empty());
  clock.Advance(1);
  EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{" Press F1 for help"}));
}

TEST_F(TimersTest, BackupTickSchedulesBacksUpAndStandsAsideDuringAStart) {
  ProjectClass& p = Project();
  p.SetBackupEveryX(-1);
  p.SetBackupEveryDay(0);
  p.SetBackupInterval(1.0 / 24.0);  // an hour
  const double start = OleDateFromParts({2002, 3, 5, 13, 30, 0, 0});
  clock.SetWall(OleDateToTimePoint(start));
  frmTimers& t = LoadTimers(1000);
  int backups = 0;
  t.hooks().performBackup = [&] { ++backups; };
  t.tmrRAM.SetEnabled(false);
  t.tmrDisk.SetEnabled(false);
  t.tmrHelp.SetEnabled(false);

  // The first tick (30 s) schedules the backup an hour on, without a text.
  clock.Advance(30000);
  EXPECT_TRUE(ui.statusTexts.empty());
  EXPECT_NEAR(dialogs::NextBackupTime(), start + 30.0 / 86400 + 1.0 / 24, 1e-9);
  // Every later tick writes when the next one is due.
  clock.Advance(30000);
  EXPECT_EQ(ui.statusTexts.back(), " Next auto backup at 14:30 on Tuesday 05 Mar 2002");
  EXPECT_EQ(backups, 0);

  // Due while a start is under way: skipped with a trace line, made on the
  // first tick after the start.
  Runs().ExperimentStartInProgress = true;
  clock.Advance(3600000);
  EXPECT_EQ(backups, 0);
  EXPECT_TRUE(Traced("Auto-backUp skipped because busy"));
  Runs().ExperimentStartInProgress = false;
  clock.Advance(30000);
  EXPECT_EQ(backups, 1);

  // Neither setting: no backup and no text.
  p.SetBackupEveryX(0);
  ui.statusTexts.clear();
  clock.Advance(3 * 3600000);
  EXPECT_EQ(backups, 1);
  EXPECT_TRUE(ui.statusTexts.empty());
}

TEST_F(TimersTest, StartWatchdogFiresAfterTenSecondsUnlessDisarmed) {
  frmTimers& t = LoadTimers(1000);
  ArmExpStartWatchdog();
  EXPECT_TRUE(t.tmrAntilockExpStart.Enabled());
  clock.Advance(9999);
  EXPECT_FALSE(AntiLockExpStartTimedOut());
  clock.Advance(1);
  EXPECT_TRUE(AntiLockExpStartTimedOut());
  EXPECT_FALSE(t.tmrAntilockExpStart.Enabled());
  EXPECT_TRUE(Traced("********* Anti-lock ExpStart timer timed out"));

  // Arming clears the flag; a disarmed watchdog never fires.
  ArmExpStartWatchdog();
  EXPECT_FALSE(AntiLockExpStartTimedOut());
  clock.Advance(5000);
  DisarmExpStartWatchdog();
  clock.Advance(60000);
  EXPECT_FALSE(AntiLockExpStartTimedOut());
  EXPECT_FALSE(t.tmrAntilockExpStart.Enabled());
}

TEST_F(TimersTest, MockErrorTimerIsOffUntilToggledAndShowsItsBoxes) {
  frmTimers& t = LoadTimers(1000);
  t.tmrRAM.SetEnabled(false);
  t.tmrDisk.SetEnabled(false);
  t.tmrHelp.SetEnabled(false);
  t.tmrBackup.SetEnabled(false);
  EXPECT_FALSE(t.tmrError.Enabled());
  std::vector<double> draws = {7.0 / 50, 8.0 / 50, 0.0, 16.0 / 50, 0.999};
  size_t next = 0;
  t.hooks().random = [&] { return draws[next++]; };
  RunServices().ToggleErrorTestTimer();
  EXPECT_TRUE(t.tmrError.Enabled());
  ui.ExpectMsg("Monitor screen out of focus").ExpectMsg("Monitor screen out of focus");
  clock.Advance(5 * 60000);
  EXPECT_EQ(next, 5u);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].icon, platform::MsgIcon::Critical);
  RunServices().ToggleErrorTestTimer();
  EXPECT_FALSE(t.tmrError.Enabled());
}
