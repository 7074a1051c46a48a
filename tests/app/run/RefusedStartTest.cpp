// A start that is refused (the file does not load, a schedule does not
// load, a unit is missing from the hardware list, its channels are taken)
// holds no run slot and counts as no running experiment, while its message
// is open and after: the exit question asked over the message counts the
// one run that records. A second start over the message is refused as
// cleanly, in a slot of its own, and neither touches the run that records.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RunTestSupport.h"
#include "contexts/ProgramRunContext.h"
#include "mainwindow/Shutdown.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Settings.h"
#include "run/RunCreator.h"
#include "schedule/Schedule.h"
#include "session/SessionRuns.h"
#include "shared/Options.h"

namespace {

using platform::MsgResult;
using runtest::RunWorld;

// The shut-down's host: the tests only ask its question and say No.
struct NoShutdown : mainwindow::ShutdownHost {
  void SaveProject() override {}
  std::string ProjectLastSaveLocation() override { return {}; }
  bool AbortDataTransfer() override { return true; }
  void EnsureDataFileComplete(const std::string&, const platform::FileIdentity&, platform::Ui&) override {}
  bool ChamberDriverLoaded() override { return false; }
  bool TcTerminate(bool) override { return true; }
  void SetChamberDriverLoaded(bool) override {}
  void EndProcess() override { ADD_FAILURE() << "the program ended"; }
};

// A Ui that, while the box whose text holds `over` is open, runs `whileOpen`.
struct BoxHookUi : runtest::YieldUi {
  MsgResult MsgBox(const std::string& prompt, platform::MsgButtons buttons, platform::MsgIcon icon,
                   const std::string& title) override {
    const MsgResult answer = YieldUi::MsgBox(prompt, buttons, icon, title);
    if (!over.empty() && prompt.find(over) != std::string::npos && whileOpen) {
      auto hook = std::move(whileOpen);
      whileOpen = nullptr;
      hook();
    }
    return answer;
  }
  std::string over;
  std::function<void()> whileOpen;
};

struct RefusalCase {
  const char* name;
  // What makes the second start's experiment refused.
  std::function<void(ExperimentClass&)> refuse;
  const char* file;     // the file started: "" the experiment written
  const char* before;   // part of a message shown ahead of it: "" none
  const char* message;  // part of the refusal's message
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedStart : public RunWorld, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  // The first experiment starts in slot 0 and records: its channels are
  // booked under experiment id 0.
  void StartRecordingRun() {
    const std::string exp = WriteExperiment();
    frmExpRunning& first = InstallRun(0);
    ASSERT_TRUE(StartInSlot(0, first, exp));
    ASSERT_EQ(Runs().RunningCount(), 1);
  }
  // The same unit's channels in an experiment whose schedule loads.
  std::string WriteSecondExperiment(const std::function<void(ExperimentClass&)>& change) {
    ScheduleClass s;
    s.FileId("Galvora_Schedule");
    s.StepAt(0).Name("Rest");
    s.StepAt(0).StepType = StepTypeRest;
    s.StepAt(0).Duration = 60;
    s.StepCount = 1;
    EXPECT_TRUE(s.Save(platform::ui(), dir / "rest.tsc"));
    ExperimentClass e;
    UnitClass& u = ExperimentUnit(e, 0, "btu04", {0, 1});
    for (int c : {0, 1}) u.MainChannelAt(c).SetScheduleFilename(dir / "rest.tsc");
    e.SetDataFile(dir / "second.dat");
    if (change) change(e);
    const std::string path = dir / "second.exp";
    EXPECT_TRUE(SaveExp(e, path));
    return path;
  }
  // The exit question as the shut-down asks it now, answered No.
  void ExpectExitQuestionCounting(int running) {
    boxes.ExpectMsg(mainwindow::RunningExperimentsExitQuestion(running), MsgResult::No);
    NoShutdown host;
    platform::MemorySettings settings;
    EXPECT_EQ(mainwindow::QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), settings),
              mainwindow::ShutdownResult::Cancelled);
  }
  // Nothing of the recording run was touched.
  void ExpectFirstRunUntouched() {
    EXPECT_EQ(Runs().RunningCount(), 1);
    EXPECT_TRUE(Runs().SlotInUse(0));
    EXPECT_EQ(engine.Count("DeleteExperiment(0)"), 0);
    for (int c : {0, 1}) {
      EXPECT_EQ(TheSystem().UnitAt(3).MainChannelAt(c).Status(), 1);
      EXPECT_EQ(TheSystem().UnitAt(3).MainChannelAt(c).ExperimentID(), 0);
    }
  }

  // The start's messages go to this Ui, over the fixture's.
  BoxHookUi boxes;
  testsupport::ScopedUi hookedUi{&boxes};
};

