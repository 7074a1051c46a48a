/*
 * Runs the schedule editor: it keeps a list of rows beside the schedule and turns the window's
 * commands into changes of its steps. A row's position is used as the step's index, so RefreshList
 * follows each change, and nameless steps, which get no row, are taken out first. Normal, rest and
 * impedance dialogs go through BindStep, which fills a form, shows it, stores it back and passes
 * on a request for the next or previous step. Editing raises Unsaved, a completed load or write
 * lowers it, and QueryClose and Load ask the user while it is set.
 */
#include "scheduleeditor/ScheduleEditor.h"

#include <algorithm>

#include "experiment/Project.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "scheduleeditor/LoopForm.h"
#include "schedule/StepKind.h"
#include "scheduleeditor/RestStepForm.h"
#include "shared/Diagnostics.h"
#include "shared/Format.h"
#include "shared/FrameServices.h"
#include "shared/DialogPaths.h"
#include "shared/DbgTrace.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "shared/StoredNames.h"
#include "stepeditors/ImpedStepForm.h"
#include "stepeditors/NormalStepForm.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace sched {

namespace {

constexpr const char* kSaveQuestion = "Do you wish to save this schedule?";

void LimitMessage(platform::Ui& ui) {
  ui.MsgBox("A schedule cannot contain more than " + std::to_string(ScheduleClass::kMaxSteps) + " steps.",
                        MsgButtons::OK, MsgIcon::Exclamation);
}

// The step list's name of a step: trimmed, one final "*" taken off.
std::string ShownName(const std::string& trimmed) {
  // One star goes and no more, so a name typed as "Hold**" is listed as "Hold*".
  if (!trimmed.empty() && trimmed.back() == '*') return trimmed.substr(0, trimmed.size() - 1);
  return trimmed;
}

// Makes a fresh dialog model, hands it the booster, fills it from the
// step (or with a new step's values), shows it and stores it back after
// OK. Any failure shows the one binding message and leaves the step and
// both requests as they were (told on `ui`); the dialog model goes with
// the call.
template <class Make, class Show>
void BindStep(platform::Ui& ui, ScheduleEditor& ed, int iStepNum, Make make, Show show) {
  // Building, filling and storing all lie inside the try, because Fill and Store may throw on a
  // code or number they cannot convert.
  try {
    auto form = make();
    const int model = ed.BoosterData();
    // The forms count from 0 for no booster: model -1 becomes 0 and model 2 becomes 3.
    form.BoosterSelection = static_cast<int16_t>(model + 1);
    // Decided at compile time, so a form without SetupForBooster needs no empty one; with model -1
    // the call is left out.
    if constexpr (requires { form.SetupForBooster(model); }) {
      if (model >= 0) form.SetupForBooster(model);
    }
    const StepClass& step = ed.EditedSchedule.StepAt(iStepNum);
    // A blank name marks a step that Add has just inserted and no dialog has filled. Index 0 of
    // the booster list is the no-booster entry, hence the test for above 0.
    if (TrimString(step.Name()).empty())
      form.FillNew(ed.BoosterIndex() > 0, iStepNum);
    else
      form.Fill(step, iStepNum);
    show(form);
    // After a cancel a new step stays nameless, and Add then removes it through TidyUpStepArray.
    if (!form.Flags.OkPressed) return;
    // Storing comes before the two requests: if it throws, both stay false as Add or Edit set
    // them, and the walk ends at this step.
    form.Store(ed.EditedSchedule.StepAt(iStepNum));
    ed.NextStepRequested = form.Flags.WantNextStep;
    ed.PreviousStepRequested = form.Flags.WantPreviousStep;
  } catch (const std::exception& e) {
    DbgBox(std::string("Schedule step ") + std::to_string(iStepNum + 1) + ": " + e.what());
    ui.MsgBox(stepforms::kStepLoadError, MsgButtons::OK, MsgIcon::Critical);
  }
}

}  // namespace

std::string EditorCaption(const std::string& path) {
  return std::string(kEditorTitle) + " - '" + TrimPath(path) + "'";
}

