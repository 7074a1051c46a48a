#pragma once
// The impedance step dialog (frmImped) as a model: its controls and what
// they enable, the control mode, measurement mode, integration and
// harmonic rules, the entry checks with their messages, OK / Cancel /
// Next / Previous with the generated descriptions, and the binding's fill
// and store of one impedance step. Also the harmonic list text of the
// harmonics dialog (frmSpectral).
#include <bitset>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "schedule/Step.h"
#include "shared/PowerBoosterTable.h"
#include "stepeditors/StepForms.h"

inline constexpr const char* kInputRangeTexts[4] = {"Auto", "30mV", "300mV", "3V"};

// ---- Harmonic list text --------------------------------------------------------------

// Every set harmonic among flags 0-4094, as harmonic numbers (flag + 1)
// joined by "," in rising order.
std::string HarmonicsText(const std::bitset<StepClass::kHarmonicFlags>& flags);
// The flags of a list text: flags 0-4094 cleared, then every entry that
// reads as a number (with the decimal character given) rounding to 1-4095
// sets its flag; other entries (empty, letters, out of range) are skipped.
// Flag 4095 keeps its value.
void SetHarmonicsFromText(std::bitset<StepClass::kHarmonicFlags>& flags, const std::string& text, char decimal);

class ImpedStepForm : public stepforms::StepButtons<ImpedStepForm> {
 public:
  static constexpr const char* kCaption = "Impedance Step Setup";
  static constexpr int kHelpContextId = 7;
  enum Tab { DcSetup = 0, FraSetup = 1, Termination = 2, ControlOutputs = 3 };
  enum class Measurement { None, Fixed, Sweep, Spectral };
  enum class Stimulus { None, All, Custom };

  // `gpib`: the system's communication mode is GPIB (the multisine and
  // input-range controls are hidden and the integration list is longer);
  // `units`: the user's, in which the boxes show and read numbers.
  ImpedStepForm(bool gpib, stepforms::UserUnits units, const std::vector<PowerBoosterLimitsType>& boosters);

  const bool Gpib;
  const stepforms::UserUnits Units;
  // The power-booster models (the limits of the chosen booster).
  const std::vector<PowerBoosterLimitsType>& Boosters;

  // ---- Controls ---------------------------------------------------------------
  std::string Comment;
  std::string DcLevelText = "50";
  int VoltageRelAbs = -1;
  bool VoltageRelAbsEnabled = false;
  int Rate = -1, VRange = -1, IRange = -1, Bandwidth = -1;
  std::vector<std::string> VRangeItems, IRangeItems, IntegrationItems;
  std::string IntegrationPeriodText = "1";
  std::string PreDelayText = "1";
  int Aux = -1;
  std::string AcLevelText = "50";
  int MainInputRange = -1, RefInputRange = -1;
  std::string NumPointsText = "10";
  bool NumPointsEnabled = false;
  bool LogSweepEnabled = false;
  std::string FreqStartText = "50";
  bool FreqStartEnabled = true;
  std::string FreqEndText = "50";
  bool FreqEndEnabled = false;
  int NumDecades = -1;
  std::string MinFreqText = "1";
  bool MinFreqEnabled = true;
  bool SelectEnabled = false;
  bool OutputA = false, OutputB = false, OutputC = false;
  bool FraOutputA = false, FraOutputB = false, FraOutputC = false;
  stepforms::ExitRows Rows = stepforms::NewExitRows();
  int SelectedTab = DcSetup;
  std::set<std::string> Yellow;

  int16_t BoosterSelection = 0;
  bool SuppressSideEffects = false;
  bool MeasureUnstimulated = false;
  std::bitset<StepClass::kHarmonicFlags> Harmonics;

  // ---- Selections that run the dialog's handling -----------------------------------
  int Mode() const { return mode_; }
  void SetMode(int position);
  Measurement MeasurementMode() const { return measurement_; }
  void SetMeasurement(Measurement m);
  bool LogSweep() const { return logSweep_; }
  void SetLogSweep(bool ticked) { logSweep_ = ticked; }
  int IntegrationMode() const { return integrationMode_; }
  void SetIntegrationMode(int position);
  bool Seconds() const { return seconds_; }
  // "Cycles" chosen raises a numeric period below 1 to "1".
  void SetSeconds(bool seconds);
  Stimulus Stimulated() const { return stimulus_; }
  // "Custom list" loads the default harmonics unless SuppressSideEffects.
  void SetStimulus(Stimulus s);
  void SetRowTicked(int row, bool ticked) { stepforms::SetRowEnabled(Rows[static_cast<size_t>(row)], ticked); }
  void SetupForBooster(int model);
  void SetHarmonicState(int index, bool on);
  bool GetHarmonicState(int index) const;

  // Captions that follow the controls.
  std::string DcLevelUnit() const { return mode_ == 0 ? "V" : "A"; }
  std::string AcLevelUnit() const { return mode_ == 0 ? "mV (rms)" : "mA (rms)"; }
  std::string PointsLabel() const { return logSweep_ ? "No. points/decade" : "No. of points :"; }
  std::string IntegrationLabel() const {
    return integrationMode_ == 0 ? "Maximum integration period :" : "Integration period :";
  }

  // Select: the harmonics dialog gets the list text and the option, and
  // gives back both when left with OK (nothing when cancelled).
  struct HarmonicChoice {
    std::string text;
    bool measureUnstimulated = false;
  };
  using HarmonicChooser = std::function<std::optional<HarmonicChoice>(const HarmonicChoice&)>;
  void SelectHarmonics(const HarmonicChooser& chooser);

  // ---- Buttons -----------------------------------------------------------------
  stepforms::CheckFault ValidEntries();
  bool Ok(stepforms::CheckFault* fault = nullptr);
  std::string GeneratedDescription() const;

  // ---- Binding -----------------------------------------------------------------
  void FillNew(bool boosterChosen, int iStepNum);
  void Fill(const StepClass& step, int iStepNum);
  void Store(StepClass& step) const;

 private:
  // The entry checks of ValidEntries, box group by box group.
  struct Checks;
  int mode_ = -1;
  Measurement measurement_ = Measurement::None;
  bool logSweep_ = false;
  int integrationMode_ = -1;
  bool seconds_ = true;
  Stimulus stimulus_ = Stimulus::None;
};
