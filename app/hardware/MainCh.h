#pragma once
// One main channel of a unit: the output a cell is connected to and a
// schedule runs on. It carries the saved configuration (the 278-byte main
// channel record), the schedule it runs, the state of the run that has
// booked it, the latest readings and the time-left estimate.
//
// Live state is held only by the channels of the hardware list; the
// channels of an experiment's own units carry configuration and, before
// booking, the analyser bindings.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "hardware/HardwareRecord.h"
#include "platform/binio.h"

namespace platform {
class Ui;
}

class ScheduleClass;

// Index (from 0) of the first step of the schedule that carries the unit's
// step number; -1 when no step does. The schedule's cursor is not moved.
int16_t FirstStepWithFirmwareNumber(ScheduleClass& s, int16_t stepNumber);

// Codes of Status.
enum ChannelStatus : int16_t {
  ChannelIdle = 0,       // belongs to no run
  ChannelBooked = 1,     // a starting run has copied its channel in
  ChannelRunning = 2,    // the unit has reported a step since booking
  ChannelStopping = 3,   // the user stopped the run
  ChannelCompleted = 4,  // the unit reported the channel finished
};

// What a safety-limit report asks of the instrument link besides the
// channel's own state (the status text and the diagnostic line are already
// given when the report returns).
struct SafetyLimitOutcome {
  bool restart = false;    // reason 9: send the restart commands, then RestartSucceeded
  bool refresh = false;    // refresh the running experiments and the status grid
  std::string statusText;  // shown in the main window's status line (over-range reasons)
  std::string trace;       // written to the diagnostics trace
};

// Channel stray admittance (siemens per hertz) by main-channel number.
extern const std::array<float, 8> ChannelStrayAdmittance;

class MainChannelClass {
 public:
  static constexpr size_t kRecordSize = 278;

  MainChannelClass();
  ~MainChannelClass();
  MainChannelClass(const MainChannelClass&) = delete;
  MainChannelClass& operator=(const MainChannelClass&) = delete;

  // ---- Saved configuration ------------------------------------------------
  bool Configured() const { return Configured_; }
  void SetConfigured(bool v) { Configured_ = v; }
  // 256 characters, blank-padded: project-relative ("\..") or absolute.
  std::string ScheduleFilename() const { return ScheduleFilename_.Get(); }
  void SetScheduleFilename(const std::string& v) { ScheduleFilename_.Set(v); }
  bool Repeat() const { return Repeat_; }
  void SetRepeat(bool v) { Repeat_ = v; }
  int32_t Repetitions() const { return Repetitions_; }
  void SetRepetitions(int32_t v) { Repetitions_ = v; }
  float Volume() const { return Volume_; }
  void SetVolume(float v) { Volume_ = v; }
  float Weight() const { return Weight_; }
  void SetWeight(float v) { Weight_ = v; }
  float Capacity() const { return Capacity_; }
  void SetCapacity(float v) { Capacity_ = v; }
  bool WeGrounded() const { return WeGrounded_; }
  void SetWeGrounded(bool v) { WeGrounded_ = v; }

  // The channel's schedule, created empty on first access; not saved.
  ScheduleClass& Schedule();

  // The 278-byte record at the current position. Load turns a schedule
  // path inside the project folder into its project-relative form and
  // touches neither the schedule nor the run state. False on a file error
  // (RecordError() tells which).
  template <class R> bool Load(R& r);
  template <class W> bool Save(W& w);

  // Becomes a copy of the given channel: configuration, Status,
  // CurrentStepNumber, the schedule (only when the copied schedule name is
  // not blank) and the three analyser bindings.
  void Copy(MainChannelClass& ClassToCopy);
  // True when a step of the schedule is an impedance step; leaves the
  // schedule's cursor on its last step.
  bool HasImpedanceSteps();