ScheduleEditor::ScheduleEditor(StepDialogs& dialogs, ScheduleEditorContext context)
    : dialogs_(dialogs),
      ui_(context.ui),
      clock_(std::move(context.clock)),
      project_(context.project),
      prompts_(context.prompts),
      boosterModels_(context.boosters),
      units_(std::move(context.units)),
      gpib_(std::move(context.gpib)),
      scheduleFiled_(std::move(context.scheduleFiled)),
      dataFolder_(std::move(context.dataFolder)) {
  // The no-booster entry goes in first, so SelectBooster(0) has something to select even when the
  // booster table is empty.
  boosters_.push_back({kNoBooster, -1});
  for (const PowerBoosterLimitsType& row : context.boosters) boosters_.push_back({row.Name, row.Model});
}

// Handed to the schedule's Load and Save, so that the name they report becomes the project's
// default schedule file. SuggestedName and Load take their folder from that name.
ScheduleClass::FileNoted ScheduleEditor::ProjectNoted() const {
  return [&project = project_](const std::string& path) { project.SetScheduleDefaultFileName(path); };
}

void ScheduleEditor::SetComment(const std::string& text) {
  // Text beyond 400 characters is cut off without a message.
  comment_ = text.substr(0, 400);
  Unsaved = true;
}

void ScheduleEditor::SelectBooster(int index) {
  // An index outside the list keeps the present booster, so that BoosterData can index the list
  // without a check of its own.
  if (index >= 0 && index < static_cast<int>(boosters_.size())) boosterIndex_ = index;
  Unsaved = true;
}

int ScheduleEditor::BoosterData() const { return boosters_[static_cast<size_t>(boosterIndex_)].data; }

std::string ScheduleEditor::Caption() const { return caption_; }

void ScheduleEditor::Select(int position) {
  // Any position outside the rows becomes -1, nothing selected. Callers rely on this when they
  // pass a position that may lie past the end.
  selected_ = position >= 0 && position < static_cast<int>(rows_.size()) ? position : -1;
}

// ---- Window life ------------------------------------------------------------------

void ScheduleEditor::SetDefaults() {
  SelectBooster(0);
  // Lowered after SelectBooster, which has just raised it.
  Unsaved = false;
  RefreshList();
}

bool ScheduleEditor::AutoLoadFile(const std::string& path) {
  if (!EditedSchedule.Load(ui_, path, ProjectNoted())) return false;
  // The order matters: FillInForm lowers Unsaved and CompactUnnamedSteps may raise it again, so
  // swapping them would lose the mark for steps left out. The list comes last, when rows and steps
  // match one to one.
  FillInForm();
  CompactUnnamedSteps();
  RefreshList();
  return true;
}

void ScheduleEditor::FillInForm() {
  const std::string location = TrimString(EditedSchedule.LastSaveLocation());
  if (!location.empty()) caption_ = EditorCaption(location);
  SetComment(TrimString(EditedSchedule.Comment()));
  for (size_t i = 0; i < boosters_.size(); ++i) {
    // The schedule stores the model code plus 1: a stored 0 stands for -1, the no-booster entry,
    // and a stored 3 for model 2.
    if (boosters_[i].data == EditedSchedule.BoosterModelCode - 1) {
      SelectBooster(static_cast<int>(i));
      break;
    }
  }
  // SetComment and SelectBooster raised the flag although they only showed what was loaded, so it
  // is lowered at the very end.
  Unsaved = false;
}

void ScheduleEditor::CompactUnnamedSteps() {
  int unnamed = 0;
  for (int i = 0; i < EditedSchedule.StepCount; ++i)
    if (TrimString(EditedSchedule.StepAt(i).Name()).empty()) ++unnamed;
  // A schedule whose steps all have names is neither marked as changed nor reported.
  if (unnamed == 0) return;
  // A step without a name would have no node, and every command after it
  // would act on the step behind the one the user chose.
  EditedSchedule.TidyUpStepArray();
  Unsaved = true;
  ui_.MsgBox(std::to_string(unnamed) + (unnamed == 1 ? " step" : " steps") +
                            " of this schedule had no name and " + (unnamed == 1 ? "has" : "have") +
                            " been left out. Save the schedule to keep it without " + (unnamed == 1 ? "it." : "them."),
                        MsgButtons::OK, MsgIcon::Exclamation);
}

