/*
 * Turns an experiment's calls into command text for one unit channel and the unit's replies into
 * events, file bytes and live readings. A run goes Initialise, AddDataFile, Start, then GetData
 * and ProcessData in turn until Stop; Initialise forgets the file, so binding must follow it.
 * While ProcessData runs, the decoder calls back into the IReadingSink overrides here, which fire
 * events through the holding experiment, pass step records to the file and keep the newest reading
 * set. ProcessData then publishes that set and writes the decoded bytes. Atomics carry the values
 * that other threads touch without the channel lock.
 */
#include "control/channels/CChannel7350.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "control/datafiles/CDataFileDat.h"
#include "control/experiments/CExperiment.h"
#include "control/instruments/CInstrument7350.h"

namespace gctl {
namespace {

// The format may use at most three fields, all of them int; printf ignores surplus arguments, so
// the defaults do no harm. Text beyond 95 characters is cut, not overrun, so a longer command
// sequence needs a larger buffer.
std::string Format(const char* fmt, int a, int b = 0, int c = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// Stray constant of each channel's connection to the FRA option.
constexpr float kStray[8] = {1.34e-10f, 1.34e-10f, 1.66e-10f, 1.66e-10f, 1.66e-10f, 1.66e-10f, 1.34e-10f, 1.34e-10f};

}  // namespace

// The decoder receives this object as its sink while the members declared after decoder_ are still
// unconstructed, so its constructor must not call back. The lambda holds a bare `this`, which is
// sound because the decoder is a member and the channel cannot be copied.
CChannel7350::CChannel7350() : CChannel(datapath::kReadingsPerSet7350), decoder_(*this) {
  trace_.Output("CChannel7350::CChannel7350()\n", 3);
  decoder_.SetTrace([this](int level, const std::string& text) { trace_.Output(text, level); });
  // Only the newest set reaches the latest readings after each reply.
  decoder_.SetPublishLatestOnly(true);
  Initialise();
  disabled_ = true;
  trace_.Output("CChannel7350::CChannel7350() exit\n", 3);
}

CChannel7350::~CChannel7350() { trace_.Output("CChannel7350::~CChannel7350()\n", 3); }

// The type check is what makes the static_cast valid. The result is null before SetInstrument and
// for any other kind of instrument, so callers test it.
CInstrument7350* CChannel7350::Unit() const {
  return instrument_ && instrument_->Type() == INSTRUMENT_TYPE_7350 ? static_cast<CInstrument7350*>(instrument_)
                                                                    : nullptr;
}

// Without a unit, or with a unit that has no clock, the sink's default time is used, so the
// decoder gets a time stamp in either case.
int32_t CChannel7350::CTimeNow() {
  const CInstrument7350* unit = Unit();
  if (!unit || !unit->Context().clock) return IReadingSink::CTimeNow();
  return static_cast<int32_t>(std::chrono::system_clock::to_time_t(unit->Context().clock->WallNow()));
}

// An excessive size is lowered rather than refused: 30000 becomes 25000 and the call still
// succeeds. The size also moves the thresholds in RequestBias and NextRequestDue.
HRESULT CChannel7350::SetReadSize(uint32_t size) {
  readSize_ = size < kMaxReadSize ? size : kMaxReadSize;
  return S_OK;
}

// Puts the cell data, links and booster back to neutral values so that nothing carries over from
// the previous holder. fraRear_ and readSize_ are left as they were. In the constructor this runs
// with number_ still 255, which is why Start gives the decoder the number again.
HRESULT CChannel7350::Initialise() {
  trace_.Output("CChannel7350::Initialise()\n", 3);
  decoder_.SetChannelNumber(static_cast<uint32_t>(number_));
  decoder_.Initialise();
  readings_.Clear();
  auxVLinks_.fill(kNoLink);
  auxT_ = 0;
  booster_ = ATTRIBUTE_POWER_BOOSTER_TYPE_NONE;
  weight_ = volume_ = capacity_ = electrodeArea_ = 1.0f;
  dataFile_ = nullptr;
  trace_.Output("CChannel7350::Initialise() exit\n", 3);
  return S_OK;
}

HRESULT CChannel7350::Release() {
  CLockScope l(lock_);
  HRESULT hr = CChannel::Release();
  // If the base refuses the release, the file stays bound.
  if (SUCCEEDED(hr)) dataFile_ = nullptr;
  return hr;
}

HRESULT CChannel7350::SetAttribute(int32_t attributeID, const Variant& value) {
  trace_.Output("CChannel7350::SetAttribute()\n", 3);
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CChannel7350::SetAttribute() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  // The cast turns a negative id into a huge one, so this single test refuses both ends. The chain
  // below relies on the order of the constants: auxiliary inputs, cell data, booster, FRA wiring
  // last.
  if (static_cast<uint32_t>(attributeID) > CHANNEL_ATTRIBUTES_7350_FRA_REAR) {
    trace_.Output("CChannel7350::SetAttribute() invalid argument\n", 3);
    return E_INVALIDARG;
  }
  double stored = 0;  // the value as the data file keeps it
  // The id itself indexes auxVLinks_, so the four AUXV constants must be 0 to 3, with AUXT
  // directly after them.
  if (attributeID <= CHANNEL_ATTRIBUTES_7350_AUXT) {
    auto v = value.ToI2();
    if (!v) {
      trace_.Output("CChannel7350::SetAttribute() exception caught\n", 1);
      return E_FAIL;
    }
    if (attributeID == CHANNEL_ATTRIBUTES_7350_AUXT) {
      auxT_ = *v;
    } else if (*v == -1) {
      auxVLinks_[attributeID] = kNoLink;
    } else if (*v >= 0 && *v <= 15) {
      auxVLinks_[attributeID] = static_cast<uint8_t>(*v);
    } else {
      trace_.Output("CChannel7350::SetAttribute() invalid AuxV argument\n", 3);
      return E_INVALIDARG;
    }
    // An unlinked input is stored as -1 here, not as kNoLink, so the file sees the same number the
    // caller gave.
    stored = *v;
  } else if (attributeID <= CHANNEL_ATTRIBUTES_7350_ELECTRODEAREA) {
    auto v = value.ToR8();
    // A finite double beyond the float range, such as 1e39, is refused because converting it to
    // float is undefined. Infinity and NaN do convert and are let through.
    if (!v || (std::isfinite(*v) && std::fabs(*v) > 3.4028234663852886e38)) {
      trace_.Output("CChannel7350::SetAttribute() exception caught\n", 1);
      return E_FAIL;
    }
    float f = static_cast<float>(*v);
    (attributeID == CHANNEL_ATTRIBUTES_7350_WEIGHT   ? weight_
     : attributeID == CHANNEL_ATTRIBUTES_7350_VOLUME ? volume_
     : attributeID == CHANNEL_ATTRIBUTES_7350_CAPACITY ? capacity_
                                                       : electrodeArea_) = f;
    // The file receives the value after rounding to float, the same one GetAttribute returns: 0.1
    // is kept as about 0.100000001.
    stored = f;
  } else if (attributeID == CHANNEL_ATTRIBUTES_7350_POWER_BOOSTER) {
    auto v = value.ToI4();
    if (!v) {
      trace_.Output("CChannel7350::SetAttribute() exception caught\n", 1);
      return E_FAIL;
    }
    if (*v < 1 || *v > 7) {
      trace_.Output("CChannel7350::SetAttribute() invalid Power-booster argument\n", 3);
      return E_INVALIDARG;
    }
    booster_ = *v;
    stored = *v;
  } else {
    auto v = value.ToBool();
    if (!v) {
      trace_.Output("CChannel7350::SetAttribute() exception caught\n", 1);
      return E_FAIL;
    }
    fraRear_ = *v;
    stored = *v ? -1 : 0;
  }
  // The FRA wiring stays in the channel and is not recorded. The other attributes are copied to
  // the file only while one is bound.
  if (dataFile_ && attributeID != CHANNEL_ATTRIBUTES_7350_FRA_REAR)
    dataFile_->SetAttribute(InstrumentID(), static_cast<uint32_t>(number_), attributeID, stored);
  trace_.Output("CChannel7350::SetAttribute() exit\n", 3);
  return S_OK;
}

HRESULT CChannel7350::GetAttribute(int32_t attributeID, Variant* value) {
  trace_.Output("CChannel7350::GetAttribute()\n", 3);
  if (!value) {
    trace_.Output("CChannel7350::GetAttribute() exception caught\n", 1);
    return E_FAIL;
  }
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CChannel7350::GetAttribute() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  switch (attributeID) {
    case CHANNEL_ATTRIBUTES_7350_AUXV1_CHANNEL:
    case CHANNEL_ATTRIBUTES_7350_AUXV2_CHANNEL:
    case CHANNEL_ATTRIBUTES_7350_AUXV3_CHANNEL:
    case CHANNEL_ATTRIBUTES_7350_AUXV4_CHANNEL: {
      // Undoes the mapping of SetAttribute: the internal kNoLink goes back out as -1, and links 0
      // to 15 go out unchanged.
      uint8_t link = auxVLinks_[attributeID];
      *value = Variant::I2(link == kNoLink ? int16_t{-1} : int16_t{link});
      return S_OK;
    }
    case CHANNEL_ATTRIBUTES_7350_AUXT: *value = Variant::I2(auxT_); return S_OK;
    case CHANNEL_ATTRIBUTES_7350_WEIGHT: *value = Variant::R4(weight_); return S_OK;
    case CHANNEL_ATTRIBUTES_7350_VOLUME: *value = Variant::R4(volume_); return S_OK;
    case CHANNEL_ATTRIBUTES_7350_CAPACITY: *value = Variant::R4(capacity_); return S_OK;
    case CHANNEL_ATTRIBUTES_7350_ELECTRODEAREA: *value = Variant::R4(electrodeArea_); return S_OK;
    case CHANNEL_ATTRIBUTES_7350_POWER_BOOSTER: *value = Variant::I4(booster_.load()); return S_OK;
    case CHANNEL_ATTRIBUTES_7350_FRA_REAR: *value = Variant::Bool(fraRear_); return S_OK;
    default:
      trace_.Output("CChannel7350::GetAttribute() invalid argument\n", 3);
      return E_INVALIDARG;
  }
}

// The first .dat file wins. A second file, one of another type or a null pointer changes nothing,
// and the result is S_OK in each case, so the return value does not tell whether the file was
// bound.
HRESULT CChannel7350::AddDataFile(CDataFile* file) {
  trace_.Output("CChannel7350::AddDataFile()\n", 3);
  if (dataFile_) {
    trace_.Output("CChannel7350::AddDataFile() Data file in use\n", 3);
  } else if (file && file->FileType() != CDataFile::kFileTypeDat) {
    trace_.Output("CChannel7350::AddDataFile() Unsupported Data file type\n", 3);
  } else if (file) {
    dataFile_ = file;
    file->SetAttribute(InstrumentID(), static_cast<uint32_t>(number_), CDataFileDat::kAttributeUnitPresent, 0);
  }
  return S_OK;
}

HRESULT CChannel7350::Start() {
  trace_.Output("CChannel7350::Start()\n", 3);
  {
    CLockScope l(lock_);
    decoder_.SetChannelNumber(static_cast<uint32_t>(number_));
    decoder_.Start(auxVLinks_, auxT_);
  }
  // Losses noted in an earlier run must not let a "12:" reply end this one. disabled_ is cleared
  // last, once the decoder and the request timing are ready, because SendCommand sends nothing
  // until then.
  endMayBeLost_ = false;
  lossUnwarned_ = false;
  lastRequestDueMs_ = kNoRequest;
  requestsInRun_ = 0;
  disabled_ = false;
  return S_OK;
}

HRESULT CChannel7350::Stop() {
  trace_.Output("CChannel7350::Stop()\n", 3);
  // Set before the flush, so no further command goes out while the last bytes are being written.
  disabled_ = true;
  uint8_t pending[CReadingDecoder::kIntermediateSize];
  size_t written = 0;
  if (decoder_.FlushPending(pending, sizeof pending, written) == S_OK && written)
    WriteOutput(pending, written, decoder_.ReadingsWritten());
  // A channel stopped before its completion record (an abort, the program
  // ending) leaves a summary true to what it recorded: its running step
  // with the readings counted so far.
  if (dataFile_ && dataFile_->FileType() == CDataFile::kFileTypeDat)
    static_cast<CDataFileDat*>(dataFile_)->EndOfRecording(InstrumentID(), static_cast<uint32_t>(number_),
                                                          decoder_.ReadingsInStep());
  return S_OK;
}

// Lengths are bytes while the read size counts words, hence the factors near 2. With 25000 words,
// a reply over 50000 bytes gives -1000 and one over 45000 gives -500; shorter ones give 900 or 20
// by the decoder's rate code. Control commands use -1500, below all of these.
int64_t CChannel7350::RequestBias(size_t previousLength) const {
  if (previousLength > 2.0 * readSize_) return -1000;
  if (previousLength > 1.8 * readSize_) return -500;
  if (decoder_.RateCode() <= 2) return 900;
  return 20;
}

int64_t CChannel7350::NextRequestDue(size_t previousLength, int64_t nowMs) {
  // Without an instrument, or with a period of 0, the wait is 0 and the request is due at once.
  const int64_t period = instrument_ ? instrument_->Timings().readingsRequestPeriodMs : 0;
  int64_t due = nowMs;
  // The run's opening requests wait a fraction of the period: the first
  // reply brings the channel's opening headers, the next its first
  // readings, which reach the file and the live view soon after the start.
  const bool opening = ++requestsInRun_ <= kOpeningRequests;
  const int64_t wait = opening ? period / 4 : period;
  // Counting from the previous due time, not from the reply, keeps link delays from adding up.
  // With a period of 1000, a first request at 5000 is due at once. A short reply at 5040 makes the
  // second due at 5250 (a quarter period), and one at 5300 makes the third due at 6250. If that
  // time has already passed, `nowMs` wins, so missed periods are not made up in a burst.
  if (previousLength > 0 && previousLength <= 1.8 * readSize_ && wait > 0 && lastRequestDueMs_ != kNoRequest)
    due = std::max(nowMs, lastRequestDueMs_ + wait);
  lastRequestDueMs_ = due;
  return due;
}

HRESULT CChannel7350::GetData(int32_t* commandID, size_t previousLength) {
  char text[32];
  // The unit counts channels from 1: number 0 with the full read size gives "GR01,25000;".
  std::snprintf(text, sizeof text, "GR%02i,%05u;", number_ + 1, readSize_);
  const int64_t due = instrument_ ? NextRequestDue(previousLength, instrument_->NowMs()) : 0;
  return SendCommand(text, commandID, RequestBias(previousLength), due);
}

HRESULT CChannel7350::ControlChannel(int32_t* commandID, int32_t controlCode) {
  static const char* const kTrace[4] = {
      "CChannel7350::ControlChannel() PAUSE\n", "CChannel7350::ControlChannel() RESUME\n",
      "CChannel7350::ControlChannel() SKIP STEP\n", "CChannel7350::ControlChannel() STOP\n"};
  // The control code indexes both tables, so their entries must stay in the same order. Code 2 on
  // channel number 4 sends "CH5;ST;".
  static const char* const kCommand[4] = {"CH%i;CP;", "CH%i;CR;", "CH%i;ST;", "CH%i;CS;"};
  if (controlCode < 0 || controlCode > 3) {
    trace_.Output("CChannel7350::ControlChannel() Invalid Control Code\n", 2);
    return E_INVALIDARG;
  }
  trace_.Output(kTrace[controlCode], 2);
  return SendCommand(Format(kCommand[controlCode], number_ + 1), commandID, -1500);
}

// Without the lock, the decoder's over-range mark stays set until a later call; S_OK is returned
// all the same, so the caller does not see this as a channel failure.
HRESULT CChannel7350::CheckChannel() {
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CChannel7350::CheckChannel() - Failed to Lock\n", 2);
    return S_OK;
  }
  decoder_.ClearOverRangeReported();
  return S_OK;
}

// Output is written whatever the result, because a filled buffer returns S_FALSE with valid bytes
// in it, and the next call for the same reply reuses that buffer. The "12:" test also holds for
// replies shorter than three characters, which simply do not match.
HRESULT CChannel7350::ProcessData(std::string_view reply, size_t& position, uint8_t* out, size_t capacity) {
  // A channel that has ended already is told of it by every reply after.
  if (endMayBeLost_.load() && !disabled_.load() && reply.substr(0, 3) == "12:")
    return EndLearnedFromUnit(reply, position, out, capacity);
  size_t written = 0;
  HRESULT hr = decoder_.ProcessData(reply, position, out, capacity, written);
  PublishNewest();
  if (written) WriteOutput(out, written, decoder_.ReadingsWritten());
  return hr;
}

// A warned loss does not clear lossUnwarned_: if one loss went unreported and a later one was
// reported, the host is still owed the gap message for the first.
void CChannel7350::NoteReplyLost(bool warned) {
  endMayBeLost_ = true;
  if (!warned) lossUnwarned_ = true;
}

HRESULT CChannel7350::EndLearnedFromUnit(std::string_view reply, size_t& position, uint8_t* out, size_t capacity) {
  trace_.Printf(1, "CChannel7350::ProcessData() - Channel %i: the unit reports the channel disabled: its end of "
                "schedule was in a reply lost on the link\n", number_ + 1);
  endMayBeLost_ = false;
  // Marks the whole reply as consumed, since its text holds no readings to decode.
  position = reply.size();
  // The end marker and the readings before it in that reply are missing.
  if (lossUnwarned_.exchange(false)) StatusChange(STATUS_READINGS_GAP);
  size_t written = 0;
  const HRESULT hr = decoder_.EndLearnedFromUnit(out, capacity, written);
  PublishNewest();
  if (written) WriteOutput(out, written, decoder_.ReadingsWritten());
  return hr;
}

// A failed write is traced but not returned, so decoding and polling go on. With no file bound the
// bytes are dropped.
void CChannel7350::WriteOutput(const uint8_t* bytes, size_t length, uint32_t readings) {
  if (!dataFile_) return;
  if (FAILED(dataFile_->WriteData(InstrumentID(), static_cast<uint32_t>(number_), bytes, length, readings)))
    trace_.Printf(1, "CChannel7350::WriteOutput() - %zu bytes could not be written to the data file\n", length);
}

HRESULT CChannel7350::SetCurrentRange(int32_t* commandID, uint32_t range) {
  if (range > 6) {
    trace_.Output("CChannel7350::SetCurrentRange() Bad Range\n", 2);
    return E_INVALIDARG;
  }
  // Range 3 on channel number 2 sends "CH3;RI3;".
  return SendCommand(Format("CH%i;RI%i;", number_ + 1, static_cast<int>(range)), commandID, -1500);
}

// The wiring picks the sequence. For channel number 0 with both flags set, front wiring sends
// "CH0;FF1;CH1;FE1;FG1;". Rear wiring needs separate sequences to connect and to disconnect, and
// the one to disconnect ignores `x100`. As channels are sent from 1 up, CH0 names none of them.
HRESULT CChannel7350::SetFRAGeneratorX100(int32_t* commandID, bool connect, bool x100) {
  std::string text;
  if (!fraRear_) text = Format("CH0;FF1;CH%i;FE%i;FG%i;", number_ + 1, connect, x100);
  else if (connect) text = Format("CH0;FF0;CH%i;FV0;FI0;FB1;FG%i;FX0;FY0;FP0;FM;", number_ + 1, x100);
  else text = Format("CH%i;FP1;CH0;FM;", number_ + 1);
  return SendCommand(text, commandID, -1500);
}

HRESULT CChannel7350::GetVoltageScalingFactor(double* factor) {
  if (!factor) return E_INVALIDARG;
  *factor = VoltageScalingFactor();
  return S_OK;
}

HRESULT CChannel7350::GetCurrentScalingFactor(double* factor) {
  if (!factor) return E_INVALIDARG;
  *factor = CurrentScalingFactor();
  return S_OK;
}

// The booster type is read without the channel lock: it is one atomic
// value, and the decoder asks for these factors once per decoded word.
double CChannel7350::VoltageScalingFactor() {
  int32_t b = booster_.load(std::memory_order_relaxed);
  return b == ATTRIBUTE_POWER_BOOSTER_TYPE_2860 || b == ATTRIBUTE_POWER_BOOSTER_TYPE_2880 ? 10.0 : 1.0;
}

double CChannel7350::CurrentScalingFactor() {
  switch (booster_.load(std::memory_order_relaxed)) {
    case ATTRIBUTE_POWER_BOOSTER_TYPE_2860: {
      // This booster's factor depends on the current range: range 4 takes the fourth entry,
      // 9753.083. Range 0, or one above 6, has no entry and scales by 1. The decoder must
      // therefore know its range before scaling a current.
      static constexpr double kByRange[6] = {9722.3, 9722.5, 9725.3, 9753.083, 10030.86, 12808.6};
      uint32_t r = decoder_.CurrentRange();
      return r >= 1 && r <= 6 ? kByRange[r - 1] : 1.0;
    }
    case ATTRIBUTE_POWER_BOOSTER_TYPE_2880: return 1000.0;
    case ATTRIBUTE_POWER_BOOSTER_TYPE_X_IMP: return 10000.0;
    default: return 1.0;
  }
}

HRESULT CChannel7350::GetCurrentToVoltageFactor(double* factor) {
  if (!factor) return E_INVALIDARG;
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CChannel7350::GetCurrentToVoltageFactor() - Failed to Lock\n", 2);
    return E_FAIL;  // the factor was not worked out: never report success
  }
  float cal = 1.0f;
  CInstrument7350* unit = Unit();
  // The calibration items for this factor count down from 64, so range 3 reads item 61.
  HRESULT hr = unit ? unit->GetCalValue(CAL_TABLE_MAIN, number_, 64 - static_cast<int32_t>(decoder_.CurrentRange()), &cal)
                    : E_FAIL;
  // A failed lookup still writes the uncorrected factor, about 0.102, but returns the failure. If
  // the lock was not obtained, `factor` is left untouched.
  if (FAILED(hr)) cal = 1.0f;
  *factor = static_cast<double>(0.102f) / static_cast<double>(cal);
  return hr;
}

