#include "control/datafiles/CReadingDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace gctl {
using namespace datapath;

int32_t IReadingSink::CTimeNow() { return static_cast<int32_t>(std::time(nullptr)); }
int32_t IReadingSink::ProcessClock() { return static_cast<int32_t>(std::clock()); }

namespace {

// Sampling-rate codes 0-8 as rate values.
constexpr int32_t kRates[9] = {-100, -10, 1, 10, 50, 60, 100, 1000, 10000};

// w / 32768 x 2^exponent, the power of two in single precision.
// Powers of two of the exponents headers give, worked out once: the
// decoder scales every word with one of them.
struct PowersOfTwo {
  static constexpr int32_t kLow = -64, kHigh = 64;
  float p[kHigh - kLow + 1];
  PowersOfTwo() {
    for (int32_t e = kLow; e <= kHigh; ++e) p[e - kLow] = std::ldexp(1.0f, e);
  }
  float operator()(int32_t e) const { return e >= kLow && e <= kHigh ? p[e - kLow] : std::ldexp(1.0f, e); }
};
const PowersOfTwo kPowersOfTwo;

double ScaleWord(int16_t w, int32_t exponent) {
  float p = kPowersOfTwo(exponent);
  return static_cast<double>(w) * 3.0517578125e-05 * static_cast<double>(p);
}

bool InsideReadingHeader(uint8_t code) {
  return code == 0x10 || code == 0x11 || code == 0x30 || (code >= 0x40 && code <= 0x4F);
}

}  // namespace

int32_t CReadingDecoder::RateOfCode(uint32_t code) { return code < 9 ? kRates[code] : 0; }

void CReadingDecoder::Trace(int level, const char* fmt, ...) {
  if (!trace_) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  trace_(level, buf);
}

void CReadingDecoder::Initialise() {
  sequenceIndex_ = 0;
  wordsPerReading_ = 2;
  readingComplete_ = false;
  headerPending_ = false;
  headerRetry_ = false;
  stampWordsPending_ = 0;
  dataError_ = false;
  heldByte_.reset();
  interCount_ = 0;
  out_ = nullptr;
  capacity_ = 0;
  written_ = 0;
  readingsWritten_ = 0;
  heldStepRepeat_ = 0;
  heldScheduleRepeat_ = 0;
  firstStampWord_ = 0;
  controlValue_ = 0;
  voltageExponent_ = 1;
  currentExponent_ = 1;
  linkExponent_.fill(1);
  links_.fill(kNoLink);
  auxTemperature_ = 0;
  rateCode_ = 3;
  readingsInStep_ = 0;
  overRangePending_ = false;
  overRangeReported_ = false;
  impedanceCheckActive_ = false;
  latestCurrent_ = 0;
  scheduleRepeat_ = 0;
  stepRepeat_ = 0;
  stepNumber_ = 0;
  fill_.fill(kNoValue);
  latest_.fill(kNoValue);
  haveLatest_ = false;
}

void CReadingDecoder::Start(const std::array<uint8_t, 4>& links, int16_t auxTemperature) {
  links_ = links;
  auxTemperature_ = auxTemperature;
  uint32_t words = 2;
  for (uint8_t link : links_) {
    if (link == kNoLink) break;
    ++words;
  }
  if (auxTemperature_ != 0) ++words;
  wordsPerReading_ = words;
}

int32_t CReadingDecoder::CheckReply(std::string_view reply, const uint8_t* out, size_t capacity) {
  if (reply.empty()) {
    Trace(3, "CChannel7350::ProcessData() Invalid Argument\n");
    return kInvalidArg;
  }
  if (!out || capacity == 0) {
    Trace(3, "CChannel7350::ProcessData() Bad Output buffer\n");
    return kFail;
  }
  if (reply.size() > 20480)
    Trace(2, "CChannel7350::ProcessData() - Channel %u - DataSize %zu\n", channelNumber_ + 1, reply.size());
  return kOk;
}

void CReadingDecoder::TraceRepeatedEnd(const uint8_t* data, size_t length) {
  if (length < 4 || !trace_) return;
  uint16_t a = static_cast<uint16_t>(data[length - 4] << 8 | data[length - 3]);
  uint16_t b = static_cast<uint16_t>(data[length - 2] << 8 | data[length - 1]);
  if (a == b)
    Trace(2, "CChannel7350::ProcessData() - %4.4x %4.4x detected: at end of buffer\n Buffer size: %zu\n", a, b,
          length);
}

