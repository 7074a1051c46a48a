#pragma once
// The analyser procedures of a run in GPIB mode: the run's initialisation
// of its stand-alone analysers and impedance data file (.fra), the job-queue
// monitor (tmrFra, once a second) and the measurement sequencer (tmrFraMeas,
// every 100 ms) that walks a sweep one short step per tick. Each run has one
// FraRunSequencer, made by the FraRunServices installed for run control and
// owned by the run (it goes with the run); its timers only call the
// handlers, which tests call directly. What they work with besides the run
// is handed in (FraRunContext): the program builds it from its session at
// start-up, a test from its own.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FraCalibration.h"
#include "fra/FraFunc.h"
#include "platform/Clock.h"
#include "platform/Ui.h"
#include "platform/Timer.h"
#include "run/ExperimentRun.h"
#include "shared/Mathsfun.h"
#include "shared/PowerBoosterTable.h"

class ExperimentClass;
class FraClass;
class MainChannelClass;
class RunControl;
class StepClass;
class SystemClass;
class UnitClass;
struct PromptOptionsType;

namespace fra {

class FraFiles;

// The frequency list of each hardware-list analyser (0-95), one for the
// whole program: a sweep fills its analyser's list and reads it back.
struct FraFrequencyLists {
  std::array<std::vector<float>, 96> lists;
  std::vector<float>& Of(int iFraIndex) { return lists.at(static_cast<size_t>(iFraIndex)); }
};

// What the analyser procedures of every run work with: the hardware list
// (asked for at each use: the list may be made anew), the run owner (its
// slots and busy flags), the warning options (CheckEquipCal), each unit's
// calibration tables, the open impedance files and the frequency lists;
// the user's decimal character (asked for at each use) for the status line;
// the power-booster models (a booster's factors scale the readings).
struct FraRunContext {
  std::function<SystemClass&()> system;
  RunControl& runs;
  const PromptOptionsType& prompts;
  FraCalTables calibration;
  FraFiles& files;
  FraFrequencyLists& frequencies;
  std::function<char()> decimalChar;
  const std::vector<PowerBoosterLimitsType>& boosters;
  CommandHost& commands;  // the instrument command path's host
  // The status line the sweeps write to and their boxes are shown on, the
  // clock their waits are timed on and the GPIB bus the analysers are read
  // and polled on, reached when used.
  std::function<platform::Ui&()> ui;
  std::function<platform::Clock&()> clock;
  std::function<platform::gpib::GpibBus&()> gpibBus;
};

// The 696-byte header of the impedance data file the program writes in
// GPIB mode: id, version, date, the run's unique name, blanks and the
// thermocouple and auxiliary-voltage maps at the hardware-list position of
// each of the experiment's units.
std::vector<uint8_t> FraHeaderBytes(const ExperimentClass& experiment, const SystemClass& system, double oleDate);

// One 80-byte point record of the impedance data file.
struct FraPointRecord {
  double DateTime = 0;
  int16_t PointNumber = 0;
  int16_t Unit = 0;
  int16_t Channel = 0;
  int16_t Step = 0;
  int32_t StepRepeat = 0;
  int32_t ScheduleRepeat = 0;
  double Frequency = 0;
  ComplexType Voltage{};
  ComplexType Current{};
  int32_t Status = 16;
};
std::vector<uint8_t> FraRecordBytes(const FraPointRecord& r);
// Ends the run's impedance data file: "HTFN", then closed, then a wait of
// one second; nothing when no file is open in `files` on the experiment's
// FraFileHandle.
void EndRunFraFile(ExperimentClass& experiment, FraFiles& files, platform::Clock& clock);
// The same without the wait (the program's end); true when a file was
// open and is now closed.
bool CloseRunFraFile(ExperimentClass& experiment, FraFiles& files);

// Labels of current and voltage range codes; a code without one shows a
// box through `ui` and gives "".
std::string GetCurrentRangeName(platform::Ui& ui, int16_t iRangeCode);
std::string GetVoltageRangeName(platform::Ui& ui, int16_t iRangeCode);
// The current range for a DC + peak AC current (A): the first range whose
// bound (0.8 of full scale) lies strictly above it, with its trace line.
int16_t BestCurrentRange(float total, std::string* traceLine = nullptr);

class FraRunServices;

class FraRunSequencer : public run::ExperimentRun::Helper {
 public:
  // `services`: the services that made it, asked which analysers another
  // run's sequencer holds (none: a sequencer made on its own asks nobody).
  FraRunSequencer(run::ExperimentRun& run, const FraRunContext& context, const FraRunServices* services = nullptr);
  FraRunSequencer(const FraRunSequencer&) = delete;
  FraRunSequencer& operator=(const FraRunSequencer&) = delete;

  bool InitialiseFRAs();
  void tmrFra_Timer();
  void tmrFraMeas_Timer();
  // The run stops, ends or goes: both timers still; an analyser this run
  // holds in a sweep goes back to ready (1).
  void StopTimers();
  // "HTFN" after the records, then the file closed.
  void EndFraFile();

  platform::Timer tmrFra;
  platform::Timer tmrFraMeas;

  // The run's current job (written by the monitor).
  int16_t CurrentFraIndex = 0;
  int16_t CurrentExpFraIndex = 0;
  int16_t CurrentUnitIndex = 0;
  int16_t CurrentExpUnitIndex = 0;
  int16_t CurrentChannelIndex = 0;

