#pragma once
// Decoder of a unit channel's reading stream (the reply to "GR..;").
//
// The stream is 16-bit words, high byte first: data words (signed readings),
// the marker 0x8000 that makes the next word a header (code = high byte,
// value = low byte), and two time-stamp words (a big-endian float) after the
// experiment-control headers 2, 3, 7, 8 and 9. The decoder scales readings
// into a value set, raises the channel's events through its sink, and copies
// the stream into the .dat word format in the caller's output buffer:
//   header     -> 00 80 v code
//   data word  -> low byte, high byte
//   time stamp -> the two words high byte first (big-endian float)
//   control header 5 is dropped.
// Output is built in units (a reading with the headers and stamp that belong
// to it) that never straddle two output buffers, so a data block of the .dat
// file never splits one.
//
// Decoding resumes where it stopped: a reply may end (or the output buffer
// fill) inside a word, a header pair, a time stamp or a reading, and the
// next call goes on from there without loss or duplication.
//
// A unit channel owns one decoder and is its sink: Initialise when taken
// by an experiment, Start with its links when started; the events go out
// through its experiment, StepChange to its data file, PublishReading into
// its CLatestReadings (carrying AUXT and TIME over an uncollected set).
// After each ProcessData call the channel hands the `written` bytes to its
// data file's WriteData; the experiment calls again while the result is
// kFalse and the position moved. A channel stopped by its host hands over
// FlushPending's bytes the same way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "control/datafiles/DataPathTypes.h"

namespace gctl {

// What the decoder needs from its channel. All calls come on the thread
// that calls ProcessData.
class IReadingSink {
 public:
  virtual ~IReadingSink() = default;

  // Host events; the channel forwards them through its experiment.
  virtual void StatusChange(uint32_t code) = 0;
  virtual void StepNumberChange(const SChannel7350Step& step) = 0;
  virtual void ChannelPause(uint32_t stampBits) = 0;
  virtual void ChannelResume(uint32_t stampBits) = 0;
  virtual void VoltageRangeChange(uint32_t range) = 0;
  virtual void CurrentRangeChange(uint32_t range) = 0;
  virtual void SafetyLimitExceeded(uint32_t reason) = 0;

  // A step-change or channel-complete record for the data file's summary;
  // comes before the output holding its header is handed to the file.
  virtual void StepChange(const SChannel7350Step& step) = 0;

  // Booster scaling, asked once per scaled word.
  virtual double VoltageScalingFactor() = 0;
  virtual double CurrentScalingFactor() = 0;

  // A completed reading set (kReadingsPerSet7350 values, absent values are
  // kNoValue). False when it could not be taken (lock time-out).
  virtual bool PublishReading(const std::array<double, datapath::kReadingsPerSet7350>& set) = 0;

  // The channel's run state: the decoder stops at once when the channel is
  // disabled, and disables it on emergency stop, stop and completion.
  virtual bool Disabled() const = 0;
  virtual void Disable() = 0;

  // Clocks stamped into step records.
  virtual int32_t CTimeNow();
  virtual int32_t ProcessClock();
};

class CReadingDecoder {
 public:
  static constexpr size_t kIntermediateSize = 122;
  static constexpr size_t kIntermediateLimit = 118;
  static constexpr uint8_t kNoLink = 255;
  // Units of at most this many bytes are copied to the output as one block.
  static constexpr size_t kSmallUnit = 16;

  explicit CReadingDecoder(IReadingSink& sink) : sink_(sink) { Initialise(); }

  // 0-based channel number, used in trace texts (which count from 1).
  void SetChannelNumber(uint32_t number) { channelNumber_ = number; }
  void SetTrace(datapath::TraceFn trace) { trace_ = std::move(trace); }

  // Resets the decoder for a new run (the channel's Initialise): exponents,
  // rate code, step position, links and flags. Ranges are kept.
  void Initialise();

  // Fixes the shape of a reading for the run (the channel's Start):
  // auxiliary voltage channel of links 1-4 (kNoLink = none) and the
  // auxiliary temperature channel (0 = none). Words per reading are
  // 2 + the links from link 1 up to the first unset one + 1 with temperature.
  void Start(const std::array<uint8_t, 4>& links, int16_t auxTemperature);