int32_t CReadingDecoder::DecodeNextWord(const uint8_t* data, size_t& position, size_t length) {
  const bool fromHeld = heldByte_.has_value();
  uint16_t word;
  if (fromHeld) {
    word = static_cast<uint16_t>(*heldByte_ << 8 | data[position]);
    heldByte_.reset();
    position += 1;
  } else {
    word = static_cast<uint16_t>(data[position] << 8 | data[position + 1]);
    position += 2;
  }
  int32_t result = kOk;
  if (headerPending_) {
    if (word == 0x8000 && !headerRetry_) {
      Trace(2,
            "CChannel7350::ProcessData() - 8000 8000 detected: Buffer offset: %zu\n Buffer size: "
            "%zu\nIntermediate Out Buf: %zu\n",
            position, length, interCount_);
      sink_.StatusChange(kStatusError8000Current);
    }
    result = ProcessHeader(word);
    headerRetry_ = result == kFalse;
    if (result == kFalse) GiveBack(word, fromHeld, position);
    else headerPending_ = false;
  } else if (stampWordsPending_ > 0) {
    ProcessTimeStamp(word);
  } else if (word == 0x8000) {
    headerPending_ = true;
  } else {
    result = ProcessDataWord(word);
    if (result == kFalse) {
      GiveBack(word, fromHeld, position);
      sequenceIndex_ = 0;
    }
  }
  if (readingComplete_) {
    if (sequenceIndex_ != 0) CheckOverRange();
    result = ResetSequenceNumber();
  }
  return result;
}

void CReadingDecoder::GiveBack(uint16_t word, bool fromHeld, size_t& position) {
  if (fromHeld) {
    heldByte_ = static_cast<uint8_t>(word >> 8);
    position -= 1;
  } else {
    position -= 2;
  }
}

int32_t CReadingDecoder::ProcessData(std::string_view reply, size_t& position, uint8_t* out,
                                     size_t capacity, size_t& written) {
  written = 0;
  if (const int32_t checked = CheckReply(reply, out, capacity); checked != kOk) return checked;
  const auto* data = reinterpret_cast<const uint8_t*>(reply.data());
  const size_t length = reply.size();

  out_ = out;
  capacity_ = capacity;
  written_ = 0;
  readingsWritten_ = 0;
  int32_t result = kOk;
  if (readingComplete_) result = ResetSequenceNumber();
  TraceRepeatedEnd(data, length);

  bool stoppedHere = false;
  // A reply may end inside a word: its last byte is held and makes a word
  // with the first byte of the next reply, so where the unit cuts its
  // replies never changes what is decoded.
  while (position + (heldByte_ ? 0 : 1) < length && result == kOk) {
    if (sink_.Disabled()) {
      stoppedHere = true;
      break;
    }
    if (interCount_ >= kIntermediateLimit) {
      Trace(1, "CChannel7350::ProcessData() Intermediate output buffer overflow\n");
      sink_.StatusChange(kStatusBufferOverflow);
      result = kFail;
      break;
    }
    if (blockDecoding_ && AtDataRun(data, position, length)) result = DecodeDataRun(data, position, length);
    else result = DecodeNextWord(data, position, length);
  }
  if (result == kOk && sink_.Disabled()) stoppedHere = true;
  if (result == kOk) result = EndReply(data, position, length, stoppedHere);
  if (latestOnly_) result = PublishLatest(result);

  written = written_;
  out_ = nullptr;
  capacity_ = 0;
  return result;
}

int32_t CReadingDecoder::EndReply(const uint8_t* data, size_t& position, size_t length, bool stoppedHere) {
  // A channel that has stopped (completion, stop, emergency stop) sends no
  // further reading, so the unit holding its final headers is written now
  // rather than left behind in the decoder. A reply that ends between
  // readings hands over its last headers too: another channel's block may
  // be written before this channel's next reply, and a step record's data
  // offset, taken when its header arrived, must be where the header lands.
  // A reading still open or a time stamp still due keeps its unit whole.
  const bool betweenReadings = sequenceIndex_ == 0 && stampWordsPending_ == 0 && !readingComplete_;
  if ((stoppedHere || betweenReadings) && interCount_ > 0) {
    const int32_t result = FlushIntermediateOutputBuffer();
    if (result != kOk) return result;
  }
  // Decoding that stopped for a full output buffer resumes at the position
  // it stopped at; a reply that ends inside a word keeps its last byte.
  if (!stoppedHere && length == position + 1) {
    heldByte_ = data[position];
    position = length;
  }
  return kOk;
}

