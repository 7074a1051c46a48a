#pragma once
// The normal step dialog (frmStep) as a model: every control's value and
// enabled state, the rules that run when the mode, the signal or the
// recording technique is set (in whatever order a binding or the user sets
// them), the entry checks with their messages, OK / Cancel / Next /
// Previous with the generated description, and the binding's fill and
// store of one StepClass. The window shows this state and hands the
// user's changes back through the setters.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "schedule/Step.h"
#include "shared/PowerBoosterTable.h"
#include "stepeditors/StepForms.h"

class NormalStepForm : public stepforms::StepButtons<NormalStepForm> {
 public:
  static constexpr const char* kCaption = "Schedule Step Settings";
  static constexpr int kHelpContextId = 5;
  enum Tab { General = 0, Measurements = 1, Termination = 2, ControlOutputs = 3 };
  enum Value { Start = 0, End = 1, Amplitude = 2, Period = 3, Dwell = 4 };

  // `units`: the user's, in which the boxes show and read numbers.
  NormalStepForm(stepforms::UserUnits units, const std::vector<PowerBoosterLimitsType>& boosters);

  const stepforms::UserUnits Units;
  // The power-booster models (the limits of the chosen booster).
  const std::vector<PowerBoosterLimitsType>& Boosters;

  // ---- Controls (the window reads them; the binding and the checks write) ----
  std::string Comment;  // txtComment, at most 64 characters
  std::string DurationText = "50";
  std::array<std::string, 5> ValueText{"4.3", "7.0", "4.3", "7.0", "5"};  // A to E
  std::array<bool, 5> ValueEnabled{true, true, true, true, true};
  std::string MinVoltageText = "0.1";
  bool MinVoltageEnabled = true;
  std::string ChangeText = "1";
  int VoltageRelAbs = -1;
  bool VoltageRelAbsEnabled = false;
  bool SignalEnabled = true;
  bool RangesEnabled = true;
  int VRange = -1, IRange = -1, Bandwidth = -1;
  int NormalRate = -1, ChangeUnit = -1, BackgroundRate = -1, MaxRate = -1;
  bool OutputA = false, OutputB = false, OutputC = false;
  stepforms::ExitRows Rows = stepforms::NewExitRows();
  std::vector<std::string> VRangeItems, IRangeItems;
  int SelectedTab = General;
  std::set<std::string> Yellow;  // controls a failed check coloured

  int16_t BoosterSelection = 0;  // booster model code + 1, 0 none

  // ---- Selections that run the dialog's own handling ----------------------------
  int Signal() const { return signal_; }
  int Mode() const { return mode_; }
  int DurationUnit() const { return durationUnit_; }
  bool NormalMode() const { return normalMode_; }
  const std::vector<std::string>& DurationItems() const { return durationItems_; }
  void SetSignal(int position);
  void SetMode(int position);
  void SetDurationUnit(int position);
  void SetNormalMode(bool normal);
  void SetRowTicked(int row, bool ticked) { stepforms::SetRowEnabled(Rows[static_cast<size_t>(row)], ticked); }
  // Fixed booster range labels; any code outside 0-8 leaves both lists.
  void SetupForBooster(int model);
  // Ctrl+Tab: the next page, the first after the last.
  void NextTab() { SelectedTab = (SelectedTab + 1) % 4; }

  // Captions that follow the mode.
  std::string ValueLabel(int value) const;
  bool ChangeControlsEnabled() const { return !normalMode_; }

  // ---- Buttons -------------------------------------------------------------------
  // The entry checks; the first fault is returned (and its tab selected,
  // its controls coloured), empty when every entry passes.
  stepforms::CheckFault ValidEntries();
  // OK: checks, then a blank comment becomes the description; false (and
  // the fault in `fault`) when a check refused.
  bool Ok(stepforms::CheckFault* fault = nullptr);
  // The description OK gives a step left without a comment (without "*").
  std::string GeneratedDescription() const;

  // ---- Binding ------------------------------------------------------------------
  // A new step's values (a booster chosen: bandwidth "10kHz").
  void FillNew(bool boosterChosen, int iStepNum = 0);
  // The step's values; the first step (iStepNum 0) shows "Absolute" locked.
  // Throws StepFormError for a code a list has no place for.
  void Fill(const StepClass& step, int iStepNum);
  // Every control into a copy of the step, then the copy replaces it:
  // nothing is written when a text does not convert (StepFormError).
  void Store(StepClass& step) const;

 private:
  // The entry checks of ValidEntries, box group by box group.
  struct Checks;
  void ApplyModeRule();
  void ApplySignalRule();
  void RebuildDurationList();
  int signal_ = -1;
  int mode_ = -1;
  int durationUnit_ = -1;
  bool normalMode_ = true;
  std::vector<std::string> durationItems_;
};