  // Decodes reply bytes from `position` on into `out` (capacity bytes, at
  // least kIntermediateSize so that the largest unit fits an empty buffer);
  // `written` returns the bytes put there. Returns kOk, kFalse (output
  // full: write the output and call again with the same position variable),
  // kInvalidArg (empty reply) or kFail (no output buffer, overfull unit,
  // reading set not taken).
  int32_t ProcessData(std::string_view reply, size_t& position, uint8_t* out, size_t capacity,
                      size_t& written);

  // Hands over the unit still waiting in the decoder (the last headers of
  // a stream that ends without a further reading), for a channel whose
  // stream has ended. kFalse when it does not fit; nothing is lost then.
  int32_t FlushPending(uint8_t* out, size_t capacity, size_t& written);

  // The channel's end, learned from the unit after the reply that held its
  // end marker was lost: what that reply cut short is given up (a reading
  // begun is not completed, a header or time stamp begun not finished) and
  // the end is recorded as the marker records it. Returns as ProcessData.
  int32_t EndLearnedFromUnit(uint8_t* out, size_t capacity, size_t& written);

  // Clears "over-range reported", so an over-range that persists is
  // reported again (the experiment's periodic channel check).
  void ClearOverRangeReported() { overRangeReported_ = false; }
  // While an impedance check runs, over-range is not reported; cleared at
  // every step change.
  void SetImpedanceCheckActive(bool active) { impedanceCheckActive_ = active; }
  bool ImpedanceCheckActive() const { return impedanceCheckActive_; }

  // Runs of data words are decoded a block at a time (the default), or
  // word by word, the reference the block decoding is checked against.
  void SetBlockDecoding(bool on) { blockDecoding_ = on; }
  // The sink is given only the newest reading set of each ProcessData call
  // (AUXT and TIME carried over from the sets before it that lack them, as
  // a channel's latest readings keep them), once, at the end of the call,
  // instead of every set as it completes. Runs of whole readings are then
  // copied to the output without scaling all but the last of them.
  void SetPublishLatestOnly(bool on) { latestOnly_ = on; }

  uint32_t WordsPerReading() const { return wordsPerReading_; }
  uint32_t RateCode() const { return rateCode_; }
  uint32_t VoltageRange() const { return voltageRange_; }
  uint32_t CurrentRange() const { return currentRange_; }
  double LatestCurrent() const { return latestCurrent_; }
  int32_t ScheduleRepeat() const { return scheduleRepeat_; }
  int32_t StepRepeat() const { return stepRepeat_; }
  int32_t StepNumber() const { return stepNumber_; }
  int32_t ReadingsInStep() const { return readingsInStep_; }
  // The whole readings in the output of the last ProcessData call (the
  // headers and stamps with them are no readings): what the data file is
  // told its block holds.
  uint32_t ReadingsWritten() const { return readingsWritten_; }
  size_t PendingBytes() const { return interCount_; }

  // Rate value of a sampling-rate code (0-8); 0 for an unknown code.
  static int32_t RateOfCode(uint32_t code);