int32_t CReadingDecoder::FlushPending(uint8_t* out, size_t capacity, size_t& written) {
  written = 0;
  readingsWritten_ = 0;
  if (heldByte_) {
    // Half a word at the end of a stream is no reading: it is traced, not written.
    Trace(2, "CChannel7350::ProcessData() - Channel %u - odd byte %2.2x at end of data dropped\n", channelNumber_ + 1,
          *heldByte_);
    heldByte_.reset();
  }
  if (interCount_ == 0) return kOk;
  if (!out || capacity == 0) return kFail;
  out_ = out;
  capacity_ = capacity;
  written_ = 0;
  int32_t result = FlushIntermediateOutputBuffer();
  // A reading completed as the last output filled is handed over with it.
  readingsWritten_ = result == kOk && readingComplete_ && sequenceIndex_ != 0 ? 1 : 0;
  written = written_;
  out_ = nullptr;
  capacity_ = 0;
  return result;
}

int32_t CReadingDecoder::ProcessHeader(uint16_t word) {
  const uint8_t code = static_cast<uint8_t>(word >> 8);
  const uint8_t v = static_cast<uint8_t>(word & 0xFF);

  if (sequenceIndex_ == 2) {
    Trace(2, "CChannel7350::ProcessHeader() 8000 Current\n");
    sink_.StatusChange(kStatusError8000Current);
    sequenceIndex_ = 0;
    dataError_ = true;
  } else if (sequenceIndex_ != 0 && !InsideReadingHeader(code)) {
    Trace(2, "CChannel7350::ProcessHeader() non TED 8000 \n");
    sink_.StatusChange(kStatusErrorNonTed8000);
    sequenceIndex_ = 0;
    dataError_ = true;
  }

  // A header between readings starts a new unit, except the low bytes of
  // the repeat counters and the delimiter, which belong to the unit before.
  if (sequenceIndex_ == 0 && code != 0x22 && code != 0x25 && code != 0x30) {
    int32_t r = FlushIntermediateOutputBuffer();
    if (r != kOk) return r;
  }
  if (!(code == 0x20 && v == 5)) Append(0x00, 0x80), Append(v, code);
  return ProcessHeaderCommandCode(code, v);
}

int32_t CReadingDecoder::ProcessHeaderCommandCode(uint8_t code, uint8_t v) {
  const auto sv = static_cast<int8_t>(v);
  if (code >= 0x40 && code <= 0x4F) {
    ProcessAuxExponent(code - 0x40, sv);
    return kOk;
  }
  switch (code) {
    case 0x00:
      if (v == 0) sink_.StatusChange(kStatusInstrumentOverrange);
      else if (v == 1) sink_.StatusChange(kStatusDataOverrun);
      break;
    case 0x10:
      if (sv <= 4) voltageExponent_ = sv;
      else Trace(2, "CChannel7350::ProcessHeaderCommandCode() Bad Voltage Exponent\n");
      sequenceIndex_ = 1;
      break;
    case 0x11:
      if (sv <= 4) currentExponent_ = sv;
      else Trace(2, "CChannel7350::ProcessHeaderCommandCode() Bad Current Exponent\n");
      sequenceIndex_ = 1;
      break;
    case 0x15:
      rateCode_ = v;
      break;
    case 0x16:
    case 0x17:
    case 0x26:
      break;
    case 0x1A:
      voltageRange_ = v;
      sink_.VoltageRangeChange(v);
      break;
    case 0x1B:
      currentRange_ = v;
      sink_.CurrentRangeChange(v);
      break;
    case 0x1C:
      ProcessSafetyLimit(v);
      break;
    case 0x20:
      ProcessHeaderExpControl(v);
      break;
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
      ProcessStepCounter(code, v);
      break;
    case 0x30:
      ProcessDelimiter();
      break;
    default:
      Trace(2, "CChannel7350::ProcessHeaderCommandCode() - unknown command(%2.2x %2.2x)\n", code, v);
      break;
  }
  return kOk;
}

void CReadingDecoder::ProcessAuxExponent(int32_t link, int8_t exponent) {
  if (exponent > 4) {
    Trace(2, "CChannel7350::ProcessHeaderCommandCode() Bad Aux Exponent\n");
    return;
  }
  for (size_t i = 0; i < links_.size(); ++i) {
    if (links_[i] == link) {
      linkExponent_[i] = exponent;
      return;
    }
  }
}

