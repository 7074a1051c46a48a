#pragma once
// The impedance channel of an FRA option. An experiment pairs it with the
// unit channel it serves; whenever that unit channel enters a schedule step
// with an impedance definition, the channel runs one sweep: it resets the
// FRA, lets the experiment prepare the unit channel, sends the sweep
// set-up, measures the step's points one after the other (repeating a
// point whose current range or generator level was wrong), writes the
// finished points to the .fra file and publishes the newest point as
// real-time readings.
//
// The sweep is a state machine that never runs by itself: the experiment's
// impedance pass reads the state and calls the operation that belongs to
// it, after every reply to one of the channel's commands and on every tick.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/channels/CChannel.h"
#include "control/channels/CImpedanceStep.h"
#include "control/comms/FraPackets.h"

namespace gctl {

enum IMPEDANCE_STATE : int32_t {
  IMPEDANCE_STATE_DORMANT = 0,
  IMPEDANCE_STATE_PRECALCULATING_MULTISINE = 1,
  IMPEDANCE_STATE_LOADING_MULTISINE = 2,
  IMPEDANCE_STATE_RESETTING_FRA = 3,
  IMPEDANCE_STATE_RESET_SENT = 4,
  IMPEDANCE_STATE_SETTING_UP_PSTAT = 5,
  IMPEDANCE_STATE_STARTING = 6,
  IMPEDANCE_STATE_GETTING_DC = 7,
  IMPEDANCE_STATE_ACTIVE = 8,
  IMPEDANCE_STATE_INITIALISING = 9,
  IMPEDANCE_STATE_INITIALISED = 10,
  IMPEDANCE_STATE_MEASURING = 11,
  IMPEDANCE_STATE_MEASUREMENT_DONE = 14,
  IMPEDANCE_STATE_CHECKING_RANGE = 15,
  IMPEDANCE_STATE_RANGE_CHECKED = 16,
  IMPEDANCE_STATE_CHANGE_RANGE = 17,
  IMPEDANCE_STATE_WAITING_FOR_RANGE = 18,
  IMPEDANCE_STATE_REDO_MEASUREMENT = 19,
  IMPEDANCE_STATE_MEASUREMENT_GOOD = 20,
  IMPEDANCE_STATE_ABORT = 21,
  IMPEDANCE_STATE_ABORTING = 22,
  IMPEDANCE_STATE_STOP = 23,
  IMPEDANCE_STATE_STOPPING = 24,
  IMPEDANCE_STATE_STOPPED = 25,
  IMPEDANCE_STATE_ERROR = 26,
  IMPEDANCE_STATE_CLEARING_ERROR = 27,
  IMPEDANCE_STATE_PAUSED = 28,
};

class CChannel8140 : public CChannel {
 public:
  static constexpr size_t kValueCount = 25;
  static constexpr int64_t kAbortWaitMs = 1000;
  static constexpr int32_t kMaxRangeAttempts = 5;

  CChannel8140();
  ~CChannel8140() override;

  // CChannel
  HRESULT Initialise() override;
  HRESULT Start() override;
  HRESULT GetData(int32_t* commandID, size_t previousLength) override;
  HRESULT CheckChannel() override { return S_OK; }
  HRESULT ControlChannel(int32_t* commandID, int32_t controlCode) override;
  HRESULT AddDataFile(CDataFile* file) override;
  HRESULT SetAttribute(int32_t attributeID, const Variant& value) override;
  HRESULT GetAttribute(int32_t attributeID, Variant* value) override;
  // One packet of a reply: a response packet or a measurement packet.
  HRESULT ProcessData(std::string_view packet, size_t& position, uint8_t* out, size_t capacity) override;

  // One of the channel's commands ended without any reply.
  HRESULT CommandFailed(int32_t commandID, const std::string& text);
  HRESULT AddImpedanceStep(int32_t stepNumber, const Variant& measurements, const Variant& options);
  // The record buffer of the point just measured (record 0 the summary) and
  // its count, for calibration and scaling in place.
  HRESULT GetMeasurementData(ImpedanceRecord** records, int32_t* count);
  int32_t GetState() const { return state_; }
  int32_t NextState() const { return nextState_; }
  int32_t OutstandingCommand() const { return outstanding_; }
  int32_t RetryCount() const { return retryCount_; }
  uint32_t PointBase() const { return pointBase_; }
  bool GeneratorX100() const { return generatorX100_; }
  bool Paused() const { return paused_; }
  uint32_t ServedChannelKey() const { return servedKey_; }
  float BoostSlope() const { return boostSlope_; }
  const SImpedanceMeasurement& CurrentPoint() const { return current_; }
  const SImpedanceMeasurement& PreviousPoint() const { return previous_; }
  const CImpedanceStep* Step(int32_t stepNumber) const;

  // Step changes of the served unit channel (zero-based) and its current range.
  HRESULT StepChange(int32_t scheduleRepeat, int32_t stepNumber, int32_t stepRepeat);
  HRESULT CurrentRangeChange(int32_t range);
  HRESULT SetCurrentToVoltageFactor(double factor);
  HRESULT StartSweep(int64_t startDelayMs);
  HRESULT SetPstatCurrent(double current);

