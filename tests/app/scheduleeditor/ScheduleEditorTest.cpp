/*
 * Drives the schedule editor through its commands, with a scripted Ui and step dialogs that the
 * test answers, then checks the step list, the rows, the selection and the unsaved mark. Steps are
 * mostly written straight into the edited schedule, which leaves the rows stale until RefreshList
 * runs. Messages, file dialog answers and step types are queued before the command that uses them,
 * so the queueing order must match the order in which the editor asks. The last tests need no
 * editor: they set fields on the loop and rest dialog models and call Ok directly.
 */
#include <filesystem>

#include "platform/CurrentUi.h"
#include "EditorFixture.h"
#include "experiment/SessionProject.h"
#include "platform/binio.h"
#include "shared/PromptOptions.h"
#include "shared/ViewOptions.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"
#include "platform/MsgBoxTypes.h"

using platform::MsgIcon;
using platform::MsgResult;
using testsupport::EditorTest;

namespace {

// ---- Step list ------------------------------------------------------------------

TEST_F(EditorTest, RowsShowKeysTextsPicturesAndInstrumentNumbers) {
  Put(StepTypeLoop, LoopStart, "Loop Start : Run once then repeat 2 times");
  Put(StepTypeNormal, SignalRamp, "Ramp 1.000V to 2.000V for 60 Seconds 1 Sample/sec*");
  Put(StepTypeRest, 0, "Rest for 60 Seconds 1 Sample/sec*");
  Put(StepTypeLoop, LoopEnd, "Loop End");
  // Only one trailing asterisk is dropped for the row, so "mine**" shows as "mine*" and the lone
  // "*" further down leaves just the number, "4) ".
  Put(StepTypeImpedance, 0, "mine**");
  Put(StepTypeComplex, 0, "complex");
  Put(StepTypeNormal, SignalPulseTriangular, "*");
  editor.RefreshList();
  // Keys count every position from 0, while the shown numbers skip loop markers and the complex
  // step: positions 1, 2, 4 and 6 become 1) to 4).
  const std::vector<sched::StepRow> want = {
      {"step0", "Loop Start : Run once then repeat 2 times", "loopstart"},
      {"step1", "1) Ramp 1.000V to 2.000V for 60 Seconds 1 Sample/sec", "ramp"},
      {"step2", "2) Rest for 60 Seconds 1 Sample/sec", "rest"},
      {"step3", "Loop End", "loopend"},
      {"step4", "3) mine*", "imped"},
      {"step5", "complex", "complex"},
      {"step6", "4) ", "triang"},
  };
  ASSERT_EQ(editor.Rows().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(editor.Rows()[i].key, want[i].key);
    EXPECT_EQ(editor.Rows()[i].text, want[i].text);
    EXPECT_EQ(editor.Rows()[i].picture, want[i].picture);
  }
  // RefreshList also writes the number into the step itself; a loop marker keeps 0.
  EXPECT_EQ(editor.EditedSchedule.StepAt(6).FirmwareStepNumber, 4);
  EXPECT_EQ(editor.EditedSchedule.StepAt(0).FirmwareStepNumber, 0);
}

TEST_F(EditorTest, ABadSubTypeHasNoRowButUsesItsNumber) {
  Put(StepTypeNormal, SignalConstant, "a");
  // Sub-type 7 has no picture or row, yet the step still takes number 2, which is why "c" is
  // expected as "3)".
  Put(StepTypeNormal, 7, "b");
  Put(StepTypeNormal, SignalConstant, "c");
  ui.ExpectMsg("Schedule Form / RefreshList : Bad step sub-type");
  editor.RefreshList();
  // Here the rows and the schedule positions differ: row 1 is the step at position 2.
  ASSERT_EQ(editor.Rows().size(), 2u);
  EXPECT_EQ(editor.Rows()[1].text, "3) c");
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Critical);
}

TEST_F(EditorTest, UnnamedStepsOfAFileAreLeftOutOnLoadSoRowsMatchPositions) {
  ScheduleClass s;
  s.FileId("Galvora_Schedule");
  for (const char* n : {"first", "", "third"}) {
    // The index is the old count, so the step goes into the first free place and is counted in the
    // same expression.
    StepClass& step = s.StepAt(s.StepCount++);
    step.StepType = StepTypeNormal;
    step.Name(n);
  }
  const std::string path = dir / "gap.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), path));
  ui.ExpectMsg("1 step of this schedule had no name");
  ASSERT_TRUE(editor.AutoLoadFile(path));
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "third"}));
  ASSERT_EQ(editor.Rows().size(), 2u);
  // "third" was saved at position 2 and moves up to 1 when the empty name is left out, so its key
  // follows the new position.
  EXPECT_EQ(editor.Rows()[1].key, "step1");
  // Leaving out a step makes the schedule in memory differ from its file, so this load ends
  // unsaved, whereas loading a file whose steps are all named does not.
  EXPECT_TRUE(editor.Unsaved);
}

