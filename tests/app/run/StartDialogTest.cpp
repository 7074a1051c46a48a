// The start dialog's rules: the rows of the list, the outcomes of Start
// and what Browse does with the chosen file.
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <memory>
#include <string>
#include <vector>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "contexts/ProgramRunContext.h"
#include "run/StartDialog.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/FrameServices.h"
#include "shared/FileIds.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "shared/RunningExperiments.h"
#include "shared/WindowRegistry.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"

using namespace run;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// Does nothing but occupy a run slot, so that a test can fill as many slots as it needs.
struct IdleRun : RunningExperiment {
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return {}; }
  std::string DataFile() const override { return {}; }
};

// Keeps each enable and disable in order, so a test can check the sequence and not just the final
// state.
struct StartCommand : StartCommandControls {
  void SetStartCommandEnabled(bool e) override {
    calls.push_back(e);
  }
  std::vector<bool> calls;
};

struct Tree : app::ProjectTreeService {
  void RefreshProject() override { ++refreshes; }
  int refreshes = 0;
};

// The project and the run slots belong to the whole program, not to the fixture. The constructor
// therefore starts from a default project, and the destructor empties the slots and resets the
// project, so that one test's entries and runs don't reach the next.
class StartDialogTest : public testing::Test {
 protected:
  StartDialogTest() {
    project.CreateDefault(GetPathMyData());
    project.SetLastSaveLocation(dir / "lab.gvp");
  }
  ~StartDialogTest() override {
    Runs().RemoveAll();
    project.CreateDefault(GetPathMyData());
  }
  // An experiment file with a comment; temperature sweeps when sweep.
  std::string MakeExperiment(const std::string& path, const std::string& comment, bool sweep = false) {
    ExperimentClass e;
    e.SetFileId(kIdExperiment);
    e.SetVersion(kVerExperiment);
    e.SetComment(comment);
    // The flag is a number in the file's model: -1 stands for true, 0 for false.
    e.SetUsingTemperatureControl(sweep ? -1 : 0);
    EXPECT_TRUE(e.Save(platform::ui(), path));
    return path;
  }
  // The project's experiment list from full paths, as adding them files
  // them (inside the project folder under "\name"); a blank path leaves a
  // blank entry.
  void SetEntries(const std::vector<std::string>& paths) {
    // Starting from a default project lets a test call this twice and get only the second list.
    // The save location makes dir the project folder, so files under dir are filed relative to it.
    project.CreateDefault(GetPathMyData());
    project.SetLastSaveLocation(dir / "lab.gvp");
    for (size_t i = 0; i < paths.size(); ++i) {
      // A blank path can't be added as it is, so a made-up name goes in first ("blank1.exp" for
      // the second path) and is then overwritten through the project's cursor. No such file is
      // written to disk.
      std::string p = TrimString(paths[i]).empty() ? dir / ("blank" + std::to_string(i) + ".exp") : paths[i];
      project.AddFile(p, "", false, false, "Galvora_Experiment");
      if (TrimString(paths[i]).empty()) {
        // Entry i is the one just added only while each earlier path has added exactly one entry,
        // so a list given here should not name a file twice.
        project.SetExperimentIndex(static_cast<int16_t>(i));
        project.SetExperiment(paths[i]);
      }
    }
  }
  StartOutcome Start(std::optional<int16_t> index) {
    // Runs the real start logic with both callbacks replaced: one counts how often the dialog is
    // hidden, the other records slot and file and answers with startResult.
    return StartSelectedExperiment(run::ProgramRunContext(), index, command, [this] { ++hides; },
                                   [this](int slot, const std::string& file) {
                                     started.emplace_back(slot, file);
                                     // The flag has to be sampled during the start, as it is down
                                     // again by the time the call returns.
                                     startFlag = Runs().ExperimentStartInProgress;
                                     return startResult;
                                   });
  }

  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  // Declared after ui, so the scripted one is uninstalled before it is destroyed.
  testsupport::ScopedUi scopedUi{&ui};
  ProjectClass& project = Project();
  StartCommand command;
  int hides = 0;
  std::vector<std::pair<int, std::string>> started;
  bool startResult = true;
  bool startFlag = false;
};

}  // namespace

TEST(StartDialogRules, RowText) {
  const std::string forty(40, 'c');
  struct Case {
    std::string stored, comment, row;
  };
  const Case cases[] = {
      // A project-relative entry as Linux writes a relative path.
      {"\\Exps\\cell.exp", "", "Exps/cell.exp"},
      {"\\cell.exp  ", "  Cycling at 25 C  ", "cell.exp [Cycling at 25 C]"},
      {"/data/other/cell.exp", forty, "/data/other/cell.exp [" + forty.substr(0, 32) + "]"},
      // Thirty-two characters, not bytes.
      {"\\a.exp", std::string(31, 'x') + "\xc3\xa9\xc3\xa9", "a.exp [" + std::string(31, 'x') + "\xc3\xa9]"},
  };
  // In the last case the comment has 33 characters in 35 bytes. The cut keeps 32 characters, which
  // is 33 bytes; a cut at 32 bytes would split the first two-byte letter.
  for (const Case& k : cases) EXPECT_EQ(StartListRowText(k.stored, k.comment), k.row);
  EXPECT_EQ(TooManyExperimentsText(), "You cannot run more than 16 experiments at the same time.");
}