TEST_P(RefusedStart, HoldsNoSlotAndIsNotCountedWhileItsMessageIsOpenNorAfter) {
  const RefusalCase& c = GetParam();
  StartRecordingRun();
  const std::string exp = *c.file ? dir.Write(c.file, std::string(300, 'x')) : WriteSecondExperiment(c.refuse);

  boxes.over = c.message;
  bool checkedOpen = false;
  boxes.whileOpen = [&] {
    checkedOpen = true;
    EXPECT_FALSE(Runs().SlotInUse(1));
    EXPECT_EQ(Runs().Occupied(), 1);
    EXPECT_EQ(Runs().DataFiles(), (std::vector<std::string>{dir / "cell.dat"}));
    EXPECT_EQ(RunningExpCaption(Runs(), 1), "2) - Not Running - ");
    // Its number stays its own while it lasts.
    EXPECT_EQ(Runs().FirstFreeSlot(), 2);
    ExpectExitQuestionCounting(1);
  };
  if (*c.before) boxes.ExpectMsg(c.before);
  boxes.ExpectMsg(c.message);

  EXPECT_FALSE(run::StartRunInSlot(run::ProgramRunContext(), 1, exp));

  boxes.VerifyAllShown();
  EXPECT_TRUE(checkedOpen);
  EXPECT_EQ(Runs().Holder(1), nullptr);
  EXPECT_EQ(Runs().FirstFreeSlot(), 1);
  ExpectFirstRunUntouched();
  ExpectExitQuestionCounting(1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedStart,
    ::testing::Values(
        RefusalCase{"FileDoesNotLoad", nullptr, "bad.exp", "is not a valid experiment file",
                    "Experiment failed to load successfully. The file format/version could be incorrect."},
        RefusalCase{"ScheduleDoesNotLoad",
                    [](ExperimentClass& e) { e.UnitAt(0).MainChannelAt(1).SetScheduleFilename("/p/none.tsc"); }, "",
                    "The schedule file '/p/none.tsc' is missing",
                    "One or more of the schedules used by this experiment failed to load successfully"},
        RefusalCase{"UnitMissing", [](ExperimentClass& e) { e.UnitAt(0).SetUniqueId("zz99"); }, "",
                    "which is not in your hardware list", "in the system hardware list."},
        RefusalCase{"ChannelsInUse", nullptr, "", "", "the following channels are already in use"}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST_F(RefusedStart, ASecondStartOverTheMessageIsRefusedInASlotOfItsOwn) {
  StartRecordingRun();
  const std::string exp = WriteSecondExperiment(nullptr);
  constexpr const char* kInUse = "the following channels are already in use";

  boxes.over = kInUse;
  bool secondStarted = true;
  boxes.whileOpen = [&] {
    // The second start asks for the first free slot, as every creator does.
    const int slot = Runs().FirstFreeSlot();
    EXPECT_EQ(slot, 2);
    secondStarted = run::StartRunInSlot(run::ProgramRunContext(), slot, exp);
    EXPECT_EQ(Runs().Holder(2), nullptr);
    EXPECT_NE(Runs().Holder(1), nullptr);
    ExpectExitQuestionCounting(1);
  };
  boxes.ExpectMsg(kInUse).ExpectMsg(kInUse);

  EXPECT_FALSE(run::StartRunInSlot(run::ProgramRunContext(), 1, exp));

  boxes.VerifyAllShown();
  EXPECT_FALSE(secondStarted);
  EXPECT_EQ(Runs().Holder(1), nullptr);
  EXPECT_EQ(Runs().Holder(2), nullptr);
  // Each tidied up under its own number only.
  EXPECT_EQ(engine.Count("DeleteExperiment(1)"), 1);
  EXPECT_EQ(engine.Count("DeleteExperiment(2)"), 1);
  ExpectFirstRunUntouched();
}

}  // namespace