  // Sequencer variables, kept from tick to tick.
  int16_t FraRangeInUse = 0;
  float FraDcCurrent = 0;
  float FraMeasuredDcCurrent = 0;
  float FraPeakAcCurrent = 0;
  int16_t FraBestRange = 0;
  int16_t FraRangeAttempt = 0;
  int16_t PendingCycles = 0;
  int16_t AuxChannelIndex = 0;
  float FraIntegrationTime = 0;
  std::array<float, 96> FraFrequency{};
  std::array<ComplexType, 96> FraVoltage{};
  std::array<ComplexType, 96> FraCurrent{};
  std::array<ComplexType, 96> FraImpedance{};
  // Auxiliary V1 of the point being measured (states 11-14).
  ComplexType AuxVoltage{};

  // A sweep is abandoned after this many re-triggers of one wait, error
  // exits of one state or failed initialisations.
  static constexpr int kGiveUpCount = 3;
  // A wait re-triggers its measurement after the integration time (or one
  // period) and this much more, in milliseconds.
  static constexpr int64_t kWaitMarginMs = 10000;

  // The sequencer holds a job (handed over and not yet ended or abandoned).
  bool HoldingJob() const { return holding_; }

 private:
  enum class End { Next, Stay, Error, Done };
  End RunState(int16_t state, int16_t& next);
  End SweepSetUp();
  // The analyser start's parts: whether another run writes the file (said
  // when it does), the run's .fra file (its number, or -1 after saying why
  // not), each channel's analyser, each analyser readied.
  bool WrittenByAnotherRun(const std::string& path);
  int16_t OpenFraFile(ExperimentClass& experiment, SystemClass& system, const std::string& path);
  void AssignAnalysers(ExperimentClass& experiment, SystemClass& system, const std::string& path, int16_t number);
  bool ReadyAnalysers(ExperimentClass& experiment, SystemClass& system);
  void CheckAnalyserCalibration(FraClass& fra, int16_t slot);
  // The sweep's set-up of the unit, part by part; false when a command
  // failed (the error is traced).
  bool SetUpCurrentRange(MainChannelClass& ch, StepClass& step, int16_t n);
  int16_t RangeForPeak(float total, const StepClass& step);
  bool SetUpVoltageRange(MainChannelClass& ch, const StepClass& step, int16_t n);
  bool SetUpBiasRejection(const StepClass& step, int16_t n);
  bool SetUpGainAndOutputs(StepClass& step, float amplitude, int16_t n);
  End FrequencyPoint();
  End StartMeasurement(bool secondInput);
  End WaitMeasurement(int16_t state, bool secondInput, bool aux, int16_t& next);
  End ReadV1(int16_t& next);
  End ReadV2(int16_t& next);
  // ReadV2's parts: a new current range and the point again, the power
  // booster's scaling, the point recorded.
  std::optional<End> RerangeForMeasuredCurrent(MainChannelClass& ch, const StepClass& step, const ComplexType& Ic,
                                               int16_t& next);
  void ScaleForPowerBooster(MainChannelClass& ch, ComplexType& V, ComplexType& Ic);
  void RecordMainPoint(MainChannelClass& ch, const ComplexType& V, const ComplexType& Ic);
  End NextAuxChannel(int16_t& next);
  End ReadAuxV1(int16_t& next);
  End ReadAuxV2(int16_t& next);
  End BackToMainChannel(int16_t& next);
  End EndOfPoint(int16_t& next);
  End Remeasure(int16_t state, int16_t& next);
  void Abandon(const std::string& why);
  void AppendRecord(const FraPointRecord& r);
  bool Unit(const std::string& command, const std::string& failure, int16_t channel, std::string* error = nullptr);
  void ResetWait();

  SystemClass& System() const;
  // The analyser driver's context: the command path, the hardware list
  // and the ports of this context.
  FraFunctions::AnalyserContext Driver() const;
  UnitClass& SystemUnit() const;
  MainChannelClass& Channel() const;
  FraClass& Analyser() const;
  StepClass& Step() const;
  FraPointRecord PointRecord(int16_t channel) const;

  run::ExperimentRun& run_;
  FraRunContext context_;
  const FraRunServices* services_;
  bool holding_ = false;
  bool endSent_ = false;       // the finished job was removed; a rerun of the end removes no other
  bool haveV2_ = false;        // state 8's V2 read and kept for a rerun after a refused range
  ComplexType v2_{};
  int64_t waitStartMs_ = 0;
  int retriggers_ = 0;
  int errorState_ = -1;
  int errorCount_ = 0;
  bool writeFailureShown_ = false;
  std::string lastError_;
  int lastErrorNumber_ = 0;
};

// The run services of GPIB mode: one sequencer per run, made at the run's
// initialisation and kept by the run, which it goes with.
class FraRunServices : public run::RunFraService {
 public:
  explicit FraRunServices(const FraRunContext& context) : context_(context) {}
  bool InitialiseFRAs(run::ExperimentRun& run) override;
  void StopFraTimers(run::ExperimentRun& run) override;
  void EndFraFile(run::ExperimentRun& run) override;
  void EndFraFileAtProgramEnd(run::ExperimentRun& run) override;
  // The run's sequencer, nullptr when it has none.
  static FraRunSequencer* Sequencer(const run::ExperimentRun& run);
  // The sequencer of a run in a slot that holds a job on the analyser (the
  // monitor hands no second job over an analyser such a sequencer measures
  // with).
  bool AnalyserHeld(int16_t iFraIndex) const;

 private:
  FraRunContext context_;
};

}  // namespace fra