HRESULT CChannel7350::GetLatestCurrent(double* current) {
  if (!current) return E_INVALIDARG;
  CLockScope l(lock_);
  if (!l.Held()) return E_FAIL;
  *current = decoder_.LatestCurrent();
  return S_OK;
}

// Corrects one point in place and must be applied only once to it, since `channel` changes meaning
// on the way. On failure the ranges, `channel` and `unit` may already be overwritten, but the
// voltage and current are still as measured.
HRESULT CChannel7350::CalibrateImpedanceMeasurement(SImpedanceCalibrationPoint& p) {
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CChannel7350::CalibrateImpedanceMeasurement() - Failed to Lock\n", 2);
    return E_FAIL;  // nothing was calibrated: never report success
  }
  CInstrument7350* unit = Unit();
  if (!unit) {
    trace_.Output("CChannel7350::CalibrateImpedanceMeasurement() - Null Instrument pointer\n", 2);
    return E_FAIL;
  }
  // Guards the index into kStray, which has eight entries; a channel not yet numbered holds 255.
  if (number_ < 0 || number_ > 7) return E_FAIL;
  p.voltageRange7350 = static_cast<int32_t>(decoder_.VoltageRange());
  p.currentRange7350 = static_cast<int32_t>(decoder_.CurrentRange());
  const double k = kStray[number_];
  const int32_t range = static_cast<int32_t>(decoder_.CurrentRange());
  double ci1 = 1, ci2 = 0, cv1 = 1, cv2 = 0;
  // Each wiring has its own current items: range 3 reads item 4 when wired at the rear and item 10
  // otherwise. Each item yields a gain and a coefficient that is multiplied by the frequency.
  HRESULT hr = unit->GetCalValue(CAL_TABLE_MAIN, number_, fraRear_ ? range + 1 : range + 7, &ci1, &ci2);
  if (FAILED(hr)) return hr;
  const int32_t vItem = fraRear_ ? 0 : 1;
  if (p.channel == 1) {
    p.channel = number_;
    hr = unit->GetCalValue(CAL_TABLE_MAIN, number_, vItem, &cv1, &cv2);
  } else if (p.channel >= 2 && p.channel <= 5) {
    // Inputs 2 to 5 map to links 0 to 3. Input 3 linked to auxiliary voltage 5 leaves as channel
    // 21 and takes its voltage calibration from the AUXV table under number 5.
    uint8_t a = auxVLinks_[p.channel - 2];
    if (a == kNoLink) return E_INVALIDARG;
    p.channel = a + 16;
    hr = unit->GetCalValue(CAL_TABLE_AUXV, a, vItem, &cv1, &cv2);
  } else {
    return E_INVALIDARG;  // no input of this channel carries that number
  }
  p.unit = static_cast<int32_t>(InstrumentID());
  // Checks the voltage lookup of either branch above, before the measured values are touched.
  if (FAILED(hr)) return hr;
  const double f = p.frequency;
  const std::complex<double> cI(ci1, ci2 * f), cV(cv1, cv2 * f);
  // The voltage must be corrected first, because the stray current subtracted next is computed
  // from the corrected voltage. On channel number 0 at 100000 Hz with 1 V, that current is
  // 1.34e-10 * 100000 = 1.34e-5, purely imaginary.
  p.voltage *= cV;
  p.current = p.current * cI - p.voltage * std::complex<double>(0, k * f);
  return S_OK;
}