// ---- Step commands ----------------------------------------------------------------

TEST_F(EditorTest, AddPlacesTheNewStepAfterTheSelectionOrAtTheEnd) {
  struct Case {
    int selected;
    bool shift;
    int position;
  };
  // With three steps, no selection gives position 3 and selecting 0 gives position 1. Shift
  // overrides the selection, so selecting 0 with Shift gives 3 again.
  const Case cases[] = {{-1, false, 3}, {0, false, 1}, {2, false, 3}, {0, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    // The editor is shared by all the cases, so each one starts from an empty schedule; otherwise
    // the count of 4 below would fail from the second case on.
    editor.EditedSchedule = ScheduleClass();
    PutNamed({"a", "b", "c"});
    editor.Select(c.selected);
    dialogs.shift = c.shift;
    dialogs.types = {StepTypeRest};
    editor.Add();
    ASSERT_EQ(editor.EditedSchedule.StepCount, 4);
    EXPECT_EQ(editor.EditedSchedule.StepAt(c.position).StepType, StepTypeRest);
    EXPECT_EQ(editor.Selected(), c.position);
    EXPECT_TRUE(editor.Unsaved);
  }
}

TEST_F(EditorTest, ACancelledOrUnchosenAddLeavesTheListButMarksItUnsaved) {
  PutNamed({"a", "b"});
  editor.Select(0);
  // Only one type is queued. The first Add uses it and reaches the dialog, which cancels; the
  // second Add finds the queue empty and the chooser returns 0.
  dialogs.types = {StepTypeNormal};
  dialogs.normal = [](NormalStepForm& f) { f.Cancel(); };
  editor.Add();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(editor.Unsaved);
  EXPECT_EQ(editor.Selected(), 1);  // the step that now holds the new step's place
  editor.Select(1);
  editor.Add();  // the chooser closed without a choice
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
  // With "b" selected the new step would have gone to position 2, which no step holds in a list of
  // two, so nothing is selected.
  EXPECT_EQ(editor.Selected(), -1);
}

TEST_F(EditorTest, LoopsNeedTwoFreePlaces) {
  struct Case {
    int before;
    int after;
    bool limitMessage;
  };
  // A loop adds a start and an end marker: 98 + 2 just reaches the limit of 100, while from 99
  // there is room for only one, so neither marker is added.
  for (const Case& c : {Case{98, 100, false}, Case{99, 99, true}}) {
    SCOPED_TRACE(c.before);
    editor.EditedSchedule = ScheduleClass();
    for (int i = 0; i < c.before; ++i) Put(StepTypeRest, 0, "r");
    editor.RefreshList();
    dialogs.types = {StepTypeLoop};
    if (c.limitMessage) ui.ExpectMsg("A schedule cannot contain more than 100 steps.");
    editor.Add();
    EXPECT_EQ(editor.EditedSchedule.StepCount, c.after);
    // Checked inside the loop, so that a message that never came is reported under its own case.
    ui.VerifyAllShown();
  }
  editor.Unsaved = false;
  // One message for Add and one for Copy, both refused when the schedule is full.
  ui.ExpectMsg("A schedule cannot contain more than 100 steps.");
  ui.ExpectMsg("A schedule cannot contain more than 100 steps.");
  // Put writes at the index StepCount and then raises it, so starting from 99 fills the last place
  // and gives 100.
  editor.EditedSchedule.StepCount = 99;
  Put(StepTypeRest, 0, "r");
  editor.Add();
  editor.Copy();
  EXPECT_FALSE(editor.Unsaved);
}

TEST_F(EditorTest, AddingALoopMakesAStartAndAnEndMarker) {
  dialogs.types = {StepTypeLoop};
  dialogs.loop = [](LoopForm& f) {
    // Ok reads the count from this text, so it has to be set first.
    f.RepetitionsText = "3";
    std::string m;
    EXPECT_TRUE(f.Ok(m));
  };
  editor.Add();
  ASSERT_EQ(editor.EditedSchedule.StepCount, 2);
  const StepClass& start = editor.EditedSchedule.StepAt(0);
  const StepClass& end = editor.EditedSchedule.StepAt(1);
  EXPECT_EQ(TrimString(start.Name()), "Loop Start : Run once then repeat 3 times");
  EXPECT_EQ(start.Repetitions, 3);
  EXPECT_EQ(start.SubType, LoopStart);
  EXPECT_EQ(TrimString(end.Name()), "Loop End");
  EXPECT_EQ(end.SubType, LoopEnd);
  // An end marker carries -1 instead of a count; Put builds its end markers the same way.
  EXPECT_EQ(end.Repetitions, -1);
}

TEST_F(EditorTest, EditingALoopEndKeepsItAnEnd) {
  Put(StepTypeLoop, LoopStart, "Loop Start : Run once then repeat 2 times");
  Put(StepTypeLoop, LoopEnd, "Loop End");
  editor.RefreshList();
  editor.Select(1);
  // The default loop handler simply accepts the form, which must not turn the end marker into a
  // start or give it a repeat count.
  editor.Edit();
  const StepClass& end = editor.EditedSchedule.StepAt(1);
  EXPECT_EQ(end.SubType, LoopEnd);
  EXPECT_EQ(end.Repetitions, -1);
  EXPECT_EQ(TrimString(end.Name()), "Loop End");
  editor.Select(0);
  dialogs.loop = [](LoopForm& f) {
    // The form opens with the stored count as text, here the 2 that Put gives a loop start.
    EXPECT_EQ(f.RepetitionsText, "2");
    f.RepetitionsText = "5";
    std::string m;
    EXPECT_TRUE(f.Ok(m));
  };
  editor.Edit();
  EXPECT_EQ(editor.EditedSchedule.StepAt(0).Repetitions, 5);
  EXPECT_EQ(TrimString(editor.EditedSchedule.StepAt(0).Name()), "Loop Start : Run once then repeat 5 times");
}

TEST_F(EditorTest, ListCommandsMoveStepsAndTheSelection) {
  struct Case {
    const char* what;
    int selected;
    bool shift;
    // A pointer to the command lets one table cover Remove, Copy, Up and Down, which all take no
    // arguments.
    void (sched::ScheduleEditor::*command)();
    std::vector<std::string> names;
    int selectedAfter;
  };
  using E = sched::ScheduleEditor;
  // Remove keeps the selected position unless it was the last, and then steps back from 2 to 1.
  // Copy leaves the original selected wherever the copy lands. Up and Down carry the selection
  // along with the moved step and stop at the ends of the list.
  const Case cases[] = {
      {"remove middle", 1, false, &E::Remove, {"a", "c"}, 1},
      {"remove last", 2, false, &E::Remove, {"a", "b"}, 1},
      {"copy after", 0, false, &E::Copy, {"a", "a", "b", "c"}, 0},
      {"copy to end", 0, true, &E::Copy, {"a", "b", "c", "a"}, 0},
      {"up", 1, false, &E::Up, {"b", "a", "c"}, 0},
      {"up on first", 0, false, &E::Up, {"a", "b", "c"}, 0},
      {"down", 1, false, &E::Down, {"a", "c", "b"}, 2},
      {"down on last", 2, false, &E::Down, {"a", "b", "c"}, 2},
      {"down with nothing selected", -1, false, &E::Down, {"a", "b", "c"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor.EditedSchedule = ScheduleClass();
    PutNamed({"a", "b", "c"});
    // Cleared after the set-up, so the final check shows that the command itself set the mark. Up
    // on the first step and Down on the last set it too, although the order stays the same.
    editor.Unsaved = false;
    editor.Select(c.selected);
    dialogs.shift = c.shift;
    (editor.*c.command)();
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(editor.Selected(), c.selectedAfter);
    EXPECT_TRUE(editor.Unsaved);
  }
}

TEST_F(EditorTest, RemoveAsksFirstWhenTheOptionSaysSo) {
  PromptOptions().ConfirmStepRemoval = true;
  PutNamed({"only*"});
  editor.Select(0);
  // The question quotes the full stored name, including the asterisk that the list rows leave out.
  ui.ExpectMsg("Remove step 'only*' ?", MsgResult::No);
  editor.Remove();
  EXPECT_EQ(editor.EditedSchedule.StepCount, 1);
  ui.ExpectMsg("Remove step 'only*' ?", MsgResult::Yes);
  // Answering No kept both the step and its selection, so Remove can run again without a new
  // Select.
  editor.Remove();
  EXPECT_EQ(editor.EditedSchedule.StepCount, 0);
  EXPECT_EQ(editor.Selected(), -1);
}

TEST_F(EditorTest, EditWalksWithNextAcrossStepKindsAndStopsAtTheEnd) {
  Put(StepTypeNormal, SignalConstant, "n");
  Put(StepTypeRest, 0, "r");
  Put(StepTypeImpedance, 0, "i");
  editor.RefreshList();
  editor.Select(0);
  // Next stands in for Ok in each handler: it accepts the step and asks for the following one. It
  // succeeds on the last step as well, where the walk ends with that step selected instead of
  // wrapping round.
  dialogs.normal = [](NormalStepForm& f) { EXPECT_TRUE(f.Next()); };
  dialogs.rest = [](RestStepForm& f) { EXPECT_TRUE(f.Next()); };
  dialogs.impedance = [](ImpedStepForm& f) { EXPECT_TRUE(f.Next()); };
  editor.Edit();
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"normal", "rest", "impedance"}));
  EXPECT_EQ(editor.Selected(), 2);
}

