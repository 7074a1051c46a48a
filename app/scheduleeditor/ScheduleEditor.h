#pragma once
// The schedule editor window (frmSched) as a model: the schedule it owns,
// the comment and booster it shows, the unsaved mark, the step list with
// its rows and selection, the step commands (Add, Remove, Edit, Copy, Up,
// Down) with the step dialogs they open, and the file commands (Load, Save,
// Save As) with the check before saving. The window draws this state and
// calls these commands; tests drive them with scripted dialogs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Signal.h"
#include "schedule/Schedule.h"
#include "shared/PowerBoosterTable.h"
#include "shared/PromptOptions.h"
#include "stepeditors/StepForms.h"

namespace platform {
class Clock;
class Ui;
}  // namespace platform

class NormalStepForm;
class ProjectClass;
class RestStepForm;
class LoopForm;
class ImpedStepForm;

namespace sched {

inline constexpr const char* kEditorTitle = "Schedule Editor";
inline constexpr int kHelpContextId = 4;
inline constexpr const char* kNoBooster = "No power booster used";

// One node of the step list.
struct StepRow {
  std::string key;      // "step" + position
  std::string text;     // "n) name", or the name alone for markers
  std::string picture;  // "constant", "ramp", "square", "triang", "rest", "imped", "loopstart", "loopend", "complex"
};

struct BoosterItem {
  std::string text;
  int data = -1;  // -1 none, else the booster's model code
};

// The modal dialogs the commands open. The window shows real dialogs
// over the form models; tests answer them from a script.
class StepDialogs {
 public:
  virtual ~StepDialogs() = default;
  // The step type chooser: 0 closed without a choice, 1 normal, 2 rest,
  // 3 impedance, 4 loop.
  virtual int ChooseStepType() = 0;
  // Whether Shift is held with the click (Add: when the chooser closed).
  virtual bool ShiftDown() = 0;
  // Each shows its dialog modally over the filled form; the form's flags
  // (or the loop form's Action) tell the editor how it was left.
  virtual void ShowNormal(NormalStepForm& form) = 0;
  virtual void ShowRest(RestStepForm& form) = 0;
  virtual void ShowImpedance(ImpedStepForm& form) = 0;
  virtual void ShowLoop(LoopForm& form) = 0;
  // The main window comes to the front after a step dialog.
  virtual void BringMainWindowForward() {}
};

// The caption of an editor showing a file, by which openers find it.
std::string EditorCaption(const std::string& path);

// What the editor uses of the program around it, handed in by whoever makes
// it: the project its schedules are filed in (and whose last schedule file
// starts the file dialogs), the prompt options it follows, the booster
// models it offers, and what follows once a schedule has been filed in the
// project (the program refreshes the project window's tree), and the prompt
// port its questions, messages and file dialogs go to. A step dialog
// opens with the user's units and the system's communication mode as they
// are when it opens.
struct ScheduleEditorContext {
  platform::Ui& ui;
  // The clock a schedule's save is dated with.
  std::function<platform::Clock&()> clock;
  ProjectClass& project;
  const PromptOptionsType& prompts;
  const std::vector<PowerBoosterLimitsType>& boosters;
  std::function<stepforms::UserUnits()> units;
  // The system talks GPIB (the impedance step dialog's lists follow it).
  std::function<bool()> gpib;
  std::function<void()> scheduleFiled{};
  // The data folder, where a file dialog starts when nothing nearer is known.
  std::function<std::string()> dataFolder{};
};

class ScheduleEditor {
 public:
  ScheduleEditor(StepDialogs& dialogs, ScheduleEditorContext context);

  ScheduleClass EditedSchedule;
  // Changes not saved to the file; the editor window's Close button
  // follows it (Changed()).
  platform::Watched<bool> Unsaved = false;
  std::string SelectedStepKey;
  bool NextStepRequested = false;
  bool PreviousStepRequested = false;
  bool CommentYellow = false;  // the comment held a bracket at a save

  // ---- What the window shows ------------------------------------------------------
  const std::string& Comment() const { return comment_; }
  // The comment typed or set: marks the schedule unsaved.
  void SetComment(const std::string& text);
  const std::vector<BoosterItem>& BoosterItems() const { return boosters_; }
  int BoosterIndex() const { return boosterIndex_; }
  // A booster chosen: marks the schedule unsaved.
  void SelectBooster(int index);
  // Item data of the chosen booster: -1 none, else its model code.
  int BoosterData() const;
  std::string Caption() const;
  const std::vector<StepRow>& Rows() const { return rows_; }
  // Selected node (0-based, = step position), -1 for none.
  int Selected() const { return selected_; }
  void Select(int position);

  // ---- Window life -----------------------------------------------------------------
  // New window: "No power booster used", nothing unsaved, list built.
  void SetDefaults();
  // Loads the file; on success the window shows it (comment, booster,
  // caption, steps) and nothing is unsaved. False: the model said why.
  bool AutoLoadFile(const std::string& path);
  void FillInForm();
  // Rebuilds the rows and numbers the steps as the instrument counts them.
  void RefreshList();
  // The closing question; true when the window may close.
  bool QueryClose();

  // ---- Step commands -------------------------------------------------------------
  void Add();
  void Remove();
  void Edit();
  void Copy();
  void Up();
  void Down();

  // ---- File commands -------------------------------------------------------------
  void Load();
  void Save();
  void SaveAs();
  // The check before saving: brackets in the comment, loop markers, the
  // first step's voltage relationship. Shows its message when it fails.
  bool ValidEntries();
  // The name Save As proposes for a schedule without a file.
  std::string SuggestedName() const;

  // ---- Step bindings --------------------------------------------------------------
  void ShowNormalForm(int iStepNum);
  void ShowRestForm(int iStepNum);
  void ShowImpedanceForm(int iStepNum);
  void ShowLoopForm(int iStepNum);

 private:
  void OpenStepDialog(int position);
  // A file loaded or saved becomes the project's last schedule file.
  ScheduleClass::FileNoted ProjectNoted() const;
  // Writes the stamp and the schedule; true when the file was written.
  bool StampAndWrite(const std::string& path);
  // Steps of a file without a name have no node: they are dropped on load.
  void CompactUnnamedSteps();

  StepDialogs& dialogs_;
  platform::Ui& ui_;
  std::function<platform::Clock&()> clock_;
  ProjectClass& project_;
  const PromptOptionsType& prompts_;
  const std::vector<PowerBoosterLimitsType>& boosterModels_;
  std::function<stepforms::UserUnits()> units_;
  std::function<bool()> gpib_;
  std::function<void()> scheduleFiled_;
  std::function<std::string()> dataFolder_;
  std::string comment_;
  std::string caption_ = kEditorTitle;
  std::vector<BoosterItem> boosters_;
  int boosterIndex_ = 0;
  std::vector<StepRow> rows_;
  int selected_ = -1;
};

}  // namespace sched
