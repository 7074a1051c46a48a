#pragma once
// StepClass: one step of a test schedule - its type and identity, the 16
// exit conditions, the DC control and recording settings, the impedance
// sweep and multisine settings and the analyser settings - and its binary
// record (versions "0" to "4" read, "4" written).
//
// Plain properties are public fields named as the program names them;
// each stores what it is given without a check (the editors validate
// before they write). Members with behaviour (Name, the cursor-based
// ExitStep and Harmonic) are functions.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/binio.h"
#include "schedule/ExitStep.h"
#include "shared/StepTypeCodes.h"

// ---- Code tables ------------------------------------------------------------

// StepTypeCode, SignalTypeCode, LoopMarkerCode: shared/StepTypeCodes.h

enum ControlModeCode : int16_t { ModeVoltage = 0, ModeCurrent = 1, ModePower = 2, ModeResistance = 3 };

inline constexpr const char* kSignalTypeTexts[4] = {"Constant", "Ramp", "Pulse Square", "Pulse Triangular"};
inline constexpr const char* kControlModeTexts[4] = {"Voltage control", "Current control", "Power control",
                                                     "Resistance control"};
// Argument of the unit's "PO" command for each control mode.
inline constexpr int kControlModeCommandArg[4] = {0, 1, 3, 5};

inline constexpr int kDurationUnitRate = 6;  // ramp rate or pulse count
inline constexpr const char* kDurationUnitTexts[6] = {"Seconds", "Minutes", "Hours", "Days", "Weeks", "Years"};
// Seconds per shown unit for DurationUnit 0-5.
inline constexpr double kDurationUnitFactors[6] = {1, 60, 3600, 86400, 604800, 31536000};

inline constexpr const char* kSampleRateTexts[9] = {
    "1 Sample/100 secs", "1 Sample/10 secs", "1 Sample/sec",     "10 Samples/sec",   "50 Samples/sec",
    "60 Samples/sec",    "100 Samples/sec",  "1000 Samples/sec", "10000 Samples/sec"};
inline constexpr double kSampleRatePerSecond[9] = {0.01, 0.1, 1, 10, 50, 60, 100, 1000, 10000};
inline constexpr const char* kBackgroundRateTexts[5] = {"1 sample/hour", "1 sample/30 minutes",
                                                        "1 sample/10 minutes", "1 sample/minute", "1 sample/sec"};
inline constexpr double kBackgroundRatePerSecond[5] = {1.0 / 3600, 1.0 / 1800, 1.0 / 600, 1.0 / 60, 1};
inline constexpr const char* kChangeUnitTexts[4] = {"V", "A", "W", "ohms"};
inline constexpr const char* kChangeUnitCommands[4] = {"MC", "MD", "ME", "MF"};
inline constexpr const char* kVoltageRangeTexts[4] = {"Auto-range", "10V", "1V", "100mV"};
inline constexpr const char* kCurrentRangeTexts[12] = {
    "Auto-range", "5A",   "500mA", "50mA", "5mA", "500uA", "50uA", "Auto-range, minimum 500mA",
    "Auto-range, minimum 50mA", "Auto-range, minimum 5mA", "Auto-range, minimum 500uA", "Auto-range, minimum 50uA"};
// BandWidth holds the list index plus 1; 0 is no list entry.
inline constexpr const char* kBandwidthTexts[6] = {"1MHz", "100kHz", "10kHz", "1kHz", "100Hz", "10Hz"};
inline constexpr const char* kVoltageRelationshipTexts[2] = {"Absolute", "Relative to previous step end level"};
inline constexpr const char* kChannelSelectionTexts[2] = {"Main channel only", "Main + Auxiliary channels"};
inline constexpr const char* kIntegrationModeGpibTexts[5] = {"Off", "V1 Long", "V1 Short", "V2 Long", "V2 Short"};
inline constexpr const char* kIntegrationModeEthernetTexts[3] = {"Off", "Long", "Short"};

// The multisine harmonics a new impedance step stimulates (harmonic
// numbers; flag = number - 1).
inline constexpr int kDefaultHarmonics[31] = {1,   3,   4,   7,   10,  11,  13,  17,  21,  25,  31,
                                              37,  44,  52,  64,  75,  90,  100, 110, 130, 170, 210,
                                              250, 310, 370, 440, 520, 640, 750, 900, 1000};