TEST_F(EditorTest, AStepThatCannotBeShownGivesTheBindingMessageAndEndsTheWalk) {
  Put(StepTypeNormal, SignalConstant, "n");
  Put(StepTypeNormal, SignalConstant, "bad");
  // Set directly on the step, past any dialog, to a rate the normal step form cannot bind.
  editor.EditedSchedule.StepAt(1).NormalRate = 12;
  editor.RefreshList();
  editor.Select(0);
  dialogs.normal = [](NormalStepForm& f) { EXPECT_TRUE(f.Next()); };
  ui.ExpectMsg("An error occured whilst loading the step information.");
  editor.Edit();
  // Only the first step's dialog was opened. The walk still moved the selection to the bad step,
  // and its rate is left as it was, not replaced by a default.
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(editor.Selected(), 1);
  EXPECT_EQ(editor.EditedSchedule.StepAt(1).NormalRate, 12);
}

// ---- Check before saving ----------------------------------------------------------

TEST_F(EditorTest, CheckBeforeSaving) {
  struct Case {
    const char* comment;
    std::vector<std::pair<int16_t, int16_t>> steps;  // type, sub-type
    int relativeAt;
    const char* message;  // nullptr: passes
  };
  const std::pair<int16_t, int16_t> S{StepTypeLoop, LoopStart}, E{StepTypeLoop, LoopEnd},
      N{StepTypeNormal, SignalConstant}, R{StepTypeRest, 0};
  // The comment is checked before the loops: "a[b" comes with a stray loop end, yet only the
  // bracket message is expected. Loops may follow one another but not nest. A relative level is
  // refused at position 0 and accepted at position 1, even when the step before it is only a loop
  // start.
  const Case cases[] = {
      {"plain", {}, -1, nullptr},
      {"]", {}, -1, "The comment field must not include the square bracket characters '[' and ']'"},
      {"a[b", {E}, -1, "The comment field must not include the square bracket characters '[' and ']'"},
      {"", {S, E, S, E}, -1, nullptr},
      {"", {S, S, E, E}, -1, "Step loop error : Nested or overlapped loops not allowed"},
      {"", {E, S}, -1, "Step loop error : Loop end marker found before a loop start"},
      {"", {S, E, E}, -1, "Step loop error : Loop end marker found before a loop start"},
      {"", {S, N, N}, -1, "Step loop error : Missing loop end marker"},
      {"", {N, R}, 0, "The first step cannot have a level configuration relative to the last reading of the previous step."},
      {"", {R, N}, 1, nullptr},
      {"", {S, N, E}, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    editor.EditedSchedule = ScheduleClass();
    editor.SetComment(c.comment);
    for (auto [t, st] : c.steps) Put(t, st, "x");
    // A value of 1 makes the step's level relative to the last reading of the step before it.
    if (c.relativeAt >= 0) editor.EditedSchedule.StepAt(c.relativeAt).VoltageRelationship = 1;
    if (c.message) ui.ExpectMsg(c.message);
    EXPECT_EQ(editor.ValidEntries(), c.message == nullptr);
    ui.VerifyAllShown();
  }
  // The last case passes with an empty comment and still leaves this flag set, so the flag does
  // not block saving.
  EXPECT_TRUE(editor.CommentYellow);
}

TEST_F(EditorTest, SuggestedNames) {
  editor.SetComment("Cycle test: 1C/2C charge");
  // The colon and the slash are left out and the name ends after 14 kept characters, which cuts
  // "2C charge" down to "2".
  EXPECT_EQ(editor.SuggestedName(), dir / "Cycle test 1C2.tsc");
  editor.SetComment("");
  EXPECT_EQ(editor.SuggestedName(), dir / "Sched1.tsc");
  // The content is no schedule: a file of that name is enough to move the suggestion on to Sched2.
  dir.Write("Sched1.tsc", "x");
  EXPECT_EQ(editor.SuggestedName(), dir / "Sched2.tsc");
}

// ---- Files ----------------------------------------------------------------------

TEST_F(EditorTest, SaveAsStartsInTheFolderOfTheProjectsLastScheduleElseInTheProject) {
  // A saved project whose last schedule is filed relative to it.
  std::filesystem::create_directories(dir / "Schedules");
  // Sets the folder that the relative schedule paths below are resolved against.
  Project().SetLastSaveLocation(dir / "walk.gpj");
  PutNamed({"a"});
  struct Case {
    std::string last;
    std::string folder;
  };
  // "\Schedules\Walk CC.tsc" resolves to a folder made above. The empty path and the "Gone"
  // folder, which is never made, both fall back to the project's own folder.
  for (const Case& c : {Case{"\\Schedules\\Walk CC.tsc", dir / "Schedules"}, Case{"", dir.Path()},
                        Case{"\\Gone\\x.tsc", dir.Path()}}) {
    Project().SetScheduleDefaultFileName(c.last);
    // Emptied for each case, so that entry 0 is the dialog this case opened.
    ui.fileDialogs.clear();
    // An empty path answers the dialog as a cancel. No file is written, so the suggested name
    // stays Sched1.tsc in every case.
    ui.ExpectSave("");
    editor.SaveAs();
    ASSERT_EQ(ui.fileDialogs.size(), 1u);
    EXPECT_EQ(ui.fileDialogs[0].initialDir, c.folder) << c.last;
    EXPECT_EQ(ui.fileDialogs[0].fileName, "Sched1.tsc") << c.last;
  }
  // Each dialog was cancelled: nothing was filed.
  EXPECT_EQ(Project().ScheduleCount(), 0);
}

// A new schedule's Save starts in the project's folder even when the last
// schedule opened came from a folder outside it; without a project it
// starts where that schedule lies.
TEST_F(EditorTest, ANewSchedulesSaveStartsInTheProjectNotWhereTheLastScheduleWasOpened) {
  std::filesystem::create_directories(dir / "project");
  std::filesystem::create_directories(dir / "downloads");
  PutNamed({"a"});
  // An absolute path outside the project's folder. A last schedule filed below the project folder
  // would set the starting folder; this one does so only when there is no project.
  Project().SetScheduleDefaultFileName(dir / "downloads/shared.tsc");
  struct Case {
    std::string project, folder;
  };
  for (const Case& c : {Case{dir / "project/walk.gpj", dir / "project"}, Case{"", dir / "downloads"}}) {
    Project().SetLastSaveLocation(c.project);
    ui.fileDialogs.clear();
    ui.ExpectSave("");
    editor.SaveAs();
    ASSERT_EQ(ui.fileDialogs.size(), 1u);
    EXPECT_EQ(ui.fileDialogs[0].initialDir, c.folder) << c.project;
  }
}

// A name the project cannot store is refused where it is chosen: nothing
// is written under it and the project files nothing.
TEST_F(EditorTest, ASaveAsNameTheProjectCannotStoreIsRefusedBeforeAnythingIsWritten) {
  PutNamed({"a"});
  editor.SetComment("c");
  const std::string chosen = dir / "\xD0\x97\xD0\xB0\xD1\x80\xD1\x8F\xD0\xB4.tsc";  // Заряд.tsc
  ui.ExpectSave(chosen);
  // The message lists the letters that cannot be stored, separated by spaces, followed by the full
  // chosen path.
  ui.ExpectMsg("The name holds letters that Galvora's project and experiment files cannot store: "
               "\xD0\x97 \xD0\xB0 \xD1\x80 \xD1\x8F \xD0\xB4\r\n\r\n" + chosen +
               "\r\n\r\nThe file is not saved. Choose another name for it.");
  editor.SaveAs();
  EXPECT_FALSE(std::filesystem::exists(chosen));
  EXPECT_TRUE(editor.Unsaved);
  // An empty location means the schedule still counts as never saved, so a later save has to ask
  // for a name again.
  EXPECT_EQ(TrimString(editor.EditedSchedule.LastSaveLocation()), "");
  EXPECT_EQ(Project().ScheduleCount(), 0);
}

TEST_F(EditorTest, AFailedWriteChangesNeitherMarkNorFileNorProject) {
  PutNamed({"a"});
  editor.SetComment("c");
  // The folder is never created, so the write itself fails after the name has been accepted.
  const std::string missing = dir / "no such folder/x.tsc";
  ui.ExpectSave(missing);
  ui.ExpectMsg("An error occurred whilst saving the specified schedule");
  editor.SaveAs();
  EXPECT_TRUE(editor.Unsaved);
  EXPECT_EQ(editor.Caption(), "Schedule Editor");
  EXPECT_EQ(TrimString(editor.EditedSchedule.LastSaveLocation()), "");
  EXPECT_EQ(Project().ScheduleCount(), 0);
  ui.ExpectMsg("Do you wish to save this schedule?", MsgResult::Yes);
  // The first failure recorded no location, so answering Yes leads to the file dialog again. That
  // save fails too, and QueryClose returns false to keep the unsaved steps from being lost.
  ui.ExpectSave(missing);
  ui.ExpectMsg("An error occurred whilst saving the specified schedule");
  EXPECT_FALSE(editor.QueryClose());
}

TEST_F(EditorTest, ClosingAsksOnlyAboutUnsavedChanges) {
  struct Case {
    bool unsaved, warn;
    MsgResult answer;
    bool closes;
  };
  // The question needs both an unsaved change and the option; in the first two rows the answer is
  // never used. No discards and closes, Cancel stays, and Yes closes only if the save succeeds.
  const Case cases[] = {{false, true, MsgResult::Yes, true},
                        {true, false, MsgResult::Yes, true},
                        {true, true, MsgResult::No, true},
                        {true, true, MsgResult::Cancel, false},
                        {true, true, MsgResult::Yes, false}};  // Yes, then the Save As dialog is cancelled
  for (const Case& c : cases) {
    editor.Unsaved = c.unsaved;
    PromptOptions().WarnUnsavedFile = c.warn;
    if (c.unsaved && c.warn) ui.ExpectMsg("Do you wish to save this schedule?", c.answer);
    if (c.unsaved && c.warn && c.answer == MsgResult::Yes) ui.ExpectSave("");
    EXPECT_EQ(editor.QueryClose(), c.closes);
    ui.VerifyAllShown();
  }
}

// A constant-voltage step with an exit condition and a rest step, saved
// into the project and opened again in another editor.
TEST_F(EditorTest, ANewScheduleIsSavedIntoTheProjectAndReadBackUnchanged) {
  // One type for each Add. The rest step is answered by the default handler, which accepts the
  // values the form opens with.
  dialogs.types = {StepTypeNormal, StepTypeRest};
  dialogs.normal = [](NormalStepForm& f) {
    f.ValueText[NormalStepForm::Start] = "4.2";
    f.SetRowTicked(0, true);
    f.Rows[0].Quantity = ExitQuantityCurrent;
    f.Rows[0].Condition = ExitConditionAtOrBelow;
    f.Rows[0].Threshold = "0.05";
    EXPECT_TRUE(f.Ok());
  };
  editor.Add();
  editor.Add();
  editor.SetComment("CV then rest");
  const std::string path = dir / "cv.tsc";
  ui.ExpectSave(path);
  editor.SaveAs();
  EXPECT_FALSE(editor.Unsaved);
  EXPECT_EQ(editor.Caption(), "Schedule Editor - '" + path + "'");
  ASSERT_EQ(Project().ScheduleCount(), 1);

  testsupport::FakeStepDialogs otherDialogs;
  // Uses the default Ui of the context, which SetUp has pointed at this test's scripted one. A
  // separate editor makes sure the values checked below come from the file and not from memory.
  sched::ScheduleEditor other(otherDialogs, testsupport::SessionEditorContext());
  other.SetDefaults();
  ASSERT_TRUE(other.AutoLoadFile(path));
  EXPECT_FALSE(other.Unsaved);
  EXPECT_EQ(other.Comment(), "CV then rest");
  ASSERT_EQ(other.Rows().size(), 2u);
  EXPECT_EQ(other.Rows()[0].text, "1) Constant 4.200V for 60 Seconds 1 Sample/sec");
  EXPECT_EQ(other.Rows()[1].text, "2) Rest for 60 Seconds 1 Sample/sec");
  const StepClass& cv = other.EditedSchedule.StepAt(0);
  EXPECT_EQ(cv.mode, ModeVoltage);
  EXPECT_FLOAT_EQ(cv.StartLevel, 4.2f);
  EXPECT_TRUE(cv.ExitSteps[0].Enabled);
  EXPECT_EQ(cv.ExitSteps[0].Quantity, ExitQuantityCurrent);
  EXPECT_FLOAT_EQ(cv.ExitSteps[0].Value, 0.05f);
  EXPECT_EQ(other.EditedSchedule.StepAt(1).StepType, StepTypeRest);

  // Saved again unchanged, every step record stays byte for byte.
  const std::string before = testsupport::TempDir::Read(path);
  // The loaded schedule knows its path, so Save writes there without a file dialog.
  other.Save();
  const std::string after = testsupport::TempDir::Read(path);
  // Equal sizes come first, so the step records compared next start and end at the same places.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(ScheduleClass::kFirstStepOffset), before.substr(ScheduleClass::kFirstStepOffset));
  // Only the first 48 header bytes are compared, so header bytes after those may change from one
  // save to the next.
  EXPECT_EQ(after.substr(0, 48), before.substr(0, 48));
}

TEST_F(EditorTest, TheHeaderCarriesTheBoosterOfTheListAndLoadingSelectsIt) {
  editor.SelectBooster(4);  // model code 3
  const std::string path = dir / "b.tsc";
  ui.ExpectSave(path);
  // No step has been added: an empty schedule can be saved, and the booster travels in the header
  // alone.
  editor.SaveAs();
  const std::string bytes = testsupport::TempDir::Read(path);
  EXPECT_EQ(bytes.substr(0, 16), "Galvora_Schedule");
  EXPECT_EQ(bytes.substr(32, 2), "12");
  // Three numbers must not be mixed up: the list index is 4, the model code is 3, and the header
  // byte is 4, one more than the code.
  EXPECT_EQ(static_cast<int>(bytes[ScheduleClass::kBoosterModelCodeOffset]), 4);
  testsupport::FakeStepDialogs d;
  sched::ScheduleEditor other(d, testsupport::SessionEditorContext());
  other.SetDefaults();
  ASSERT_TRUE(other.AutoLoadFile(path));
  EXPECT_EQ(other.BoosterIndex(), 4);
  EXPECT_EQ(other.BoosterData(), 3);
}

TEST_F(EditorTest, TheBoosterChosenInTheListGovernsTheDialogsBeforeSaving) {
  editor.SelectBooster(4);  // model code 3
  dialogs.types = {StepTypeNormal, StepTypeImpedance};
  dialogs.normal = [](NormalStepForm& f) {
    // The form is given the list index, not the model code.
    EXPECT_EQ(f.BoosterSelection, 4);
    EXPECT_EQ(f.IRangeItems[1], "5kA (5A max)");
    EXPECT_EQ(f.Bandwidth, 2);  // "10kHz" for a new step under a booster
    EXPECT_TRUE(f.Ok());
  };
  dialogs.impedance = [](ImpedStepForm& f) {
    EXPECT_EQ(f.BoosterSelection, 4);
    EXPECT_EQ(f.IRangeItems.size(), 12u);
    EXPECT_EQ(f.IRangeItems[7], "Auto-range, minimum 500A (5A max)");
    EXPECT_TRUE(f.Ok());
  };
  editor.Add();
  editor.Add();
  // The step stores one more than the form's list index: the form showed 2 and the step holds 3.
  EXPECT_EQ(editor.EditedSchedule.StepAt(0).BandWidth, 3);
  EXPECT_EQ(editor.EditedSchedule.StepAt(1).BandWidth, 3);
  EXPECT_EQ(editor.EditedSchedule.BoosterModelCode, 0);  // stamped only by a save
}

TEST_F(EditorTest, LoadAsksAboutUnsavedChangesFirst) {
  PutNamed({"a", "b", "c"});
  // Put writes past the editor's commands, so the mark is set by hand to make Load ask.
  editor.Unsaved = true;
  ui.ExpectMsg("Do you wish to save this schedule?", MsgResult::Cancel);
  // Cancel ends the load before any file dialog opens, so none is queued and the three steps stay.
  editor.Load();
  EXPECT_EQ(editor.EditedSchedule.StepCount, 3);

  ScheduleClass one;
  one.FileId("Galvora_Schedule");
  one.StepAt(0).Name("single");
  one.StepAt(0).StepType = StepTypeRest;
  // Filling a step through StepAt does not count it, so the count is set separately.
  one.StepCount = 1;
  const std::string path = dir / "one.tsc";
  ASSERT_TRUE(one.Save(platform::ui(), path));
  ui.ExpectMsg("Do you wish to save this schedule?", MsgResult::No);
  ui.ExpectOpen({path});
  editor.Load();
  EXPECT_EQ(Names(), (std::vector<std::string>{"single"}));
  EXPECT_FALSE(editor.Unsaved);
  EXPECT_EQ(editor.Rows().size(), 1u);
}

// ---- Dialog models of this window's own dialogs ------------------------------------

TEST(LoopFormTest, RepeatCountChecks) {
  struct Case {
    const char* typed;
    bool accepted;
    int32_t action;
    const char* message;
  };
  // Fractions are cut off, so 2.7 becomes 2 while 0.5 becomes 0 and is refused like zero. Counts
  // above 65536 are accepted but lowered to it, with a message, so a message alone does not mean a
  // refusal. 1E+300 must be capped before it is turned into a 32-bit number, which could not hold
  // it.
  const Case cases[] = {
      {"", false, 0, "You must enter the number of times to repeat this loop."},
      {"abc", false, 0, "The number of repetitions must be zero or a whole positive value."},
      {"0", false, 0, "The number of repetitions must be greater than zero"},
      {"0.5", false, 0, "The number of repetitions must be greater than zero"},
      {"-4", false, 0, "The number of repetitions must be greater than zero"},
      {"1", true, 1, ""},
      {"2.7", true, 2, ""},
      {"65536", true, 65536, ""},
      {"70000", true, 65536, "The maximum number of loop repetitions allowed is 65536"},
      {"1E+300", true, 65536, "The maximum number of loop repetitions allowed is 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LoopForm f(testsupport::SessionUnits().decimal);
    f.RepetitionsText = c.typed;
    std::string message;
    EXPECT_EQ(f.Ok(message), c.accepted);
    // Action stays 0 on a refusal, so a caller can tell it from an accepted count, which is at
    // least 1.
    EXPECT_EQ(f.Action, c.action);
    EXPECT_EQ(message, c.message);
    if (c.accepted) {
      // An accepted entry is rewritten as the count really used: "2.7" turns into "2" and "1E+300"
      // into "65536".
      EXPECT_EQ(f.RepetitionsText, std::to_string(c.action));
    }
  }
}

TEST(RestStepFormTest, EntryChecks) {
  struct Case {
    const char* what;
    void (*setup)(RestStepForm&);
    const char* message;  // nullptr: accepted
  };
  // Both duration limits are inclusive: 0.001 and 1000 pass, while 0.0009 and 1000.5 do not.
  const Case cases[] = {
      {"least duration", [](RestStepForm& f) { f.DurationText = "0.001"; }, nullptr},
      {"most duration", [](RestStepForm& f) { f.DurationText = "1000"; }, nullptr},
      {"below", [](RestStepForm& f) { f.DurationText = "0.0009"; }, "The Duration value must be between 0.001 and 1000"},
      {"above", [](RestStepForm& f) { f.DurationText = "1000.5"; }, "The Duration value must be between 0.001 and 1000"},
      {"letters", [](RestStepForm& f) { f.DurationText = "abc"; }, "You must enter a Duration value"},
      {"change empty", [](RestStepForm& f) {
         // The change amount and the two rates matter only outside normal mode, so the cases about
         // them switch it off first.
         f.NormalMode = false;
         f.ChangeText = "";
       },
       "You must enter an Amount of Change value"},
      {"change negative", [](RestStepForm& f) {
         f.NormalMode = false;
         f.ChangeText = "-1";
       },
       "The amount of change value must be positive and non-zero"},
      {"rates", [](RestStepForm& f) {
         f.NormalMode = false;
         f.BackgroundRate = 3;
         f.MaxRate = 0;
       },
       "The background rate must be slower than the maximum rate."},
      {"rates pass", [](RestStepForm& f) {
         f.NormalMode = false;
         // The background number is the larger one both here and in the refused case before, so
         // comparing the two numbers directly would not tell 3 against 0 from 3 against 1.
         f.BackgroundRate = 3;
         f.MaxRate = 1;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestStepForm f(testsupport::SessionUnits(), PowerBoosterTable());
    // Fills in values that pass every check, so each set-up spoils only the entry it is about.
    f.FillNew();
    c.setup(f);
    stepforms::CheckFault fault;
    EXPECT_EQ(f.Ok(&fault), c.message == nullptr);
    EXPECT_EQ(fault.message, c.message ? c.message : "");
  }
  RestStepForm normal(testsupport::SessionUnits(), PowerBoosterTable());
  normal.FillNew();
  // In normal mode an empty change amount is no fault: Ok accepts the form and puts 0.2 back in
  // its place.
  normal.ChangeText = "";
  EXPECT_TRUE(normal.Ok());
  EXPECT_EQ(normal.ChangeText, "0.2");
}

TEST(RestStepFormTest, FillAndStore) {
  // These tests run without the fixture's SetUp, and SessionUnits reads this option, so it is set
  // here.
  ViewOptions().TemperatureUnit = 0;
  StepClass s;
  // The trailing asterisk marks a generated name. Fill shows it as an empty comment, and Ok then
  // builds a new name from the current entries, again with the asterisk.
  s.Name("Rest for 1.5 Minutes 1 Sample/sec*");
  s.StepType = StepTypeRest;
  s.DurationUnit = 1;
  // The step keeps seconds whatever its unit: with minutes chosen, 90 is shown as 1.5, and an
  // entry of 2 is stored as 120.
  s.Duration = 90;
  s.NormalMode = false;
  s.NormalRate = 2;
  s.Change = 0.5f;
  s.BackgroundRate = 1;
  s.MaxMocRate = 4;
  RestStepForm f(testsupport::SessionUnits(), PowerBoosterTable());
  f.Fill(s, 0);
  EXPECT_EQ(f.Comment, "");
  EXPECT_EQ(f.DurationText, "1.5");
  EXPECT_TRUE(f.ChangeControlsEnabled());
  f.DurationText = "2";
  f.NormalMode = true;
  ASSERT_TRUE(f.Ok());
  EXPECT_EQ(f.Comment, "Rest for 2 Minutes 1 Sample/sec*");
  // Store follows Ok, which has checked the entries and built the name by then.
  f.Store(s);
  EXPECT_EQ(s.Duration, 120.0f);
  EXPECT_TRUE(s.NormalMode);
  EXPECT_EQ(s.ChangeUnit, 0);
  EXPECT_EQ(s.StepType, StepTypeRest);
}

}  // namespace
