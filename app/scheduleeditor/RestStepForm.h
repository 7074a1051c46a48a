#pragma once
// The rest step dialog (frmRest) as a model: its controls, the recording
// rule, the entry checks with their messages, OK / Cancel / Next /
// Previous with the generated description, and the binding's fill and
// store of one rest step.
#include <set>
#include <string>
#include <vector>

#include "schedule/Step.h"
#include "shared/PowerBoosterTable.h"
#include "stepeditors/StepForms.h"

class RestStepForm : public stepforms::StepButtons<RestStepForm> {
 public:
  static constexpr const char* kCaption = "Rest step setup";
  static constexpr int kHelpContextId = 6;
  enum Tab { General = 0, Termination = 1, ControlOutputs = 2 };

  // `units`: the user's, in which the boxes show and read numbers.
  RestStepForm(stepforms::UserUnits units, const std::vector<PowerBoosterLimitsType>& boosters)
      : Units(units), Boosters(boosters) {}

  const stepforms::UserUnits Units;
  // The power-booster models (the limits of the chosen booster).
  const std::vector<PowerBoosterLimitsType>& Boosters;

  std::string Comment;  // at most 100 characters in the box; the step keeps 64
  std::string DurationText = "50";
  int DurationUnit = -1;
  bool NormalMode = true;  // optNormal; optOnchange is its opposite
  int NormalRate = -1;
  std::string ChangeText = "1";
  int BackgroundRate = -1, MaxRate = -1;
  bool OutputA = false, OutputB = false, OutputC = false;
  stepforms::ExitRows Rows = stepforms::NewExitRows();
  int SelectedTab = General;
  std::set<std::string> Yellow;

  int16_t BoosterSelection = 0;

  bool ChangeControlsEnabled() const { return !NormalMode; }
  void SetRowTicked(int row, bool ticked) { stepforms::SetRowEnabled(Rows[static_cast<size_t>(row)], ticked); }

  stepforms::CheckFault ValidEntries();
  bool Ok(stepforms::CheckFault* fault = nullptr);
  std::string GeneratedDescription() const;

  void FillNew(bool boosterChosen = false, int iStepNum = 0);
  // Throws StepFormError for a code its list lacks.
  void Fill(const StepClass& step, int iStepNum);
  // Converts everything first; the step changes only when all converted.
  void Store(StepClass& step) const;
};