// Rebuilds every row and drops the selection, so a caller that wants one must select again
// afterwards. It also changes the schedule: StepIndex is left on the last step, and the steps the
// unit runs get their FirmwareStepNumber here.
void ScheduleEditor::RefreshList() {
  platform::BusyCursor busy;
  rows_.clear();
  selected_ = -1;
  int16_t n = 0;
  auto bad = [this](const char* what) {
    ui_.MsgBox(std::string("Schedule Form / RefreshList : ") + what, MsgButtons::OK, MsgIcon::Critical);
  };
  for (int i = 0; i < EditedSchedule.StepCount; ++i) {
    EditedSchedule.StepIndex = static_cast<int16_t>(i);
    StepClass& step = EditedSchedule.Step();
    const std::string trimmed = TrimString(step.Name());
    if (trimmed.empty()) continue;
    const std::string name = ShownName(trimmed);
    // The key holds the step's index at this moment. It finds a step again after an edit in place,
    // but not after steps were inserted, removed or swapped.
    const std::string key = "step" + std::to_string(i);
    // A step the unit runs is numbered (even with a sub-type its kind does
    // not have, which gets no row); a marker's row shows its name alone.
    VisitStepKind(step.StepType, Overloaded{[&](stepkind::Unknown) { bad("Bad step type"); },
                                            [&](auto kind) {
                                              using Kind = decltype(kind);
                                              // Markers do not advance the count: for loop start,
                                              // rest, loop end, normal, the rest step gets 1 and
                                              // the normal step 2.
                                              if (Kind::kUnitStep) step.FirmwareStepNumber = ++n;
                                              const char* picture = Kind::RowPicture(step.SubType);
                                              if (!picture)
                                                bad(Kind::kBadSubType);
                                              else if (Kind::kUnitStep)
                                                rows_.push_back({key, std::to_string(n) + ") " + name, picture});
                                              else
                                                rows_.push_back({key, name, picture});
                                            }});
  }
}

bool ScheduleEditor::QueryClose() {
  if (!Unsaved || !prompts_.WarnUnsavedFile) return true;
  switch (ui_.MsgBox(kSaveQuestion, MsgButtons::YesNoCancel, MsgIcon::Question)) {
    // Save returns nothing, so the flag tells the outcome: still raised means a check, the file
    // dialog or the write did not go through, and the window stays open.
    case MsgResult::Yes: Save(); return !Unsaved;
    case MsgResult::No: return true;
    default: return false;
  }
}

// ---- Step commands ----------------------------------------------------------------

void ScheduleEditor::OpenStepDialog(int position) {
  VisitStepKind(EditedSchedule.StepAt(position).StepType,
                Overloaded{[&](stepkind::Normal) { ShowNormalForm(position); },
                           [&](stepkind::Rest) { ShowRestForm(position); },
                           [&](stepkind::Impedance) { ShowImpedanceForm(position); },
                           [&](stepkind::Loop) { ShowLoopForm(position); },
                           // No form of their own.
                           [](stepkind::Complex) {}, [](stepkind::Unknown) {}});
}

// Inserts a blank step first and lets the dialog fill it. When no kind is chosen, the dialog is
// cancelled or a loop does not fit, the blank stays nameless and is tidied away below, so these
// paths need no undo of their own.
void ScheduleEditor::Add() {
  if (EditedSchedule.StepCount >= ScheduleClass::kMaxSteps) {
    LimitMessage(ui_);
    return;
  }
  Unsaved = true;
  NextStepRequested = PreviousStepRequested = false;
  const int chosen = dialogs_.ChooseStepType();
  // With row 2 selected the new step goes to 3; with nothing selected, or with Shift held, it goes
  // to the end.
  const int p = selected_ < 0 || dialogs_.ShiftDown() ? EditedSchedule.StepCount : selected_ + 1;
  EditedSchedule.InsertStep(p);
  EditedSchedule.StepIndex = static_cast<int16_t>(p);
  // A loop goes in as a pair of markers; any other kind the step-type
  // dialog offers as one step, edited in its form.
  VisitStepKind(static_cast<int16_t>(chosen),
                Overloaded{[](stepkind::Unknown) {},
                           [&](stepkind::Loop) {
                             // The step inserted above already counts, so a loop needs one more
                             // free place. If only one was free, the end marker does not fit and
                             // the whole loop is refused.
                             if (EditedSchedule.StepCount + 1 > ScheduleClass::kMaxSteps) {
                               LimitMessage(ui_);
                               return;
                             }
                             EditedSchedule.StepAt(p).StepType = StepTypeLoop;
                             EditedSchedule.InsertStep(p + 1);
                             ShowLoopForm(p);
                           },
                           [&](auto kind) {
                             using Kind = decltype(kind);
                             // Complex has no button and ends here, leaving the blank step to be
                             // removed.
                             if (!Kind::kChoice.button) return;
                             EditedSchedule.StepAt(p).StepType = Kind::kCode;
                             OpenStepDialog(p);
                           }});
  // Has to come before the list is rebuilt and the steps are counted, or a blank step would shift
  // rows against steps.
  EditedSchedule.TidyUpStepArray();
  RefreshList();
  const int count = EditedSchedule.StepCount;
  int walkTo = -1;
  // A request is raised only after a form was stored, so the new step is known to stand at p and
  // its neighbours at p + 1 and p - 1.
  if (NextStepRequested && p < count - 1) {
    walkTo = p + 1;
  } else if (PreviousStepRequested && p > 0) {
    walkTo = p - 1;
  }
  // After a cancel, p is the step that moved back into this place, or past the end, where Select
  // leaves nothing selected.
  Select(walkTo >= 0 ? walkTo : p);
  if (walkTo >= 0) {
    // Edit continues the walk and brings the main window forward itself, hence the return.
    Edit();
    return;
  }
  dialogs_.BringMainWindowForward();
}