 private:
  // The parts of one ProcessData call: the reply and output checked, each
  // word decoded in turn (a word that must be read again is given back
  // whole), and the reply's end (the unit handed over when the channel
  // stopped or the reply ends between readings; a last odd byte held).
  int32_t CheckReply(std::string_view reply, const uint8_t* out, size_t capacity);
  void TraceRepeatedEnd(const uint8_t* data, size_t length);
  // Decoded once per word: kept inline in the decoding loop.
  [[gnu::always_inline]] inline int32_t DecodeNextWord(const uint8_t* data, size_t& position, size_t length);
  [[gnu::always_inline]] inline void GiveBack(uint16_t word, bool fromHeld, size_t& position);
  // Whether the words from `position` on start a run of data words that
  // DecodeDataRun may take: no header, time stamp or held byte pending.
  bool AtDataRun(const uint8_t* data, size_t position, size_t length) const;
  // Decodes data words up to the next header marker, the reply's end, a
  // full intermediate buffer or a result other than kOk. What only a
  // header can change (the channel's run state, the scaling factors) is
  // read once for the run instead of once per word.
  int32_t DecodeDataRun(const uint8_t* data, size_t& position, size_t length);
  int32_t EndReply(const uint8_t* data, size_t& position, size_t length, bool stoppedHere);
  int32_t ProcessHeader(uint16_t word);
  int32_t ProcessHeaderCommandCode(uint8_t code, uint8_t v);
  // Header commands of more than one line: an auxiliary link's exponent,
  // the safety limit, the step and schedule counters and the delimiter.
  void ProcessAuxExponent(int32_t link, int8_t exponent);
  void ProcessSafetyLimit(uint8_t v);
  void ProcessStepCounter(uint8_t code, uint8_t v);
  void ProcessDelimiter();
  void ProcessHeaderExpControl(uint8_t v);
  void ProcessTimeStamp(uint16_t word);
  int32_t ProcessDataWord(uint16_t word);
  // A data word's bytes and value; the scaling factors are asked of
  // `voltageFactor()` and `currentFactor()` for the values that take them.
  template <class VoltageFactor, class CurrentFactor>
  [[gnu::always_inline]] inline int32_t StoreDataWord(uint16_t word, VoltageFactor voltageFactor,
                                                      CurrentFactor currentFactor);
  // Moves the unit in the intermediate buffer to the output (kFalse when
  // it does not fit); the common case is kept inline in the decoding loop.
  [[gnu::always_inline]] inline int32_t FlushIntermediateOutputBuffer();
  // The rest: a data error traced, a unit too large for the quick copy.
  int32_t FlushWithChecks();
  int32_t ResetSequenceNumber();
  // Latest-only publication: a completed set laid over the newest one, and
  // the newest handed to the sink at the end of a ProcessData call.
  void KeepLatest();
  int32_t PublishLatest(int32_t result);
  // Copies whole readings of a data run straight to the output, leaving the
  // run's last complete reading to be decoded word by word.
  void CopyWholeReadings(const uint8_t* data, size_t& position, size_t length);
  void CheckOverRange();
  SChannel7350Step MakeStepRecord(int32_t stepNumber);
  void Append(uint8_t a, uint8_t b) {
    inter_[interCount_++] = a;
    inter_[interCount_++] = b;
  }
  void Trace(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  IReadingSink& sink_;
  datapath::TraceFn trace_;
  uint32_t channelNumber_ = 255;

  // Shape of a reading.
  std::array<uint8_t, 4> links_{};
  int16_t auxTemperature_ = 0;
  uint32_t wordsPerReading_ = 2;

  // Position in the stream.
  uint32_t sequenceIndex_ = 0;
  bool readingComplete_ = false;
  bool headerPending_ = false;
  bool headerRetry_ = false;
  uint32_t stampWordsPending_ = 0;
  bool dataError_ = false;
  // The last byte of a reply that ended inside a word.
  std::optional<uint8_t> heldByte_;
  std::array<uint8_t, kIntermediateSize> inter_{};
  size_t interCount_ = 0;

  // The caller's output buffer during one ProcessData call.
  uint8_t* out_ = nullptr;
  size_t capacity_ = 0;
  size_t written_ = 0;
  uint32_t readingsWritten_ = 0;

  uint8_t heldStepRepeat_ = 0;
  uint8_t heldScheduleRepeat_ = 0;
  uint16_t firstStampWord_ = 0;
  uint8_t controlValue_ = 0;
  int32_t voltageExponent_ = 1;
  int32_t currentExponent_ = 1;
  std::array<int32_t, 4> linkExponent_{};
  uint32_t rateCode_ = 3;
  int32_t readingsInStep_ = 0;
  bool overRangePending_ = false;
  bool overRangeReported_ = false;
  bool impedanceCheckActive_ = false;
  bool blockDecoding_ = true;
  bool latestOnly_ = false;
  bool haveLatest_ = false;

  // Channel state reported by the stream.
  uint32_t voltageRange_ = 1;
  uint32_t currentRange_ = 1;
  double latestCurrent_ = 0;
  int32_t scheduleRepeat_ = 0;
  int32_t stepRepeat_ = 0;
  int32_t stepNumber_ = 0;

  std::array<double, datapath::kReadingsPerSet7350> fill_{};
  std::array<double, datapath::kReadingsPerSet7350> latest_{};
};

}  // namespace gctl