TEST_F(StartDialogTest, ListSkipsBlankEntriesAndKeepsProjectIndices) {
  MakeExperiment(dir / "a.exp", "First cell");
  MakeExperiment(dir / "b.exp", "");
  // A second folder, so that c.exp lies outside the project folder and its row shows a path
  // instead of a bare name.
  testsupport::TempDir outside;
  MakeExperiment(outside / "c.exp", "Outside the project");
  SetEntries({dir / "a.exp", "   ", dir / "b.exp", "", outside / "c.exp"});
  // The cursor is parked on a blank entry that gives no row, neither the first nor the last, so a
  // cursor left where a loop began or ended would be noticed below.
  project.SetExperimentIndex(3);
  auto rows = StartListRows(platform::ui(), project);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].text, "a.exp [First cell]");
  EXPECT_EQ(rows[0].index, 0);
  EXPECT_EQ(rows[1].text, "b.exp");
  // The index is the entry's place in the project, not the row's place in the list: row 1 is entry
  // 2 because the blank entry 1 is skipped. Start takes this index.
  EXPECT_EQ(rows[1].index, 2);
  EXPECT_EQ(rows[2].text, TrimPath(outside / "c.exp") + " [Outside the project]");
  EXPECT_EQ(rows[2].index, 4);
  EXPECT_EQ(project.ExperimentIndex(), 3);  // the cursor is put back

  // A file that does not load shows the loader's message and no comment.
  SetEntries({dir / "a.exp", dir / "missing.exp"});
  // The file was never written, so loading it for its comment fails. The row still appears, with
  // the name alone.
  ui.ExpectMsg("missing.exp");
  rows = StartListRows(platform::ui(), project);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].text, "missing.exp");
}

TEST_F(StartDialogTest, StartOutcomes) {
  MakeExperiment(dir / "a.exp", "plain");
  MakeExperiment(dir / "sweep.exp", "sweep", true);
  SetEntries({dir / "a.exp", dir / "sweep.exp"});
  std::vector<std::string> sweeps;
  // Stands in for the temperature sweep window and records the path it is asked to open.
  app::Windows().RegisterForm("frmTempMan", {.open = [&](const std::string& p) {
                                               sweeps.push_back(p);
                                               return true;
                                             }});
  struct Case {
    std::optional<int16_t> index;
    int taken;  // slots in use before
    bool result;
    StartOutcome outcome;
    int starts, sweepsOpened;
    std::string message;
  };
  // The last two rows differ only in the file chosen. With all 16 slots taken a plain experiment
  // is refused, while a sweep still opens its window, as it needs no free slot here.
  const Case cases[] = {
      {std::nullopt, 0, true, StartOutcome::NoSelection, 0, 0, kSelectExperimentText},
      {0, 0, true, StartOutcome::Started, 1, 0, ""},
      {0, 3, false, StartOutcome::StartFailed, 1, 0, ""},
      {0, 16, true, StartOutcome::NoFreeSlot, 0, 0, TooManyExperimentsText()},
      {1, 16, true, StartOutcome::TemperatureSweep, 0, 1, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.outcome));
    Runs().RemoveAll();
    // Slots are filled from 0 upwards without gaps, so the lowest free slot equals the number
    // taken: with 3 taken the start must get slot 3.
    for (int s = 0; s < k.taken; ++s) Runs().Install(s, std::make_unique<IdleRun>());
    // The recorders live outside the loop and would otherwise carry one row's results into the
    // next.
    started.clear();
    sweeps.clear();
    command = StartCommand{};
    hides = 0;
    startResult = k.result;
    if (!k.message.empty()) ui.ExpectMsg(k.message);
    // The list of shown messages grows across the rows, so only the difference tells what this row
    // showed.
    const size_t shownBefore = ui.shown.size();
    EXPECT_EQ(Start(k.index), k.outcome);
    ui.VerifyAllShown();
    EXPECT_EQ(static_cast<int>(started.size()), k.starts);
    EXPECT_EQ(static_cast<int>(sweeps.size()), k.sweepsOpened);
    EXPECT_FALSE(Runs().ExperimentStartInProgress);
    // Each busy state entered during the attempt must have been left again, on the failing paths
    // too.
    EXPECT_EQ(ui.busyDepth, 0);
    // Without a selection the attempt ends before the command is greyed or the dialog hidden, so
    // the checks further down don't apply.
    if (k.outcome == StartOutcome::NoSelection) {
      EXPECT_TRUE(command.calls.empty());
      EXPECT_EQ(hides, 0);
      ASSERT_EQ(ui.shown.size(), shownBefore + 1);
      EXPECT_EQ(ui.shown.back().icon, MsgIcon::Information);
      EXPECT_EQ(ui.shown.back().title, "Start Experiment");
      continue;
    }
    // Greyed for the attempt, available again after it, whatever happened.
    EXPECT_EQ(command.calls, (std::vector<bool>{false, true}));
    // The dialog is hidden once for each of the remaining outcomes, even when the start fails or
    // no slot is free.
    EXPECT_EQ(hides, 1);
    if (k.starts) {
      EXPECT_EQ(started[0].first, k.taken);  // the lowest free slot
      EXPECT_EQ(started[0].second, dir / "a.exp");
      EXPECT_TRUE(startFlag);
    }
    if (k.sweepsOpened) {
      EXPECT_EQ(sweeps[0], dir / "sweep.exp");
    }
    if (k.outcome == StartOutcome::NoFreeSlot) {
      EXPECT_EQ(ui.shown.back().icon, MsgIcon::Exclamation);
    }
  }
}