  // ---- Run state ----------------------------------------------------------
  int16_t Status() const { return Status_; }
  void SetStatus(int16_t v) { Status_ = v; }
  int16_t ExperimentID() const { return ExperimentID_; }
  void SetExperimentID(int16_t v) { ExperimentID_ = v; }
  int16_t CurrentStepNumber() const { return CurrentStepNumber_; }
  void SetCurrentStepNumber(int16_t v) { CurrentStepNumber_ = v; }
  int16_t CurrentFirmwareStepNumber() const { return CurrentFirmwareStepNumber_; }
  void SetCurrentFirmwareStepNumber(int16_t v) { CurrentFirmwareStepNumber_ = v; }
  int16_t CurrentStepRepeatNumber() const { return CurrentStepRepeatNumber_; }
  void SetCurrentStepRepeatNumber(int16_t v) { CurrentStepRepeatNumber_ = v; }
  int16_t CurrentScheduleRepeatNumber() const { return CurrentScheduleRepeatNumber_; }
  void SetCurrentScheduleRepeatNumber(int16_t v) { CurrentScheduleRepeatNumber_ = v; }
  double CurrentStepStartTime() const { return CurrentStepStartTime_; }
  void SetCurrentStepStartTime(double v) { CurrentStepStartTime_ = v; }
  double PauseTime() const { return PauseTime_; }
  void SetPauseTime(double v) { PauseTime_ = v; }
  // Pause accumulated in the current step, in days.
  double PausePeriod() const { return PausePeriod_; }
  void SetPausePeriod(double v) { PausePeriod_ = v; }
  bool Paused() const { return Paused_; }
  void SetPaused(bool v) { Paused_ = v; }
  int16_t SafetyLimit() const { return SafetyLimit_; }
  void SetSafetyLimit(int16_t v) { SafetyLimit_ = v; }
  bool OverRange() const { return OverRange_; }
  void SetOverRange(bool v) { OverRange_ = v; }
  int16_t VoltageRange() const { return VoltageRange_; }
  void SetVoltageRange(int16_t v) { VoltageRange_ = v; }
  int16_t CurrentRange() const { return CurrentRange_; }
  void SetCurrentRange(int16_t v) { CurrentRange_ = v; }
  int16_t Rate() const { return Rate_; }
  void SetRate(int16_t v) { Rate_ = v; }
  bool Measuring() const { return Measuring_; }
  void SetMeasuring(bool v) { Measuring_ = v; }
  bool DoneFra() const { return DoneFra_; }
  void SetDoneFra(bool v) { DoneFra_ = v; }
  int16_t FraSystemNumber() const { return FraSystemNumber_; }
  void SetFraSystemNumber(int16_t v) { FraSystemNumber_ = v; }
  int16_t FraFileHandle() const { return FraFileHandle_; }
  void SetFraFileHandle(int16_t v) { FraFileHandle_ = v; }
  // 256 characters each; NULs until first set.
  std::string FraFilename() const;
  void SetFraFilename(const std::string& v) { Paths().fra.Set(v); }
  std::string ExpFilename() const;
  void SetExpFilename(const std::string& v) { Paths().exp.Set(v); }
  std::string DataFilename() const;
  void SetDataFilename(const std::string& v) { Paths().data.Set(v); }

  // ---- Readings -----------------------------------------------------------
  int32_t TimeStamp() const { return TimeStamp_; }
  void SetTimeStamp(int32_t v) { TimeStamp_ = v; }
  float Temperature() const { return Temperature_; }
  void SetTemperature(float v) { Temperature_ = v; }
  bool NewReading() const { return NewReading_; }
  void SetNewReading(bool v) { NewReading_ = v; }
  bool TakenFirstReadingYet() const { return TakenFirstReadingYet_; }
  void SetTakenFirstReadingYet(bool v) { TakenFirstReadingYet_ = v; }
  float Voltage() const { return Voltage_; }
  void SetVoltage(float v) { Voltage_ = v; }
  float Current() const { return Current_; }
  void SetCurrent(float v) { Current_ = v; }
  float AuxVoltage1() const { return AuxVoltage_[0]; }
  void SetAuxVoltage1(float v) { AuxVoltage_[0] = v; }
  float AuxVoltage2() const { return AuxVoltage_[1]; }
  void SetAuxVoltage2(float v) { AuxVoltage_[1] = v; }
  float AuxVoltage3() const { return AuxVoltage_[2]; }
  void SetAuxVoltage3(float v) { AuxVoltage_[2] = v; }
  float AuxVoltage4() const { return AuxVoltage_[3]; }
  void SetAuxVoltage4(float v) { AuxVoltage_[3] = v; }
  float AuxTemperature() const { return AuxTemperature_; }
  void SetAuxTemperature(float v) { AuxTemperature_ = v; }
  bool NewImpedanceReading() const { return NewImpedanceReading_; }
  void SetNewImpedanceReading(bool v) { NewImpedanceReading_ = v; }
  int32_t PointNumber() const { return PointNumber_; }
  void SetPointNumber(int32_t v) { PointNumber_ = v; }
  float Frequency() const { return Frequency_; }
  void SetFrequency(float v) { Frequency_ = v; }
  float Vreal() const { return Vreal_; }
  void SetVreal(float v) { Vreal_ = v; }
  float Vimag() const { return Vimag_; }
  void SetVimag(float v) { Vimag_ = v; }
  float Ireal() const { return Ireal_; }
  void SetIreal(float v) { Ireal_ = v; }
  float Iimag() const { return Iimag_; }
  void SetIimag(float v) { Iimag_ = v; }