void CReadingDecoder::ProcessSafetyLimit(uint8_t v) {
  if (static_cast<int8_t>(v) == 0) {
    overRangePending_ = true;
    return;
  }
  Trace(2, "CChannel7350::ProcessHeaderCommandCode() - Safety Limit Exceeded on Channel %u. Reason:%i\n",
        channelNumber_ + 1, v);
  sink_.SafetyLimitExceeded(v);
}

void CReadingDecoder::ProcessStepCounter(uint8_t code, uint8_t v) {
  switch (code) {
    case 0x21:
      heldStepRepeat_ = v;
      break;
    case 0x22:
      stepRepeat_ = heldStepRepeat_ << 8 | v;
      heldStepRepeat_ = 0;
      break;
    case 0x23: {
      stepNumber_ = v;
      SChannel7350Step step = MakeStepRecord(v);
      sink_.StepChange(step);
      sink_.StepNumberChange(step);
      Trace(2, "CChannel7350::ProcessHeaderCommandCode() - Step Change. Channel %u: %i, %i, %i\n",
            channelNumber_ + 1, scheduleRepeat_, stepNumber_, stepRepeat_);
      readingsInStep_ = 0;
      impedanceCheckActive_ = false;
      break;
    }
    case 0x24:
      heldScheduleRepeat_ = v;
      break;
    case 0x25:
      scheduleRepeat_ = heldScheduleRepeat_ << 8 | v;
      heldScheduleRepeat_ = 0;
      break;
    default:
      break;
  }
}

void CReadingDecoder::ProcessDelimiter() {
  if (sequenceIndex_ != 0 && sequenceIndex_ != wordsPerReading_) {
    Trace(2, "CChannel7350::ProcessHeaderCommandCode() Delimiter in wrong position\n");
    sink_.StatusChange(kStatusErrorDelimiter);
    dataError_ = true;
  }
  readingComplete_ = true;
}

void CReadingDecoder::ProcessHeaderExpControl(uint8_t v) {
  controlValue_ = v;
  switch (v) {
    case 1:
      Trace(2, "CChannel7350::ProcessHeaderExpControl() - EMERGENCY STOP detected...\n");
      sink_.Disable();
      sink_.StatusChange(kStatusEmergencyStopIndicator);
      break;
    case 2:
      Trace(2, "CChannel7350::ProcessHeaderCommandCode() - Channel %u Paused\n", channelNumber_ + 1);
      stampWordsPending_ = 2;
      break;
    case 3:
      Trace(2, "CChannel7350::ProcessHeaderCommandCode() - Channel %u Resumed\n", channelNumber_ + 1);
      stampWordsPending_ = 2;
      break;
    case 4:
      Trace(2, "CChannel7350::ProcessHeaderCommandCode() - Channel %u Completed\n", channelNumber_ + 1);
      sink_.Disable();
      sink_.StepChange(MakeStepRecord(-1));
      sink_.StatusChange(kStatusChannelComplete);
      break;
    case 5:
      break;
    case 6:
      sink_.Disable();
      break;
    case 7:
      stampWordsPending_ = 2;
      sequenceIndex_ = 1;
      break;
    case 8:
    case 9:
      stampWordsPending_ = 2;
      break;
    default:
      Trace(3, "CChannel7350::ProcessHeaderExpControl() - unknown control command\n");
      break;
  }
}

int32_t CReadingDecoder::EndLearnedFromUnit(uint8_t* out, size_t capacity, size_t& written) {
  sequenceIndex_ = 0;
  readingComplete_ = false;
  headerPending_ = false;
  headerRetry_ = false;
  stampWordsPending_ = 0;
  heldByte_.reset();
  static constexpr char kEndMarker[] = {'0', '0', ':', '\x80', '\x00', '\x20', '\x04'};
  size_t position = 3;
  return ProcessData(std::string_view(kEndMarker, sizeof kEndMarker), position, out, capacity, written);
}

SChannel7350Step CReadingDecoder::MakeStepRecord(int32_t stepNumber) {
  SChannel7350Step s;
  s.scheduleRepeat = scheduleRepeat_;
  s.stepNumber = stepNumber;
  s.stepRepeat = stepRepeat_;
  s.rate = RateOfCode(rateCode_);
  s.readingCount = readingsInStep_;
  // Where the header just appended will land in the output buffer.
  s.dataOffset = static_cast<int32_t>(written_ + interCount_ - 4);
  s.startTime = sink_.CTimeNow();
  s.startClock = sink_.ProcessClock();
  return s;
}

