// Calibration scripts that cannot go on, end to end: a station that is not
// there, never ready or answers in the wrong case; a RUN that starts
// nothing; an uncalibrated unit whose default tables are declined or made;
// a unit table that cannot be read. Each run returns, ends "Tests aborted"
// where it cannot go on, and leaves the unit's flash, the serial's results
// and the run slots as they were.
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "CalScriptE2eFixture.h"
#include "session/SessionRuns.h"
#include "caltables/SessionCalibration.h"
#include "hardware/SessionSystem.h"
#include "platform/MsgBoxTypes.h"

namespace {

using calscripttest::CalScriptE2e;
using calscripttest::Listing;
using platform::MsgResult;

// A run slot held by something else than a calibration test.
struct HeldRun : RunningExperiment {
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return "/held/cell.exp"; }
  std::string DataFile() const override { return "/held/cell.dat"; }
};

class CalScriptAbortE2e : public CalScriptE2e {
 protected:
  size_t Count(const std::vector<std::string>& lines, const std::string& line) const {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
  bool ShownStarting(const std::string& start) const {
    return std::any_of(progress.begin(), progress.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }
  std::filesystem::path AppFile(const char* name) const { return std::filesystem::path(appData) / name; }
};

TEST_F(CalScriptAbortE2e, AStationThatCannotAnswerEndsTheRunWithNothingWritten) {
  settings.Set("Cal", "StationTimeout", "3");
  struct Case {
    const char* name;
    bool listening, neverReady, wrongCase;
    const char* reason;  // the line before "Tests aborted" starts with it
    size_t polls;
    const char* setupItem;  // what the station's "setup" item holds at the end
  };
  const Case cases[] = {
      {"no station", false, false, false, "Calibration station not reached : ", 0, ""},
      {"never ready", true, true, false, "No reply from the calibration station within 3 seconds", 3, "caldcv 5"},
      {"wrong case", true, false, true, "Bad calibrator response : Cal OK", 2, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress.clear();
    polls.clear();
    state.DvmReading = -7;
    station.reset();
    if (c.listening) {
      station = std::make_unique<gsim::SimulatedStation>(platform::StationSocketPath("labview", "dde"));
      ASSERT_TRUE(station->Listening());
      station->SetProcessingPolls(1);
      station->SetFaults({c.neverReady, c.wrongCase});
    }

    StartWith({"CHANNEL 1", "LOCATION 8", "CALV 5", "TESTNUMBER 1", "LOGRESULT DVM", "WRITELOG", "END"});

    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), "Tests aborted") << Listing(progress);
    EXPECT_EQ(progress[progress.size() - 2].rfind(c.reason, 0), 0u) << Listing(progress);
    // Start downloaded the unit's tables before the script ran.
    EXPECT_TRUE(Shown("Downloading cal tables...")) << Listing(progress);
    EXPECT_EQ(Count(polls, "Polling DDE..."), c.polls) << Listing(polls);
    if (station) {
      EXPECT_EQ(station->SetupItem(), c.setupItem);
    }
    EXPECT_EQ(state.DvmReading, -7.0f);
    EXPECT_FALSE(run.running);
    EXPECT_FALSE(std::filesystem::exists(logFolder / "A1.log"));
    EXPECT_EQ(sim.CalTables().Writes(), 0);
  }
}

TEST_F(CalScriptAbortE2e, ARunThatStartsNothingAbortsAndTheNextRunGoes) {
  const std::vector<std::string> script{"CHANNEL 1", "VOLTAGE", "VOLTAGERANGE 10V", "LEVEL 1", "RATE 10",
                                        "DURATION 2", "RUN", "WAITFORTESTEND", "TEXT after the test"};
  MainChannelClass& channel = TheSystem().UnitAt(0).MainChannelAt(0);
  std::array<RunningExperiment*, kExperimentSlots> held{};
  struct Case {
    const char* name;
    std::function<void()> arrange, restore;
    const char* box;
    const char* reason;
  };
  const Case cases[] = {
      {"every run slot taken",
       [&] {
         for (int slot = 0; slot < kExperimentSlots; ++slot)
           held[static_cast<size_t>(slot)] = &Runs().Install(slot, std::make_unique<HeldRun>());
       },
       [&] { Runs().RemoveAll(); }, "You cannot run more than 16 at the same time",
       "No free slot for the calibration test"},
      // The run control refuses the start: another run has the channel.
      {"the script's channel in use", [&] { channel.SetStatus(2); }, [&] { channel.SetStatus(0); },
       "the following channels are already in use", "The calibration test did not start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    std::vector<RunningExperiment*> slots;
    for (int slot = 0; slot < kExperimentSlots; ++slot) slots.push_back(Runs().Run(slot));
    progress.clear();
    ui.ExpectMsg(c.box);

    StartWith(script);

    ui.VerifyAllShown();
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(progress.end() - 3, progress.end()),
              (std::vector<std::string>{"Starting cal test", c.reason, "Tests aborted"}))
        << Listing(progress);
    EXPECT_FALSE(Runs().CalibrationRunInProgress);
    for (int slot = 0; slot < kExperimentSlots; ++slot) EXPECT_EQ(Runs().Run(slot), slots[static_cast<size_t>(slot)]);
    EXPECT_FALSE(SentToUnit("CC;"));
    // The test's files are written before its start; it records nothing.
    EXPECT_TRUE(std::filesystem::exists(AppFile("cal.tsc")));
    EXPECT_TRUE(std::filesystem::exists(AppFile("cal.exp")));
    EXPECT_FALSE(std::filesystem::exists(AppFile("cal.dat")));
    c.restore();
  }

  // With 15 slots still held, the same script's test runs in the last one
  // to its result.
  for (int slot = 0; slot < kExperimentSlots - 1; ++slot)
    held[static_cast<size_t>(slot)] = &Runs().Install(slot, std::make_unique<HeldRun>());
  progress.clear();
  StartWith(script);

  EXPECT_EQ(progress.back(), "after the test") << Listing(progress);
  EXPECT_TRUE(Shown("Result read ok from file")) << Listing(progress);
  EXPECT_FALSE(Runs().CalibrationRunInProgress);
  EXPECT_FALSE(Runs().SlotInUse(15));
  for (int slot = 0; slot < kExperimentSlots - 1; ++slot) EXPECT_EQ(Runs().Run(slot), held[static_cast<size_t>(slot)]);
}

TEST_F(CalScriptAbortE2e, AnUncalibratedUnitRunsOnlyOnDefaultTablesMadeForIt) {
  const std::vector<std::string> script{"CHANNEL 1", "LOCATION 8", "STORE 1 2",   "STORE 2 0", "STORE 3 1.96",
                                        "STORE 4 0", "FUNCTION CAL_GAIN", "WRITETABLE", "WRITEFLASH", "END"};
  const float staleGain = 3.0f;  // another unit's constant left in the PC copy
  const float defaultGain = MakeDefaultCalDataMainChannel().Single(8);
  for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
    const bool made = answer == MsgResult::Yes;
    SCOPED_TRACE(made ? "defaults made" : "defaults declined");
    for (int n = 0; n < gsim::CalTableStore::kTables; ++n) sim.CalTables().SetTable(n, "");
    const int writesBefore = sim.CalTables().Writes();
    ClearCalData();
    CalDataMainChannel()[0][0].SetSingle(8, staleGain);
    progress.clear();
    ui.ExpectMsg("Unit is not calibrated. Defaults will be used.")
        .ExpectMsg("Do you want to create defaults for the unit and main channels?", answer);

    StartWith(script);

    ui.VerifyAllShown();
    ASSERT_FALSE(progress.empty());
    // No table of the unit is read beyond its blank unit table.
    EXPECT_FALSE(Shown("Downloading cal tables...")) << Listing(progress);
    if (!made) {
      EXPECT_EQ(std::vector<std::string>(progress.end() - 2, progress.end()),
                (std::vector<std::string>{"No defaults made for an uncalibrated unit", "Tests aborted"}))
          << Listing(progress);
      EXPECT_FALSE(Shown("Function CAL_GAIN"));
      EXPECT_EQ(sim.CalTables().Writes(), writesBefore);
      EXPECT_EQ(FlashConstant(1, 8), 0.0f);
      EXPECT_EQ(CalDataMainChannel()[0][0].Single(8), staleGain);
    } else {
      EXPECT_EQ(progress.back(), "End of script file. Tests complete.") << Listing(progress);
      EXPECT_TRUE(Shown("Verified OK")) << Listing(progress);
      EXPECT_EQ(FlashConstant(1, 8), static_cast<float>(2.0 * defaultGain / double{1.96f}));
      EXPECT_EQ(sim.CalTables().Writes(), writesBefore + 1);
    }
  }
}