  // ---- Run-state transitions (what booking, the engine's events and the
  // status grid do to the channel; `now` is the program's date value) -----

  // Booking by a starting run: Copy from the experiment's channel, Status 1
  // and the run state and readings reset for the new run.
  void Book(MainChannelClass& experimentChannel, const std::string& dataFilename, const std::string& expFilename,
            int16_t experimentSlot, double now);
  // The unit reported a step change. Returns True when the step now at the
  // schedule's cursor is an impedance step (a job for the channel's
  // analyser in GPIB mode). Repeat counts beyond 16 bits are held at 32767.
  // When no step of the schedule carries the number, the current step and
  // the cursor stay, the ranges are not touched and the result is False.
  bool StepNumberChange(int16_t stepNumber, int32_t stepRepeat, int32_t scheduleRepeat, double now);
  // The engine's safety-limit report with its reason code; its status
  // text, if any, is shown on `ui`.
  SafetyLimitOutcome SafetyLimitExceeded(int16_t reason, platform::Ui& ui);
  // Both restart commands of a reason-9 report were accepted.
  void RestartSucceeded() { SafetyLimit_ = 0; }
  // The engine reported the channel complete; False (and no change) when
  // the channel belongs to no run.
  bool ChannelComplete();
  // The status grid's pause and resume.
  void UserPause(double now);
  void UserResume(double now);

  // Estimated whole seconds left in the current step (the schedule's cursor
  // selects the step); a paused channel gives its previous estimate. An
  // impedance step's time per point depends on how the hardware list
  // reaches its instruments (its CommsMode: 0 Ethernet, else GPIB).
  int32_t CalcEstTimeLeft(double now, int16_t commsMode);

 private:
  int32_t DurationEstimate(double now);
  int32_t ImpedanceEstimate(int16_t commsMode);

  // The files of the run that booked the channel. Only a channel a run
  // uses needs them: they are made on first use, so that a list of
  // channels is not three times 256 bytes a channel larger.
  struct RunPaths {
    hardware::FixedText<256> fra, data, exp;
  };
  RunPaths& Paths();
  // The paths, or NULs for all three when none has been set.
  const RunPaths& PathsOrUnset() const;

  // Every member starts as zero, and they are declared widest first, so
  // that no padding lies between them: a new channel is then zeroed as one
  // block (a document's units make 96 channels at a time), where gaps would
  // split it into a dozen.
  std::unique_ptr<ScheduleClass> Schedule_;
  std::unique_ptr<RunPaths> paths_;
  double CurrentStepStartTime_ = 0;
  double PauseTime_ = 0;
  double PausePeriod_ = 0;

  // Saved configuration (the saved bools and the schedule name are below).
  int32_t Repetitions_ = 0;
  float Volume_ = 0, Weight_ = 0, Capacity_ = 0;

  int32_t TimeStamp_ = 0;
  float Temperature_ = 0;
  int32_t LastEstTimeLeft_ = 0;
  float Voltage_ = 0, Current_ = 0;
  float AuxVoltage_[4] = {0, 0, 0, 0};
  float AuxTemperature_ = 0;
  int32_t PointNumber_ = 0;
  float Frequency_ = 0, Vreal_ = 0, Vimag_ = 0, Ireal_ = 0, Iimag_ = 0;

  int16_t Status_ = 0;
  int16_t FraFileHandle_ = 0;
  int16_t CurrentScheduleRepeatNumber_ = 0;
  int16_t CurrentStepNumber_ = 0;
  int16_t CurrentFirmwareStepNumber_ = 0;
  int16_t CurrentStepRepeatNumber_ = 0;
  int16_t VoltageRange_ = 0;
  int16_t CurrentRange_ = 0;
  int16_t Rate_ = 0;
  int16_t SafetyLimit_ = 0;
  int16_t FraSystemNumber_ = 0;
  int16_t ExperimentID_ = 0;

  hardware::FixedText<256> ScheduleFilename_;
  bool Configured_ = false;
  bool Repeat_ = false;
  bool WeGrounded_ = false;
  bool Measuring_ = false;
  bool DoneFra_ = false;
  bool OverRange_ = false;
  bool Paused_ = false;
  bool NewReading_ = false;
  bool TakenFirstReadingYet_ = false;
  bool NewImpedanceReading_ = false;
};