// Events through the experiment ------------------------------------------

void CChannel7350::Fire(uint32_t message, int64_t lParam, std::shared_ptr<const void> data) {
  // The pointer is loaded once, so the test and the call see the same experiment. With none
  // holding the channel, the event is dropped.
  if (CExperiment* exp = experiment_.load()) exp->FireEvent(message, key_.load(), lParam, std::move(data));
}

void CChannel7350::StatusChange(uint32_t code) { Fire(MSG_STATUS_CHANGE, code); }

void CChannel7350::StepNumberChange(const SChannel7350Step& step) {
  // The record travels by shared ownership: a message that is never
  // delivered (no host any more) frees it with the message.
  Fire(MSG_STEP_CHANGE, 0, std::make_shared<SChannel7350Step>(step));
}

// The unsigned bits widen to 64 bits without a sign: 0x80000000 arrives as 2147483648, not as a
// negative number.
void CChannel7350::ChannelPause(uint32_t bits) { Fire(MSG_CHANNEL_PAUSE, bits); }
void CChannel7350::ChannelResume(uint32_t bits) { Fire(MSG_CHANNEL_RESUME, bits); }
void CChannel7350::VoltageRangeChange(uint32_t range) { Fire(MSG_VOLTAGE_RANGE, range); }
void CChannel7350::CurrentRangeChange(uint32_t range) { Fire(MSG_CURRENT_RANGE, range); }
void CChannel7350::SafetyLimitExceeded(uint32_t reason) { Fire(MSG_SAFETY_LIMIT, reason); }