void ScheduleEditor::Edit() {
  Unsaved = true;
  // Each round edits one step, and the walk lasts while the dialogs ask for a neighbour that
  // exists. With four steps, Next at position 3 ends it.
  while (selected_ >= 0) {
    // Cleared each round, because a cancelled dialog and the loop dialog leave them alone, and an
    // old request would keep the walk going.
    NextStepRequested = PreviousStepRequested = false;
    const int p = selected_;
    // Kept because RefreshList below clears the selection.
    SelectedStepKey = rows_[static_cast<size_t>(p)].key;
    EditedSchedule.StepIndex = static_cast<int16_t>(p);
    OpenStepDialog(p);
    RefreshList();
    // The edited step keeps its key: select it again by key.
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].key == SelectedStepKey) selected_ = static_cast<int>(i);
    if (p < EditedSchedule.StepCount - 1 && NextStepRequested) {
      Select(p + 1);
    } else if (PreviousStepRequested && p > 0) {
      Select(p - 1);
    } else {
      break;
    }
  }
  dialogs_.BringMainWindowForward();
}

void ScheduleEditor::Remove() {
  Unsaved = true;
  const int p = selected_;
  if (p < 0) return;
  EditedSchedule.StepIndex = static_cast<int16_t>(p);
  StepClass& step = EditedSchedule.Step();
  if (prompts_.ConfirmStepRemoval &&
      ui_.MsgBox("Remove step '" + TrimString(step.Name()) + "' ?", MsgButtons::YesNo,
                            MsgIcon::Question) != MsgResult::Yes)
    return;
  // The empty name is what makes TidyUpStepArray take the step out.
  step.Name("");
  EditedSchedule.TidyUpStepArray();
  RefreshList();
  // The step behind the removed one moves up to p. Removing the last row selects the new last one,
  // and an emptied list gives min(0, -1) = -1, nothing selected.
  Select(std::min(p, static_cast<int>(rows_.size()) - 1));
}

void ScheduleEditor::Copy() {
  if (EditedSchedule.StepCount >= ScheduleClass::kMaxSteps) {
    LimitMessage(ui_);
    return;
  }
  Unsaved = true;
  const int s = selected_;
  if (s < 0) return;
  // Both places lie behind the source, so s still names the source step when CopyStep runs after
  // the insertion.
  const int t = dialogs_.ShiftDown() ? EditedSchedule.StepCount : s + 1;
  EditedSchedule.InsertStep(t);
  EditedSchedule.CopyStep(s, t);
  RefreshList();
  Select(s);
}

void ScheduleEditor::Up() {
  Unsaved = true;
  const int p = selected_;
  if (p <= 0) return;
  // The selection goes along with the moved step, so repeating the command carries the same step
  // further up.
  EditedSchedule.SwapSteps(p, p - 1);
  RefreshList();
  Select(p - 1);
}

void ScheduleEditor::Down() {
  Unsaved = true;
  // With nothing selected nothing moves.
  const int p = selected_;
  if (p < 0 || p >= EditedSchedule.StepCount - 1) return;
  EditedSchedule.SwapSteps(p, p + 1);
  RefreshList();
  Select(p + 1);
}

// ---- Bindings -----------------------------------------------------------------

void ScheduleEditor::ShowNormalForm(int iStepNum) {
  // The units are fetched for each dialog, so a form works with those in force when it opens.
  BindStep(
      ui_, *this, iStepNum, [this] { return NormalStepForm(units_(), boosterModels_); },
      [this](NormalStepForm& f) { dialogs_.ShowNormal(f); });
}