// Stop All (F8) while the script's test records cuts the test short and
// stops the script where it waits: no later line runs, so no result of the
// cut test is read and no second test starts.
TEST_F(CalScriptAbortE2e, StopAllStopsTheScriptAndStartsNoFurtherTest) {
  host.addText = [this](const std::string& line) {
    progress.push_back(line);
    if (line == "Waiting for test to end" && Count(progress, line) == 1) StopAllExperiments();
  };

  StartWith({"CHANNEL 1", "VOLTAGE", "VOLTAGERANGE 10V", "LEVEL 1", "RATE 10", "DURATION 8", "RUN",
             "WAITFORTESTEND", "TEXT after the first test", "RUN", "WAITFORTESTEND", "END"});

  ASSERT_GE(progress.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(progress.end() - 4, progress.end()),
            (std::vector<std::string>{"Waiting for test to end", "Stopped by Stop All",
                                      "Stopped while waiting for the test to end", "Tests aborted"}))
      << Listing(progress);
  EXPECT_EQ(Count(progress, "Starting cal test"), 1u) << Listing(progress);
  EXPECT_FALSE(Shown("Result read ok from file"));
  EXPECT_TRUE(loop.RunUntil([] { return !Runs().CalibrationRunInProgress; }, 20000));
  EXPECT_EQ(Runs().Occupied(), 0);
}

}  // namespace

TEST_F(CalScriptAbortE2e, AUnitTableThatCannotBeReadRunsNoScriptOnThePcCopyLeftBefore) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    const char* box;  // the table read's own box, if any
  };
  const Case cases[] = {
      {"selection refused", [&] { sim.CalTables().RefuseSelection(0); }, nullptr},
      {"read cut short", [&] { sim.CalTables().CutReadReply(0, 40); },
       "An error occurred trying to read the calibration data from the instrument(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Another unit's calibrated table left in the PC copy.
    ClearCalData();
    CalDataUnit()[0].SetID("7350CALOTHER");
    sim.CalTables().ClearFaults();
    c.fault();
    progress.clear();
    if (c.box) ui.ExpectMsg(c.box);

    StartWith({"TEXT running", "END"});

    ui.VerifyAllShown();
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(progress.end() - 2, progress.end()),
              (std::vector<std::string>{"** Error **", "Tests aborted"}))
        << Listing(progress);
    EXPECT_FALSE(Shown("Downloading cal tables..."));
    EXPECT_FALSE(Shown("running"));
    EXPECT_EQ(CalDataUnit()[0].ID().substr(0, 12), "7350CALOTHER");
  }
  sim.CalTables().ClearFaults();
}