void CReadingDecoder::ProcessTimeStamp(uint16_t word) {
  Append(static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF));
  if (stampWordsPending_ == 2) {
    firstStampWord_ = word;
  } else {
    uint32_t bits = static_cast<uint32_t>(firstStampWord_) << 16 | word;
    float stamp;
    std::memcpy(&stamp, &bits, sizeof stamp);
    switch (controlValue_) {
      case 2:
        sink_.ChannelPause(bits);
        break;
      case 3:
        sink_.ChannelResume(bits);
        break;
      case 7:
      case 8:
        fill_[kReadingTime] = stamp;
        break;
      case 9:
        break;
      default:
        Trace(3, "CChannel7350::ProcessTimeStamp() - Unknown timestamp\n");
        break;
    }
  }
  --stampWordsPending_;
}

int32_t CReadingDecoder::ProcessDataWord(uint16_t word) {
  return StoreDataWord(
      word, [this] { return sink_.VoltageScalingFactor(); }, [this] { return sink_.CurrentScalingFactor(); });
}

template <class VoltageFactor, class CurrentFactor>
int32_t CReadingDecoder::StoreDataWord(uint16_t word, VoltageFactor voltageFactor, CurrentFactor currentFactor) {
  if (sequenceIndex_ == 0) {
    sequenceIndex_ = 1;
    int32_t r = FlushIntermediateOutputBuffer();
    if (r != kOk) return r;
  }
  Append(static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8));

  const uint32_t n = sequenceIndex_;
  const auto w = static_cast<int16_t>(word);
  if (n == 1) {
    fill_[kReadingVoltage] = ScaleWord(w, voltageExponent_) * voltageFactor();
  } else if (n == 2) {
    double i = ScaleWord(w, currentExponent_);
    latestCurrent_ = i;
    fill_[kReadingCurrent] = i * currentFactor();
  } else if (n == wordsPerReading_ && auxTemperature_ != 0) {
    fill_[kReadingAuxT] = w * 0.0625;
  } else if (n >= 3 && n <= 6) {
    fill_[n - 1] = ScaleWord(w, linkExponent_[n - 3]) * voltageFactor();
  }
  if (n == wordsPerReading_) readingComplete_ = true;
  sequenceIndex_ = n + 1;
  return kOk;
}

bool CReadingDecoder::AtDataRun(const uint8_t* data, size_t position, size_t length) const {
  return !heldByte_ && !headerPending_ && stampWordsPending_ == 0 && !readingComplete_ && position + 1 < length &&
         !(data[position] == 0x80 && data[position + 1] == 0x00);
}

int32_t CReadingDecoder::DecodeDataRun(const uint8_t* data, size_t& position, size_t length) {
  // Within a run nothing but a header changes the channel's run state or
  // its scaling factors: the caller has checked the run state, and the
  // factors are asked for once.
  const double voltageFactor = sink_.VoltageScalingFactor();
  const double currentFactor = sink_.CurrentScalingFactor();
  auto voltage = [voltageFactor] { return voltageFactor; };
  auto current = [currentFactor] { return currentFactor; };
  int32_t result = kOk;
  // A full intermediate buffer ends the run: the word-by-word loop reports it.
  while (position + 1 < length && interCount_ < kIntermediateLimit) {
    if (latestOnly_ && sequenceIndex_ == 0 && interCount_ == 0 && !dataError_) {
      CopyWholeReadings(data, position, length);
      if (position + 1 >= length) break;
    }
    const auto word = static_cast<uint16_t>(data[position] << 8 | data[position + 1]);
    if (word == 0x8000) break;
    position += 2;
    result = StoreDataWord(word, voltage, current);
    if (result == kFalse) {
      position -= 2;  // read again once the output has been written
      sequenceIndex_ = 0;
      break;
    }
    if (readingComplete_) {
      if (sequenceIndex_ != 0) CheckOverRange();
      result = ResetSequenceNumber();
    }
    if (result != kOk) break;
  }
  return result;
}

int32_t CReadingDecoder::FlushIntermediateOutputBuffer() {
  // A unit is mostly one reading of a few words, flushed twice a reading:
  // with no data error to trace and room in the output, it is copied as
  // one fixed-size block (the bytes past the unit are overwritten by what
  // follows and never handed out).
  if (!dataError_ && interCount_ <= kSmallUnit && written_ + kSmallUnit <= capacity_) {
    std::memcpy(out_ + written_, inter_.data(), kSmallUnit);
    written_ += interCount_;
    interCount_ = 0;
    return kOk;
  }
  return FlushWithChecks();
}