void ScheduleEditor::ShowRestForm(int iStepNum) {
  BindStep(
      ui_, *this, iStepNum, [this] { return RestStepForm(units_(), boosterModels_); }, [this](RestStepForm& f) { dialogs_.ShowRest(f); });
}

void ScheduleEditor::ShowImpedanceForm(int iStepNum) {
  BindStep(
      ui_, *this, iStepNum, [this] { return ImpedStepForm(gpib_(), units_(), boosterModels_); },
      [this](ImpedStepForm& f) { dialogs_.ShowImpedance(f); });
}

// Serves a new pair of markers and a stored one alike. For a new pair, Add has put blank steps at
// iStepNum and iStepNum + 1, and both are written here; for a stored start marker only the count
// and name change.
void ScheduleEditor::ShowLoopForm(int iStepNum) {
  try {
    LoopForm form(units_().decimal);
    StepClass& marker = EditedSchedule.StepAt(iStepNum);
    // Read before the start marker gets its name below. Tested later, a new pair would pass for a
    // stored one and its end marker would stay blank.
    const bool existing = !TrimString(marker.Name()).empty();
    if (existing && marker.SubType == LoopStart) form.RepetitionsText = std::to_string(marker.Repetitions);
    dialogs_.ShowLoop(form);
    // A cancelled new pair keeps its blank names, and Add removes both steps.
    if (form.Action <= 0) return;
    // An end marker stays the end of its loop: its count has no meaning.
    if (existing && marker.SubType == LoopEnd) return;
    StepClass& start = EditedSchedule.StepAt(iStepNum);
    start.Name(LoopStartName(form.Action));
    start.StepType = StepTypeLoop;
    start.SubType = LoopStart;
    start.Repetitions = form.Action;
    if (existing) return;
    StepClass& end = EditedSchedule.StepAt(iStepNum + 1);
    end.Name(StepClass::kLoopEndName);
    end.StepType = StepTypeLoop;
    end.SubType = LoopEnd;
    end.Repetitions = -1;
  } catch (const std::exception& e) {
    DbgBox(std::string("Loop marker ") + std::to_string(iStepNum + 1) + ": " + e.what());
    ui_.MsgBox(stepforms::kStepLoadError, MsgButtons::OK, MsgIcon::Critical);
  }
}

// ---- File commands ------------------------------------------------------------