TEST_F(StartDialogTest, AnErrorDuringAStartLeavesTheStartCommandAvailable) {
  MakeExperiment(dir / "a.exp", "plain");
  SetEntries({dir / "a.exp"});
  // The exception must reach the caller unchanged, with the command and the start flag put back on
  // the way out. The argument for hiding the dialog is left empty here.
  EXPECT_THROW(StartSelectedExperiment(
                   run::ProgramRunContext(), 0, command, {},
                   [](int, const std::string&) -> bool { throw std::runtime_error("engine gone"); }),
               std::runtime_error);
  EXPECT_EQ(command.calls, (std::vector<bool>{false, true}));
  EXPECT_FALSE(Runs().ExperimentStartInProgress);
}

TEST_F(StartDialogTest, BrowseOffersToAddOnlyNewExperimentFiles) {
  MakeExperiment(dir / "in.exp", "in");
  testsupport::TempDir outside;
  MakeExperiment(outside / "Out.exp", "out");
  MakeExperiment(outside / "new.exp", "new");
  std::string schedule = "Galvora_Schedule";
  // Padded with blanks to 48 characters and followed by nothing, so the file is turned away
  // without holding any real schedule content.
  schedule.resize(48, ' ');
  const std::string tsc = outside.Write("s.tsc", schedule);
  // The project names the outside file in other letters than the disk does.
  SetEntries({dir / "in.exp", outside / "OUT.EXP"});
  // The default file name decides the folder in which the dialog opens, as the initialDir check
  // below shows.
  project.SetExperimentDefaultFileName(outside / "OUT.EXP");
  Tree tree;
  app::ScopedService<app::ProjectTreeService> useTree(&tree);
  bool projectWindowOpen = true;
  // The project window is reported as open, the condition under which the tree refresh is expected
  // after a file is added.
  app::Windows().RegisterForm("frmProject", {.loaded = [&] { return projectWindowOpen; }});

  const platform::FileDialogOptions opt = BrowseDialogOptions(project);
  EXPECT_EQ(opt.title, "Choose an experiment file to open...");
  EXPECT_EQ(opt.filter, "Experiment Setup (*.exp)|*.exp|All Files (*.*)|*.*");
  EXPECT_EQ(opt.initialDir, TrimToDir(outside / "OUT.EXP"));
  EXPECT_TRUE(opt.fileMustExist);

  // Cancelled, a schedule, files already in the project (any letter case).
  ui.ExpectOpen({});
  ui.ExpectOpen({tsc}).ExpectMsg(kNotAnExperimentText);
  ui.ExpectOpen({dir / "in.exp"});
  ui.ExpectOpen({outside / "Out.exp"});
  // The four queued answers are used up in order, one for each call. Only the schedule brings up a
  // message, hence the single one counted below.
  for (int i = 0; i < 4; ++i) BrowseForExperiment(run::ProgramRunContext());
  ui.VerifyAllShown();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].title, "Error");
  EXPECT_EQ(ui.shown[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(project.ExperimentCount(), 2);

  // A new one: No leaves the project alone, Yes adds it and the project
  // window rebuilds its tree.
  ui.ExpectOpen({outside / "new.exp"}).ExpectMsg(kAddExperimentText, MsgResult::No);
  // Answering No must leave no trace of the file, or the second offer of the same file would be
  // taken as already in the project and ask nothing.
  BrowseForExperiment(run::ProgramRunContext());
  EXPECT_EQ(project.ExperimentCount(), 2);
  ui.ExpectOpen({outside / "new.exp"}).ExpectMsg(kAddExperimentText, MsgResult::Yes);
  BrowseForExperiment(run::ProgramRunContext());
  ui.VerifyAllShown();
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Question);
  EXPECT_EQ(ui.shown.back().buttons, platform::MsgButtons::YesNo);
  // An ASSERT, because the lines after it move the cursor to entry 2, which exists only if there
  // are three.
  ASSERT_EQ(project.ExperimentCount(), 3);
  project.SetExperimentIndex(2);
  EXPECT_EQ(TrimString(project.Experiment()), outside / "new.exp");
  // One refresh in total: the Yes caused it, while the No, the cancel, the schedule and the files
  // already listed caused none.
  EXPECT_EQ(tree.refreshes, 1);
}