int32_t CReadingDecoder::FlushWithChecks() {
  if (dataError_) {
    if (trace_) {
      Trace(1, "CChannel7350::FlushIntermediateOutputBuffer() Data Error detected:\n");
      Trace(1, "Int buf index (%zx)\n", interCount_);
      std::string line;
      char b[8];
      if (interCount_ < 16) {
        size_t fromOut = std::min(16 - interCount_, written_);
        for (size_t i = written_ - fromOut; i < written_; ++i) {
          std::snprintf(b, sizeof b, " %02x", out_[i]);
          line += b;
        }
        line += " |";
        for (size_t i = 0; i < interCount_; ++i) {
          std::snprintf(b, sizeof b, " %02x", inter_[i]);
          line += b;
        }
      } else {
        for (size_t i = interCount_ - 16; i < interCount_; ++i) {
          std::snprintf(b, sizeof b, " %02x", inter_[i]);
          line += b;
        }
      }
      line += "\n";
      trace_(1, line);
    }
    dataError_ = false;
  }
  if (written_ + interCount_ > capacity_) return kFalse;
  if (interCount_) std::memcpy(out_ + written_, inter_.data(), interCount_);
  written_ += interCount_;
  interCount_ = 0;
  return kOk;
}

int32_t CReadingDecoder::ResetSequenceNumber() {
  if (sequenceIndex_ == 0) {
    readingComplete_ = false;
    return kOk;
  }
  int32_t r = FlushIntermediateOutputBuffer();
  if (r != kOk) return r;
  // The reading is in the output now, whether or not its values are taken.
  ++readingsWritten_;
  sequenceIndex_ = 0;
  if (latestOnly_) {
    KeepLatest();
  } else if (!sink_.PublishReading(fill_)) {
    Trace(2, "CChannel7350::ResetSequenceNumber() - Failed to Lock\n");
    return kFail;
  }
  ++readingsInStep_;
  fill_.fill(kNoValue);
  readingComplete_ = false;
  return kOk;
}

void CReadingDecoder::CopyWholeReadings(const uint8_t* data, size_t& position, size_t length) {
  // Whole readings up to the next header marker, as many as the output
  // holds, less the last one: its values are the ones published, and it
  // is left room so that it completes in this call as the others did.
  const size_t readingBytes = 2 * static_cast<size_t>(wordsPerReading_);
  const size_t room = (capacity_ - written_) / readingBytes;
  size_t words = 0;
  const size_t wordLimit = std::min((length - position) / 2, room * wordsPerReading_);
  while (words < wordLimit && !(data[position + 2 * words] == 0x80 && data[position + 2 * words + 1] == 0x00))
    ++words;
  const size_t whole = words / wordsPerReading_;
  if (whole < 2) return;
  const size_t copied = whole - 1;
  const uint8_t* from = data + position;
  uint8_t* to = out_ + written_;
  const size_t bytes = copied * readingBytes;
  for (size_t i = 0; i < bytes; i += 2) {
    to[i] = from[i + 1];
    to[i + 1] = from[i];
  }
  // The values the copied readings would have left: the newest reading's
  // current, the over-range state after them (settled by the second
  // reading) and, published, only AUXT and TIME carried from the first.
  const size_t last = position + bytes - 2 * (wordsPerReading_ - 1);
  int16_t lastCurrent = static_cast<int16_t>(data[last] << 8 | data[last + 1]);
  latestCurrent_ = ScaleWord(lastCurrent, currentExponent_);
  for (size_t i = 0; i < std::min<size_t>(copied, 2); ++i) CheckOverRange();
  const double auxT = fill_[kReadingAuxT];
  const double time = fill_[kReadingTime];
  fill_.fill(kNoValue);
  if (auxTemperature_ == 0) fill_[kReadingAuxT] = auxT;
  fill_[kReadingTime] = time;
  position += bytes;
  written_ += bytes;
  readingsWritten_ += static_cast<uint32_t>(copied);
  readingsInStep_ += static_cast<int32_t>(copied);
}

void CReadingDecoder::CheckOverRange() {
  if (overRangePending_) {
    if (!impedanceCheckActive_ && !overRangeReported_) {
      Trace(2, "CChannel7350::ProcessHeaderCommandCode() - Over Range on Channel %u\n",
            channelNumber_ + 1);
      sink_.SafetyLimitExceeded(0);
      overRangeReported_ = true;
    }
    overRangePending_ = false;
  } else if (overRangeReported_) {
    overRangeReported_ = false;
  }
}

}  // namespace gctl