  // The operations of the sweep states.
  HRESULT CalculateMultisineWaveform(int32_t* commandID);
  HRESULT ResetInstrument(int32_t* commandID);
  HRESULT ActivateImpedanceStep();
  HRESULT InitialiseSweep(int32_t* commandID);
  HRESULT SingleMeasurement(int32_t* commandID);
  HRESULT RestartMeasurement(int32_t* commandID);
  HRESULT MeasurementComplete();
  HRESULT CheckMeasurement();
  HRESULT GetBestRange(int32_t* range);
  HRESULT PrepareForRangeChange(int32_t* commandID);
  HRESULT WaitForRange(int32_t range);
  HRESULT AbortSweep(int32_t* commandID);
  HRESULT StopSweep(int32_t* commandID);
  HRESULT SweepComplete();
  HRESULT ClearError(int32_t* commandID);
  HRESULT Break();
  HRESULT BreakMeasurement();

  // Rules of the generator level: the boost level for amplitude a at
  // frequency f extrapolated from boost c at f0, and the amplitude sent
  // for amplitude a and boost b.
  float BoostLevel(float a, double f, float c, double f0) const;
  double GeneratorAmplitude(float a, float b) const;
  HRESULT FindGenGain();
  static void GenerateMultisineCommands(std::string& text, const CImpedanceStep& step);
  // The harmonic indices an FFT packet of N values yields for a point at
  // frequency `pointFrequency` (largest first); none when the step k is 0.
  static std::vector<int32_t> HarmonicIndices(uint32_t typeId, size_t valueCount, double baseFrequency,
                                              double pointFrequency);

 private:
  CImpedanceStep* CurrentStep() const;
  void ResetSweepFields();
  HRESULT Send(const std::string& text, int32_t* commandID);
  // Sends a command whose completion moves the sweep on: once sent it is
  // the outstanding command, the state becomes `state` and then `next`.
  HRESULT SendAwaited(const std::string& text, int32_t* commandID, int32_t state, int32_t next);
  // Sends a measure, restart or clear-error command and takes `state`; one
  // that could not be sent is handled as a failed command.
  HRESULT SendMeasure(const std::string& text, int32_t* commandID, int32_t state);
  void Fire(uint32_t message, uint32_t key, int64_t lParam);
  void WrongState(const char* operation);
  // Tells the host of a sweep that ends before its measurement list is done.
  void ReportAborted(const char* operation);
  HRESULT ProcessResponse(uint32_t typeId, const std::string& text);
  HRESULT ProcessDT(int32_t code, const std::string& text);
  void Failure(bool reportedByFra);
  HRESULT ProcessResult(const SMeasurementPacket& p);
  // The parts of recording a measurement packet: whether the sweep's state
  // wants it, room for its records (the point's summary record started),
  // its date (traced against the PC's clock), its status flags (an
  // overrange reported), one record per harmonic and whether the step
  // keeps it.
  bool ResultWanted();
  bool RoomForResult(const SMeasurementPacket& p);
  double ResultDate(const SMeasurementPacket& p);
  int32_t ResultFlags(const SMeasurementPacket& p);
  void FillResultRecord(ImpedanceRecord& r, const SMeasurementPacket& p, int32_t i, double date,
                        uint16_t wanted) const;
  bool KeepResultRecord(const CImpedanceStep& s, const ImpedanceRecord& r, int32_t& flags, uint16_t& wanted) const;
  void EndPacketWait(uint32_t status);
  HRESULT StoreRealTimeReadings();
  bool AllocateRecords(size_t count);

  uint32_t servedKey_ = 255;
  double dcCurrent_ = 0;
  double currentToVoltage_ = 1.0;
  std::vector<std::unique_ptr<CImpedanceStep>> steps_;
  std::atomic<int32_t> state_{IMPEDANCE_STATE_DORMANT};
  int32_t nextState_ = IMPEDANCE_STATE_DORMANT;
  int32_t outstanding_ = 0;
  int32_t retryCount_ = 0;
  std::vector<ImpedanceRecord> records_;  // capacity = size; count_ filled
  size_t count_ = 0;
  int32_t previousRange_ = 1, presentRange_ = 1, bestRange_ = 0, awaitedRange_ = 1, rangeAttempts_ = 0;
  int64_t stepTick_ = 0;
  int64_t startDelay_ = 0;
  bool paused_ = false;
  bool sweepFinished_ = true;
  bool sweepInitialised_ = false;
  int32_t loadedMultisineStep_ = -1;
  bool multisineLoaded_ = false;
  float boostSlope_ = 1.0f;
  bool boostAdjusted_ = false;
  uint32_t pointBase_ = 0;
  SImpedanceMeasurement previous_, current_;
  bool generatorX100_ = false;
  int32_t stepNumber_ = -1;
  int32_t scheduleRepeat_ = 0;
  int32_t stepRepeat_ = 0;
  std::array<double, kValueCount> fill_{};
};

}  // namespace gctl