inline constexpr const char* kDefaultHarmonicText =
    "1,3,4,7,10,11,13,17,21,25,31,37,44,52,64,75,90,100,110,130,170,210,250,310,370,440,520,640,750,900,1000";

// ---- Helpers shared by the schedule model -----------------------------------

// A fixed-width text as the record stores it: cut to `width` characters
// (code page 1252) or padded with blanks. In memory it is UTF-8.
std::string FixedWidthText(std::string_view text, size_t width);
// The value of a fixed-width text never assigned: NULs over its width.
inline std::string UnassignedText(size_t width) { return std::string(width, '\0'); }

// An index outside a fixed array ends the operation with this error.
[[noreturn]] void ThrowSubscriptOutOfRange();

// A step record that cannot be read (unknown version, cut short).
class StepRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- The step -----------------------------------------------------------------

class StepClass {
 public:
  static constexpr int kExitRows = 16;
  static constexpr int kHarmonicFlags = 4096;
  static constexpr size_t kRecordSizeV4 = 8602;
  static constexpr const char* kLoopEndName = "Loop End";

  StepClass();

  // -- Type and identity
  int16_t StepType = 0;            // StepTypeCode
  int16_t SubType = 0;             // by StepType: signal, 0/1 control mode, loop start/end
  int16_t FirmwareStepNumber = 0;  // 1, 2, 3... for normal, rest and impedance steps
  int32_t Repetitions = 0;         // loop start: repeats after the first run; loop end: -1
  int16_t ExitStepIndex = 0;       // cursor for ExitStep()

  // 64 characters, blank padded; NULs until first assigned.
  const std::string& Name() const { return name_; }
  void Name(std::string_view text) { name_ = FixedWidthText(text, 64); }

  // -- Exit conditions: four AND groups of four rows (0-3, 4-7, 8-11, 12-15).
  std::array<ExitStepClass, kExitRows> ExitSteps{};
  // The row at ExitStepIndex; an index outside 0-15 throws.
  ExitStepClass& ExitStep();
  const ExitStepClass& ExitStep() const;
  // Turns exit row `row` (0-15) on: the step ends when `quantity` meets
  // `condition` against `value`.
  void SetExit(int row, int16_t quantity, int16_t condition, float value) {
    ExitStepClass& e = ExitSteps.at(static_cast<size_t>(row));
    e.Enabled = true;
    e.Quantity = quantity;
    e.Condition = condition;
    e.Value = value;
  }

  // -- DC control and recording
  int16_t mode = 0;  // ControlModeCode
  float StartLevel = 0;
  float EndLevel = 0;
  float Amplitude = 0;
  float Period = 0;
  float Dwell = 0;
  float Duration = 0;  // seconds, whatever DurationUnit says
  int16_t DurationUnit = 0;
  bool NormalMode = false;  // True: fixed rate NormalRate; False: measure on change
  int16_t NormalRate = 0;
  float Change = 0;
  int16_t ChangeUnit = 0;
  int16_t MaxMocRate = 0;
  int16_t BackgroundRate = 0;
  int16_t BandWidth = 0;
  int16_t CurrentRange = 0;
  int16_t VoltageRange = 0;
  int16_t VoltageRelationship = 0;  // 0 absolute, 1 relative to previous step end level
  float MinVoltage = 0;
  bool ControlOutputAStatus = false;
  bool ControlOutputBStatus = false;
  bool ControlOutputCStatus = false;

  // -- Impedance sweep and multisine
  bool UseFra = false;
  float AcLevel = 0;  // V rms or A rms
  float FreqStart = 0;
  float FreqEnd = 0;
  int32_t NumFreqPoints = 0;  // linear: points in all; logarithmic: points per decade
  bool LogSweep = false;
  int16_t ImpedanceChannelSelection = 0;
  float PreMeasurementDelay = 0;
  bool SpectralAnalysis = false;
  float BaseFreq = 0;
  int16_t NumDecades = 0;
  std::bitset<kHarmonicFlags> Harmonics;  // flag i: harmonic i + 1 is stimulated
  int16_t HarmonicIndex = 0;              // cursor for Harmonic()
  bool AllHarmonics = false;
  bool MeasureUnstimulated = false;