bool ScheduleEditor::ValidEntries() {
  auto& ui = ui_;
  if (comment_.find_first_of("[]") != std::string::npos) {
    CommentYellow = true;
    ui.Beep();
    ui.MsgBox("The comment field must not include the square bracket characters '[' and ']'", MsgButtons::OK,
              MsgIcon::Information);
    return false;
  }
  // Counts open loops and may only be 0 or 1. Start, end, start, end runs 1, 0, 1, 0 and passes; a
  // second start inside a loop gives 2, and an end without a start gives -1.
  int level = 0;
  for (int i = 0; i < EditedSchedule.StepCount; ++i) {
    EditedSchedule.StepIndex = static_cast<int16_t>(i);
    const StepClass& step = EditedSchedule.Step();
    if (step.StepType == StepTypeLoop && step.SubType == LoopStart) ++level;
    if (step.StepType == StepTypeLoop && step.SubType == LoopEnd) --level;
    const char* fault = level < 0   ? "Step loop error : Loop end marker found before a loop start"
                        : level > 1 ? "Step loop error : Nested or overlapped loops not allowed"
                                    : nullptr;
    if (fault) {
      ui.MsgBox(fault, MsgButtons::OK, MsgIcon::Exclamation);
      return false;
    }
  }
  if (level > 0) {
    ui.MsgBox("Step loop error : Missing loop end marker", MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  if (EditedSchedule.StepCount > 0) {
    EditedSchedule.StepIndex = 0;
    const StepClass& first = EditedSchedule.Step();
    if ((first.StepType == StepTypeNormal || first.StepType == StepTypeImpedance) && first.VoltageRelationship == 1) {
      ui.MsgBox("The first step cannot have a level configuration relative to the last reading of the previous step.",
                MsgButtons::OK, MsgIcon::Exclamation);
      return false;
    }
  }
  return true;
}

std::string ScheduleEditor::SuggestedName() const {
  const std::string folder = TrimToDir(TrimString(project_.ScheduleDefaultFileName()));
  // The first 16 characters of the comment make the name, less those a file name cannot hold.
  if (!comment_.empty()) return JoinPath(folder, RemoveInvalidFilenameChars(comment_.substr(0, 16)) + ".tsc");
  // Without a comment the lowest free number is taken: if Sched1.tsc and Sched2.tsc exist,
  // Sched3.tsc is suggested.
  for (int n = 1;; ++n) {
    std::string candidate = JoinPath(folder, "Sched" + std::to_string(n) + ".tsc");
    if (!FileExists(CreateAbsolutePath(candidate))) return candidate;
  }
}

// Copies the editor's comment and booster into the schedule just before writing; until then they
// live in the editor alone. Save and SaveAs both write through here.
bool ScheduleEditor::StampAndWrite(const std::string& path) {
  EditedSchedule.FileId("Galvora_Schedule");
  EditedSchedule.version("12");
  EditedSchedule.LastModDate = OleNow(clock_());
  // The reverse of the lookup in FillInForm: no booster, -1, is stored as 0.
  EditedSchedule.BoosterModelCode = static_cast<int16_t>(BoosterData() + 1);
  EditedSchedule.ExtraBytes("");
  EditedSchedule.Comment(comment_);
  return EditedSchedule.Save(ui_, path, ProjectNoted());
}

void ScheduleEditor::Load() {
  if (Unsaved && prompts_.WarnUnsavedFile) {
    switch (ui_.MsgBox(kSaveQuestion, MsgButtons::YesNoCancel, MsgIcon::Question)) {
      case MsgResult::Yes:
        Save();
        // Still raised means the save was refused, cancelled or failed, and opening another file
        // now would lose the changes.
        if (Unsaved) return;
        break;
      case MsgResult::No: break;
      default: return;
    }
  }
  const std::string last = TrimString(project_.ScheduleDefaultFileName());
  platform::FileDialogOptions o;
  o.title = "Choose a Schedule file to open...";
  o.filter = "Test Schedules (*.tsc)|*.tsc|All Files (*.*)|*.*";
  o.initialDir = DialogStartFolder(last, dataFolder_);
  o.fileName = DialogFileName(last);
  o.fileMustExist = true;
  o.overwritePrompt = false;
  std::vector<std::string> files = ui_.OpenFileDialog(o);
  if (files.empty()) return;
  // On a failed load the caption, comment and rows stay as they were.
  if (!EditedSchedule.Load(ui_, files[0], ProjectNoted())) return;
  FillInForm();
  CompactUnnamedSteps();
  RefreshList();
}

void ScheduleEditor::Save() {
  const std::string location = TrimString(EditedSchedule.LastSaveLocation());
  if (location.empty()) {
    // SaveAs makes its own checks and lowers the flag itself, so nothing remains to be done here.
    SaveAs();
    return;
  }
  if (!ValidEntries()) return;
  // A failed write keeps the changes marked: closing still asks.
  if (StampAndWrite(location)) Unsaved = false;
}

void ScheduleEditor::SaveAs() {
  const std::string suggested = SuggestedName();
  // Checked before the dialog, so the user is not asked to name a schedule that would then be
  // refused.
  if (!ValidEntries()) return;
  platform::FileDialogOptions o;
  o.title = "Choose a file to save the Schedule to...";
  o.filter = "Test Schedules (*.tsc)|*.tsc";
  o.overwritePrompt = true;
  o.fileMustExist = false;
  const std::string location = TrimString(EditedSchedule.LastSaveLocation());
  // A schedule never saved starts in the project (NewFileStartFolder), not
  // wherever the last schedule was opened from.
  o.initialDir = location.empty() ? NewFileStartFolder(project_.ScheduleDefaultFileName(), dataFolder_)
                                  : DialogStartFolder(location, dataFolder_);
  o.fileName = DialogFileName(location.empty() ? suggested : location);
  std::string path = ui_.SaveFileDialog(o);
  if (path.empty()) return;
  // The project and the experiments file the schedule by this name.
  if (!project_.CanStoreFileName(path, kNameNotSaved)) return;
  // The file written, and only then, is filed in the project and becomes
  // the window's file.
  if (!StampAndWrite(path)) return;
  std::string filed = path;
  project_.AddFile(filed, "", false, false);
  if (scheduleFiled_) scheduleFiled_();
  // From here on Save writes to this path without asking.
  EditedSchedule.LastSaveLocation(path);
  caption_ = EditorCaption(path);
  Unsaved = false;
}

}  // namespace sched
