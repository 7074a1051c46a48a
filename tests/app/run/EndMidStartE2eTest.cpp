// The program's end requested while a run starts, on the real engine and
// the simulated unit on 127.0.0.1: at a wait of the calibration check and
// download, of the transmission of the schedules or of the channels'
// start, the end (the program's own shut-down, with nobody to answer)
// runs inside that wait, as a click on File > Exit or a SIGTERM does. The
// start then gives up at once: the unit receives no command after the
// end's own, no calibration table file is written, the run's data file is
// left as the end left it (no backup beside it, no box about it), and the
// start is gone within seconds of the end.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "caltables/CalTableFiles.h"
#include "contexts/ProgramRunContext.h"
#include "datafiles/DataFileRepair.h"
#include "mainwindow/Shutdown.h"
#include "platform/ProgramEnd.h"
#include "platform/Settings.h"
#include "platform/Timer.h"
#include "run/RunCreator.h"
#include "session/SessionCommands.h"
#include "session/SessionOptions.h"
#include "shared/InstrumentOptions.h"
#include "shared/UnattendedUi.h"
#include "support/EngineShutdownHost.h"
#include "support/OtherProject.h"
#include "RunE2eFixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The program's shut-down over the test's engine host; the start's end
// never saves the project.
struct EngineShutdown : testsupport::EngineShutdownHost {
  using EngineShutdownHost::EngineShutdownHost;
  void SaveProject() override { ADD_FAILURE() << "the project was saved"; }
};

// What a file is at one moment: there or not, and its bytes.
struct FileState {
  bool exists = false;
  std::string bytes;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path) {
  FileState s;
  s.exists = fs::exists(path);
  if (s.exists) s.bytes = runtest::FileBytes(path);
  return s;
}

struct EndCase {
  const char* name;
  const char* phase;  // the status text the start shows for the part it is in
  int wait;           // the end comes at this wait of that part (1: its first)
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndMidStart : public runtest::RunE2e, public testing::WithParamInterface<EndCase> {
 protected:
  void SetUp() override {
    RunE2e::SetUp();
    // The unit runs the ten-minute rest it is sent in about two seconds.
    sim.Schedules().SetTimeScale(300);
    // Every start downloads the unit's calibration tables.
    InstrumentOptions().CalDownload = 2;
    exp = WriteExperiment("cell.exp", dir / "cell.dat");
    calFile = UnitCalFilePath(TheSystem().UnitAt(0).UniqueId(), CalFile::Ftb);
  }

  // Ends the program as the shut-down does with nobody to answer; what the
  // files and the unit's log hold once the end's own work is done.
  void End() {
    endAsked = Clock::now();
    UnattendedUi nobody(ui);
    EngineShutdown shutdown(host);
    mainwindow::QueryUnload(shutdown, Runs(), Options(), ProgramCommandHost(), nobody, platform::settings(),
                            mainwindow::ShutdownAsk::Nobody);
    EXPECT_TRUE(shutdown.ended);
    framesAtEnd = sim.FrameLog().size();
    calAtEnd = StateOf(calFile);
    datAtEnd = StateOf(dir / "cell.dat");
  }

  std::string exp;
  std::string calFile;
  Clock::time_point endAsked;
  size_t framesAtEnd = 0;
  FileState calAtEnd, datAtEnd;
};

TEST_P(EndMidStart, TheStartGivesUpAtItsNextWaitSendingAndWritingNothingMore) {
  const EndCase& c = GetParam();
  int waitsInPhase = 0;
  bool endDone = false;
  testsupport::WaitHookTimers waits([&] {
    if (endDone) return;
    bool inPhase = false;
    for (const std::string& s : ui.statusTexts) inPhase = inPhase || s == c.phase;
    if (!inPhase || ++waitsInPhase < c.wait) return;
    endDone = true;
    End();
  });

  bool started = false;
  bool gaveUp = false;
  try {
    started = run::StartRunInSlot(run::ProgramRunContext(), 0, exp);
  } catch (const platform::ProgramEnding&) {
    gaveUp = true;
  }
  const auto unwound = Clock::now();
  // What is left is the program's teardown, the end's own work.
  platform::ProgramEndWorkFromHere();

  ASSERT_TRUE(endDone) << "the start never reached " << c.phase;
  EXPECT_TRUE(gaveUp);
  EXPECT_FALSE(started);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(unwound - endAsked).count(), 5000)
      << "the start went on after the end";
  // Nothing was sent to the unit after the end's own commands.
  EXPECT_EQ(sim.FrameLog().size(), framesAtEnd);
  for (size_t i = framesAtEnd; i < sim.FrameLog().size(); ++i) ADD_FAILURE() << sim.FrameLog()[i].payload;
  // No calibration table file was written after the end: one the download
  // completed before it stays as it was.
  EXPECT_EQ(StateOf(calFile), calAtEnd);
  // The data file is as the end left it, with no backup beside it.
  EXPECT_EQ(StateOf(dir / "cell.dat"), datAtEnd);
  EXPECT_FALSE(fs::exists(datafiles::RepairBackupName(dir / "cell.dat", ".dat")));
  // The run is gone from its slot.
  EXPECT_FALSE(Runs().SlotInUse(0));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, EndMidStart,
    testing::Values(EndCase{"CalibrationDownloadAtItsFirstWait", "Downloading calibration...", 1},
                    EndCase{"CalibrationDownloadMidCommand", "Downloading calibration...", 3},
                    EndCase{"CalibrationDownloadFurtherOn", "Downloading calibration...", 12},
                    EndCase{"TransmissionAtItsFirstWait", " Transmitting schedules...", 1},
                    EndCase{"TransmissionMidCommand", " Transmitting schedules...", 4},
                    EndCase{"ChannelsStart", " Starting channels...", 1}),
    [](const testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

}  // namespace
