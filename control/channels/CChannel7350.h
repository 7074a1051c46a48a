#pragma once
// One main channel of a multichannel unit. The experiment that holds it
// sets its attributes (linked auxiliary inputs, cell data, power booster,
// where the FRA is wired), binds it to the .dat file, starts it and polls
// it with the reading request "GR<channel>,<read size>;"; each reply is
// decoded by the channel's CReadingDecoder, whose events the channel sends
// to the host through its experiment and whose output it writes to its
// data file. The channel also sends the control commands (pause, resume,
// skip step, stop), sets the current range, connects the FRA option, and
// gives the booster scaling and the impedance calibration.
#include <array>
#include <atomic>
#include <complex>
#include <cstdint>

#include "control/channels/CChannel.h"
#include "control/datafiles/CReadingDecoder.h"

namespace gctl {

class CInstrument7350;
class CDataFileDat;

// The parts of one impedance point that the unit's calibration corrects.
// `channel` names the measured input on the way in (1 main channel, 2-5
// auxiliary voltage links 1-4) and the physical channel on the way out
// (the channel number, or 16 + auxiliary voltage channel).
struct SImpedanceCalibrationPoint {
  int32_t channel = 1;
  int32_t unit = 0;
  int32_t voltageRange7350 = 0;
  int32_t currentRange7350 = 0;
  double frequency = 0;
  std::complex<double> voltage;
  std::complex<double> current;
};

class CChannel7350 : public CChannel, private IReadingSink {
 public:
  static constexpr uint32_t kMaxReadSize = 25000;
  static constexpr uint32_t kEthernetReadSize = 15000;
  static constexpr uint8_t kNoLink = CReadingDecoder::kNoLink;

  CChannel7350();
  ~CChannel7350() override;

  // The second number of the reading request (at most 25000 words).
  HRESULT SetReadSize(uint32_t size);
  uint32_t ReadSize() const { return readSize_; }

  HRESULT Initialise() override;
  // Gives the channel back; it forgets its experiment's data file, which
  // goes with the experiment.
  HRESULT Release() override;
  HRESULT SetAttribute(int32_t attributeID, const Variant& value) override;
  HRESULT GetAttribute(int32_t attributeID, Variant* value) override;
  HRESULT AddDataFile(CDataFile* file) override;
  HRESULT Start() override;
  // Disables the channel and writes the unit still waiting in the decoder
  // (a stream ended without a further reading) to the data file; a channel
  // not yet complete closes its entry of the file's summary there.
  HRESULT Stop() override;
  HRESULT GetData(int32_t* commandID, size_t previousLength) override;
  HRESULT ControlChannel(int32_t* commandID, int32_t controlCode) override;
  HRESULT CheckChannel() override;
  // A reply of the unit that reports the channel disabled ("12:"), after a
  // readings reply of the channel was lost, ends its run as the end marker
  // of its schedule would: the marker was in the reply lost.
  HRESULT ProcessData(std::string_view reply, size_t& position, uint8_t* out, size_t capacity) override;
  void NoteReplyLost(bool warned) override;

  HRESULT SetCurrentRange(int32_t* commandID, uint32_t range);
  HRESULT SetFRAGeneratorX100(int32_t* commandID, bool connect, bool x100);
  HRESULT GetVoltageScalingFactor(double* factor);
  HRESULT GetCurrentScalingFactor(double* factor);
  HRESULT GetCurrentToVoltageFactor(double* factor);
  HRESULT GetLatestCurrent(double* current);
  HRESULT CalibrateImpedanceMeasurement(SImpedanceCalibrationPoint& point);
  void SetImpedanceCheckActive(bool active) { decoder_.SetImpedanceCheckActive(active); }

  bool Disabled() const override { return disabled_.load(); }
  void Disable() override { disabled_ = true; }
  const CReadingDecoder& Decoder() const { return decoder_; }
  // Bias in milliseconds of the next reading request after a reply of
  // `previousLength` bytes.
  int64_t RequestBias(size_t previousLength) const;
  // When (engine clock) the next reading request may go out after a reply
  // of `previousLength` bytes at `nowMs`: at once after a reply that came
  // near the read size (the unit holds more), after one that brought
  // nothing (failed) and for the run's opening requests; otherwise one
  // request period after the channel's previous request was due, so a
  // channel is asked as often as its readings fill a reply or once a
  // period, not as often as the link turns round. Notes the time as the
  // request's.
  int64_t NextRequestDue(size_t previousLength, int64_t nowMs);

 private:
  // IReadingSink
  void StatusChange(uint32_t code) override;
  void StepNumberChange(const SChannel7350Step& step) override;
  void ChannelPause(uint32_t stampBits) override;
  void ChannelResume(uint32_t stampBits) override;
  void VoltageRangeChange(uint32_t range) override;
  void CurrentRangeChange(uint32_t range) override;
  void SafetyLimitExceeded(uint32_t reason) override;
  void StepChange(const SChannel7350Step& step) override;
  double VoltageScalingFactor() override;
  double CurrentScalingFactor() override;
  bool PublishReading(const std::array<double, datapath::kReadingsPerSet7350>& set) override;
  // Step records are stamped on the engine's clock.
  int32_t CTimeNow() override;

  // Hands the newest reading set of a reply to the collector: once per
  // reply rather than once per reading, since only the newest is shown.
  void PublishNewest();
  void Fire(uint32_t message, int64_t lParam, std::shared_ptr<const void> data = nullptr);
  void WriteOutput(const uint8_t* bytes, size_t length, uint32_t readings);
  CInstrument7350* Unit() const;
  HRESULT EndLearnedFromUnit(std::string_view reply, size_t& position, uint8_t* out, size_t capacity);

  CReadingDecoder decoder_;
  // The newest reading set decoded from the reply in hand, with the values
  // carried over from the sets before it that it lacks.
  std::array<double, datapath::kReadingsPerSet7350> newest_{};
  bool haveNewest_ = false;
  uint32_t readSize_ = kMaxReadSize;
  // When the channel's previous reading request was due (engine clock);
  // kNoRequest before the first of a run. Used on the experiment's thread.
  static constexpr int64_t kNoRequest = INT64_MIN;
  int64_t lastRequestDueMs_ = kNoRequest;
  static constexpr uint32_t kOpeningRequests = 2;
  uint32_t requestsInRun_ = 0;
  // Attributes.
  std::array<uint8_t, 4> auxVLinks_{};
  int16_t auxT_ = 0;
  float weight_ = 1, volume_ = 1, capacity_ = 1, electrodeArea_ = 1;
  std::atomic<int32_t> booster_{ATTRIBUTE_POWER_BOOSTER_TYPE_NONE};
  bool fraRear_ = false;
  // A readings reply lost since the run started (set on the instrument's
  // thread, read on the experiment's), and whether the host has not been
  // told of a gap for it.
  std::atomic<bool> endMayBeLost_{false};
  std::atomic<bool> lossUnwarned_{false};
};

}  // namespace gctl