// StepNumberChange tells the host; this one hands the step to the file. The type test guards the
// cast, since the base file class is all the channel stores.
void CChannel7350::StepChange(const SChannel7350Step& step) {
  if (dataFile_ && dataFile_->FileType() == CDataFile::kFileTypeDat)
    static_cast<CDataFileDat*>(dataFile_)->StepChange(InstrumentID(), static_cast<uint32_t>(number_), step);
}

namespace {
// Values a reading set may lack that the set before it, not yet collected,
// lends it (a reading without its own time stamp keeps the last one).
constexpr std::initializer_list<int> kCarried = {datapath::kReadingAuxT, datapath::kReadingTime};
}  // namespace

// Called for every reading decoded: the carried values are laid over by
// hand rather than by the general Merge, with the same result.
bool CChannel7350::PublishReading(const std::array<double, datapath::kReadingsPerSet7350>& set) {
  // Both values must be read before newest_ is overwritten below.
  const double auxT = newest_[datapath::kReadingAuxT];
  const double time = newest_[datapath::kReadingTime];
  newest_ = set;
  // Lends values only between sets not yet published. If the first set of a reply has time 10 and
  // the second has none, the second is kept with time 10.
  if (haveNewest_) {
    if (set[datapath::kReadingAuxT] == datapath::kNoValue) newest_[datapath::kReadingAuxT] = auxT;
    if (set[datapath::kReadingTime] == datapath::kNoValue) newest_[datapath::kReadingTime] = time;
  }
  haveNewest_ = true;
  return true;
}

void CChannel7350::PublishNewest() {
  // A reply without readings publishes nothing, so an older set is not offered again as new.
  if (!haveNewest_) return;
  // kCarried goes along because newest_ no longer lends across replies once the flag below is
  // cleared; the set still waiting in readings_ has to supply those values.
  readings_.Publish(newest_.data(), newest_.size(), kCarried);
  haveNewest_ = false;
}

}  // namespace gctl