  // The flag at HarmonicIndex; an index outside 0-4095 throws, nothing changes.
  bool Harmonic() const;
  void Harmonic(bool b);

  // -- Analyser integration, input and gain
  int16_t IntegrationMode = 0;
  float IntegrationPeriod = 0;
  bool IntegrationSeconds = false;  // unit of IntegrationPeriod: seconds (True) or cycles
  int16_t VoltageBiasRejectMode = 0;
  float VoltageBiasRejectLevel = 0;
  int16_t CurrentBiasRejectMode = 0;
  float CurrentBiasRejectLevel = 0;
  int16_t MainInputRange = 0;
  int16_t RefInputRange = 0;
  bool FraControlOutputAStatus = false;
  bool FraControlOutputBStatus = false;
  bool FraControlOutputCStatus = false;
  // Run-time values of the stand-alone analyser measurement; never saved.
  int16_t FraSweepPoint = 0;
  bool VoltageX10 = false;
  bool CurrentX10 = false;
  bool FraGainX100 = false;

  // -- Record and copies
  // Reads one record of version "0" to "4" at the current position
  // (BinFile or BinReader). False for an unknown version (the 48 header
  // bytes consumed, the step unchanged) and for a record cut short (the
  // fields read so far keep their new values). Fields the version lacks
  // keep their values.
  template <class R> bool Load(R& r);
  // The same, but a record that cannot be read throws StepRecordError
  // with the reason.
  template <class R> void LoadOrThrow(R& r);
  // Writes one version-"4" record of 8602 bytes (BinFile or BinWriter).
  template <class W> bool Save(W& w);
  // This step becomes an independent copy of the source, apart from its
  // own HarmonicIndex, FraSweepPoint and record head texts. The source's
  // cursors end at row 15 and flag 4095, as the walk of the copy leaves them.
  void Copy(StepClass& ClassToCopy);
  // Empty when AllHarmonics; else 4096 characters "0"/"1", character k for
  // harmonic k. The last character is always "0".
  std::string GenerateHarmonicString() const;

  // Sets the harmonic flags to the default harmonic set (all others cleared).
  void SetDefaultHarmonics();

  // Record head of the last record read or written.
  const std::string& RecordClassId() const { return *classId_; }
  const std::string& RecordVersion() const { return *recordVersion_; }

 private:
  template <class Ar> void TransferBody(Ar& ar, int version);
  std::string name_;
  // The head texts a step can hold are few (NULs until a record is read or
  // written, the record id, a version digit padded with blanks): each is
  // made once, and a step points at the one it holds.
  const std::string* classId_;
  const std::string* recordVersion_;
};

// ---- Step settings the editors and the transmission share ---------------------

// Name of a loop start marker with n repeats after the first run.
std::string LoopStartName(int32_t repetitions);

// Duration as the editors show it: in the step's unit, or as a ramp rate
// (|End - Start| / Duration) or a pulse count (Duration / Period).
double ShownDuration(const StepClass& step);
// Duration in seconds for a number typed in the step's unit (DurationUnit,
// signal, levels and period as they stand in `step`), stored as a float.
float StoredDuration(const StepClass& step, double entered);

// The harmonics dialog's text: the numbers of the first 50 stimulated
// harmonics (1 to 4095), comma separated.
std::string HarmonicListText(const StepClass& step);
// Clears every flag, then sets the flag of each of the first 50 entries of
// a comma-separated text that is a whole number from 1 to 4094 after
// rounding (flag = number - 1); other entries set nothing. Entries are
// read with the decimal character given.
void SetHarmonicsFromList(StepClass& step, std::string_view text, char decimal);

// Bit mask of the control outputs: A + 2B + 4C (0 when all are off).
int ControlOutputMask(const StepClass& step);
int FraControlOutputMask(const StepClass& step);

// Values a step editor gives a step it creates.
void ApplyNewNormalStepDefaults(StepClass& step, bool withBooster);
void ApplyNewRestStepDefaults(StepClass& step);
void ApplyNewImpedanceStepDefaults(StepClass& step, bool withBooster, bool firstStep);

// The waveform values of a step (QA to QG): GetWaveformInfo of the shared
// code tables (shared/CodeTables.h) takes a StepClass as it is.
