// The FRA channel's replies: command answers, failures and measurement
// results recorded into the point's records.
#include "control/channels/CChannel8140.h"

#include <chrono>
#include <cmath>

#include <pthread.h>

#include "control/channels/CChannel8140Helpers.h"
#include "control/datafiles/CDataFileFra.h"
#include "control/experiments/CExperiment.h"
#include "control/instruments/CInstrument7350.h"
#include "control/instruments/CInstrument8140.h"
#include "control/threads/COperationScope.h"

namespace gctl {
using namespace channel8140;

// Replies --------------------------------------------------------------------------

HRESULT CChannel8140::ProcessData(std::string_view packet, size_t& position, uint8_t* out, size_t capacity) {
  // Sorts one packet by its type: command answers go to ProcessResponse, measurements to
  // ProcessResult. In each branch position moves on, so the caller can go past packets that were
  // dropped or unknown.
  OpScope op(trace_, lock_, "CChannel8140::ProcessData");
  if (!op.Held()) return S_OK;
  if (packet.empty()) {
    trace_.Output("CChannel8140::ProcessData() Invalid Argument\n", 2);
    return E_INVALIDARG;
  }
  if (!out || capacity == 0) trace_.Output("CChannel8140::ProcessData() Bad Output buffer\n", 2);
  const uint32_t type = FraTypeId(packet);
  if (IsFraResponseType(type)) {
    position += kFraResponseSize;
    return ProcessResponse(type, FraResponseText(packet));
  }
  if (IsFraMeasurementType(type)) {
    SMeasurementPacket p;
    const FraParse parsed = ParseMeasurementPacket(packet, p);
    if (parsed == FraParse::Short) {
      // Never read past the end: the packet is dropped whole, but a last
      // packet still ends the point's wait.
      trace_.Output("CChannel8140::ProcessData() Measurement Data Length is wrong\n", 2);
      position += packet.size();
      const uint32_t status = FraMeasurementStatus(packet);
      // Only a running, unpaused wait may be ended here. In another state the status bit of a
      // damaged packet must not move the channel to CHECKING_RANGE.
      if ((status & FRA_PACKET_LAST) && state_ == IMPEDANCE_STATE_MEASURING && !paused_) EndPacketWait(status);
      return S_OK;
    }
    if (parsed == FraParse::BadValues)
      COutputDebug::Emit(Fmt("%08x: %s", static_cast<unsigned>(pthread_self()), "BAD RESULTS FOUND *********************\n"));
    // The size comes from the value count inside the packet, and position moves by that size; a
    // difference from the length received is traced and the result still used.
    const size_t size = FraMeasurementSize(static_cast<uint32_t>(p.n));
    position += size;
    if (size != packet.size()) trace_.Output("CChannel8140::ProcessData() Measurement Data Length is wrong\n", 2);
    return ProcessResult(p);
  }
  if (type != 2001) trace_.Output("CChannel8140::ProcessData() Unknown Type ID\n", 2);
  position += packet.size();
  return S_OK;
}

HRESULT CChannel8140::ProcessResponse(uint32_t typeId, const std::string& text) {
  // The low 16 bits of the type are the response code. Codes 104, 105 and 107 can end an awaited
  // command; the others change no state here, and failures among them are only traced.
  const int32_t code = static_cast<int32_t>(typeId & 0xFFFF);
  switch (code) {
    case 0: case 101: case 102: case 103: case 108: case 256: case 512: break;
    case 1: case 2: case 3:
      trace_.Printf(2, "CChannel8140::ProcessResponse() - Bad command: (%s)\n", text.c_str());
      break;
    case 104: case 105: case 107: ProcessDT(code, text); break;
    case 257: case 258: case 259: case 513: case 514: case 515:
      trace_.Printf(2, "CChannel8140::ProcessResponse() - Query or Immediate command failed: (%s)\n", text.c_str());
      break;
    default: trace_.Printf(2, "CChannel8140::ProcessResponse() - Unknown response code (%i)\n", code); break;
  }
  return S_OK;
}

// Matches a completion text to the command being waited for and moves the state machine on. Code
// 104 reports a failure, and the other codes passed in count as done.
HRESULT CChannel8140::ProcessDT(int32_t code, const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  const std::string t = start == std::string::npos ? std::string() : text.substr(start);
  int id = 0;
  unsigned si = 0;
  if (std::sscanf(t.c_str(), "DT%i", &id) == 1) {
    // An answer to an earlier command must not complete the present one. Id 0 is refused as well,
    // because outstanding_ 0 means that nothing is awaited.
    if (id != outstanding_ || id == 0) return S_OK;
    outstanding_ = 0;
  } else if (std::sscanf(t.c_str(), "SI%05u", &si) == 1) {
    // An SI answer carries the point's base number in up to five digits, so SI00012 matches
    // pointBase_ 12. Any other number belongs to another point.
    if (si != pointBase_) return S_OK;
    trace_.Output("CChannel8140::ProcessDT() - SI failed or aborted\n", 2);
    outstanding_ = 0;
  } else {
    return S_OK;
  }
  // outstanding_ is already cleared at this point, so the failure path does not leave the channel
  // waiting for an answer that has come.
  if (code == 104) {
    Failure(true);
    return S_OK;
  }
  // The state to resume is held in nextState_. It is restored before the switch, which then acts
  // on the resumed state; a nextState_ of PAUSED keeps the channel paused.
  if (paused_) {
    trace_.Output("CChannel8140::ProcessDT() - Channel Paused\n", 2);
    if (nextState_ != IMPEDANCE_STATE_PAUSED) paused_ = false;
    state_ = nextState_;
  }
  switch (state_) {
    case IMPEDANCE_STATE_LOADING_MULTISINE:
      // Only the answer to the load proves that the waveform is in the unit.
      // CalculateMultisineWaveform relies on this flag when it skips a reload.
      multisineLoaded_ = true;
      state_ = nextState_;
      retryCount_ = 0;
      break;
    case IMPEDANCE_STATE_RESET_SENT:
    case IMPEDANCE_STATE_INITIALISING:
    case IMPEDANCE_STATE_WAITING_FOR_RANGE:
    case IMPEDANCE_STATE_ABORTING:
    case IMPEDANCE_STATE_STOPPING:
      state_ = nextState_;
      retryCount_ = 0;
      break;
    case IMPEDANCE_STATE_ABORT:
      state_ = IMPEDANCE_STATE_STOP;
      retryCount_ = 0;
      break;
    // Unlike the cases above, retryCount_ is kept here: clearing the error is part of the retry,
    // and a further failure must count as the second one.
    case IMPEDANCE_STATE_CLEARING_ERROR: state_ = nextState_; break;
    default: break;
  }
  return S_OK;
}

// Failures that do not come as an FRA answer enter here. In several states Failure then gives up
// at once instead of retrying.
HRESULT CChannel8140::CommandFailed(int32_t, const std::string&) {
  OpScope op(trace_, lock_, "CChannel8140::CommandFailed");
  if (!op.Held()) return S_OK;
  Failure(false);
  return S_OK;
}

// The failure table: one failure is retried once, a second stops the sweep.
void CChannel8140::Failure(bool reportedByFra) {
  // The state is copied first because the helpers below overwrite state_ while the table is still
  // being worked through.
  const int32_t state = state_;
  if (state == IMPEDANCE_STATE_PAUSED) return;
  // A retry goes by way of ERROR, with nextState_ naming where to go on afterwards. The raised
  // count makes the next failure take the second branch.
  auto retry = [&](int32_t next) {
    nextState_ = next;
    ++retryCount_;
    state_ = IMPEDANCE_STATE_ERROR;
  };
  // Giving up also goes through ERROR but aims at STOP, and it clears the count so that stopping
  // has a retry of its own.
  auto giveUp = [&] {
    retryCount_ = 0;
    nextState_ = IMPEDANCE_STATE_STOP;
    state_ = IMPEDANCE_STATE_ERROR;
  };
  auto errorThen = [&](int32_t stateAfter, int32_t next) {
    state_ = stateAfter;
    nextState_ = next;
  };
  const bool first = retryCount_ == 0;
  switch (state) {
    // A first failure reported by the FRA goes back to building the waveform. After a second one
    // the channel goes dormant, while a failure from elsewhere stops the sweep either time.
    case IMPEDANCE_STATE_LOADING_MULTISINE:
      if (first) reportedByFra ? retry(IMPEDANCE_STATE_PRECALCULATING_MULTISINE) : giveUp();
      else errorThen(IMPEDANCE_STATE_ERROR, reportedByFra ? IMPEDANCE_STATE_DORMANT : IMPEDANCE_STATE_STOP);
      break;
    case IMPEDANCE_STATE_RESET_SENT:
      if (first) reportedByFra ? retry(IMPEDANCE_STATE_RESETTING_FRA) : giveUp();
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
    case IMPEDANCE_STATE_INITIALISING:
      if (first) retry(IMPEDANCE_STATE_ACTIVE);
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
    case IMPEDANCE_STATE_MEASURING:
      if (first) retry(IMPEDANCE_STATE_INITIALISED);
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
    case IMPEDANCE_STATE_WAITING_FOR_RANGE:
      if (first) reportedByFra ? retry(IMPEDANCE_STATE_CHANGE_RANGE) : giveUp();
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
    // A second failure while stopping must not lead back to STOP, or the channel could loop. The
    // target is STOPPED, by way of ERROR only if the FRA itself reported the failure.
    case IMPEDANCE_STATE_STOPPING:
      if (first) retry(IMPEDANCE_STATE_STOP);
      else if (reportedByFra) errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOPPED);
      else errorThen(IMPEDANCE_STATE_STOPPED, IMPEDANCE_STATE_STOPPED);
      break;
    case IMPEDANCE_STATE_CLEARING_ERROR:
      // nextState_ already holds the state wanted after the error is cleared, so it is passed
      // through unchanged.
      if (first) retry(nextState_);
      else if (reportedByFra) errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOPPED);
      else errorThen(IMPEDANCE_STATE_STOPPED, IMPEDANCE_STATE_STOPPED);
      break;
    default:
      if (first) giveUp();
      else errorThen(IMPEDANCE_STATE_ERROR, IMPEDANCE_STATE_STOP);
      break;
  }
}

std::vector<int32_t> CChannel8140::HarmonicIndices(uint32_t typeId, size_t valueCount, double base, double pointFrequency) {
  // A single measurement has its result at index 1; index 0 is what ResultDate traces as the bias.
  if (typeId == kFraMeasurementType) return {1};
  std::vector<int32_t> out;
  if (!(base > 0)) return out;
  // k is the index at which the point's own frequency lies. A point at 10 Hz in a packet spaced
  // 2.5 Hz gives k = 4, and its harmonics lie at multiples of 4.
  const int64_t k = RoundHalfUp(pointFrequency / base);
  // A packet whose spacing is more than twice the point's frequency holds
  // no harmonic of it.
  if (k < 1) return out;
  const int64_t n = static_cast<int64_t>(valueCount);
  // The largest multiple of k not above n - k, which keeps each index inside the packet. With n =
  // 16 and k = 4 the list is 12, 8, 4: highest harmonic first, fundamental last.
  const int64_t top = (n - k) / k * k;
  for (int64_t i = top; i >= k && i > 0; i -= k) out.push_back(static_cast<int32_t>(i));
  return out;
}

void CChannel8140::EndPacketWait(uint32_t status) {
  // A point can arrive in several packets, so the wait goes on until one is marked as the last.
  if (status & FRA_PACKET_LAST) {
    outstanding_ = 0;
    state_ = IMPEDANCE_STATE_CHECKING_RANGE;
  }
}

// Decides whether a result still belongs to a running point, and settles a pending pause or abort
// on the way. Only the MEASURING state lets the result through.
bool CChannel8140::ResultWanted() {
  if (paused_) {
    trace_.Output("CChannel8140::ProcessResult() - Channel Paused\n", 2);
    if (nextState_ != IMPEDANCE_STATE_PAUSED) paused_ = false;
    // The packet answers the paused command, so nothing is outstanding once the state is resumed.
    outstanding_ = 0;
    state_ = nextState_;
  }
  if (state_ == IMPEDANCE_STATE_ABORT) {
    state_ = IMPEDANCE_STATE_STOP;
    return false;
  }
  if (state_ == IMPEDANCE_STATE_ABORTING) {
    state_ = nextState_;
    return false;
  }
  if (state_ != IMPEDANCE_STATE_MEASURING) {
    trace_.Printf(2, "CChannel8140::ProcessResult() - wrong state (%i) Measurements discarded\n", state_.load());
    return false;
  }
  return true;
}

bool CChannel8140::RoomForResult(const SMeasurementPacket& p) {
  if (records_.empty()) {
    trace_.Output("CChannel8140::ProcessResult() - Too many readings for a measurement\n", 2);
    return false;
  }
  // The first packet of a point opens record 0 as a header with the input channel and the peak
  // current. GetBestRange reads that peak, and measured values start at record 1.
  if (count_ == 0) {
    records_[0] = ClearedRecord();
    records_[0].channel = static_cast<uint16_t>(p.voltage.inputChannel);
    records_[0].currentReal = p.current.peak;
    count_ = 1;
  }
  // The header alone is no result, so at least one more record has to be free.
  if (count_ + 1 > records_.size()) {
    trace_.Output("CChannel8140::ProcessResult() - Too many readings for a measurement\n", 2);
    return false;
  }
  return true;
}

double CChannel8140::ResultDate(const SMeasurementPacket& p) {
  // The FRA's clock: Windows file time, UTC.
  const uint64_t ft = p.timeStamp;
  // File time counts 100 ns ticks, so ten million make a second; the offset then moves the start
  // from 1601 to 1970.
  const int64_t unixSeconds = static_cast<int64_t>(ft / 10000000ull) - static_cast<int64_t>(kFileTimeUnixOffsetSeconds);
  const int32_t ms = static_cast<int32_t>((ft % 10000000ull) / 10000ull);
  // An OLE date counts days, so milliseconds are divided by the 86400000 in a day: 500 ms adds
  // about 0.0000058.
  const double date = LocalOleDate(unixSeconds) + ms / 86400000.0;
  // The rest of the method only traces, so the clock comparison and text formatting are skipped
  // when nobody listens at this level.
  if (!trace_.Wants(2)) return date;
  const auto pcSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(WallNow().time_since_epoch()).count();
  if (std::llabs(pcSeconds - unixSeconds) > 3) trace_.Output("CChannel8140::ProcessResult() - Time Difference:\n\n", 2);
  trace_.Printf(2, "CChannel8140::ProcessResult() - PC Time:  \t%s\n",
                CInstrument7350::FormatCalDate(LocalOleDate(pcSeconds)).c_str());
  trace_.Printf(2, "CChannel8140::ProcessResult() - FRA Time: \t%s.%02i\n",
                CInstrument7350::FormatCalDate(LocalOleDate(unixSeconds)).c_str(), ms / 10);
  trace_.Printf(2, "CChannel8140::ProcessResult() - Status: \t%i\n", static_cast<int>(p.status));
  trace_.Printf(2, "CChannel8140::ProcessResult() - Ranges: \t%i\t%i\n", p.current.range, p.voltage.range);
  trace_.Printf(2, "CChannel8140::ProcessResult() - Peak: \t%g\t%g\n", p.current.peak, p.voltage.peak);
  if (!p.current.values.empty() && !p.voltage.values.empty())
    trace_.Printf(2, "CChannel8140::ProcessResult() - Bias: \t%g\t%g\n", p.current.values[0].real(),
                  p.voltage.values[0].real());
  return date;
}

// Turns the packet's status bits into record flags. The reference input stands for the current and
// the measuring input for the voltage; a timeout is traced but leaves no flag.
int32_t CChannel8140::ResultFlags(const SMeasurementPacket& p) {
  int32_t flags = p.typeId != kFraMeasurementType ? IMPEDANCE_RECORD_FFT : 0;
  if (p.status & FRA_PACKET_STOPPED) {
    trace_.Output("CChannel8140::ProcessResult() - Measurement Stopped\n", 2);
    state_ = IMPEDANCE_STATE_STOP;
  }
  if (p.status & FRA_PACKET_TIMEOUT) trace_.Output("CChannel8140::ProcessResult() - Timeout\n", 2);
  if (p.status & FRA_PACKET_OVERRANGE_REF) {
    trace_.Output("CChannel8140::ProcessResult() - Overrange Ref\n", 2);
    flags |= IMPEDANCE_RECORD_CURRENT_OVERRANGE;
    Fire(MSG_SAFETY_LIMIT, servedKey_, 11);
  }
  if (p.status & FRA_PACKET_OVERRANGE_MEAS) {
    trace_.Output("CChannel8140::ProcessResult() - Overrange Meas\n", 2);
    flags |= IMPEDANCE_RECORD_VOLTAGE_OVERRANGE;
    Fire(MSG_SAFETY_LIMIT, servedKey_, 12);
  }
  if (p.status & FRA_PACKET_AUTOINT_UNFINISHED) {
    trace_.Output("CChannel8140::ProcessResult() - Auto integrate not finished\n", 2);
    flags |= IMPEDANCE_RECORD_AUTOINT_UNFINISHED;
    Fire(MSG_SAFETY_LIMIT, servedKey_, 13);
  }
  return flags;
}

void CChannel8140::FillResultRecord(ImpedanceRecord& r, const SMeasurementPacket& p, int32_t i, double date,
                                    uint16_t wanted) const {
  r = ClearedRecord();
  r.dateTime = date;
  // wanted counts the enabled harmonics already kept from this packet. With base 100 and two kept,
  // the next record is point 103. A harmonic stored without being enabled does not use up a
  // number.
  r.pointNumber = static_cast<uint16_t>(pointBase_ + wanted + 1);
  r.channel = static_cast<uint16_t>(p.voltage.inputChannel);
  r.step = static_cast<int16_t>(stepNumber_ + 1);
  r.stepRepeat = stepRepeat_ + 1;
  r.scheduleRepeat = scheduleRepeat_ + 1;
  r.amplitude = current_.amplitude;
  // The index times the packet's spacing gives the frequency: index 12 at 2.5 Hz is 30 Hz.
  r.frequency = p.baseFrequency * i;
  // Voltage and current are both negated, so their ratio, the impedance, keeps its sign. Changing
  // only one of them would turn it by 180 degrees.
  r.voltageReal = -static_cast<double>(p.voltage.values[i].real());
  r.voltageImaginary = -static_cast<double>(p.voltage.values[i].imag());
  r.currentReal = -static_cast<double>(p.current.values[i].real());
  r.currentImaginary = -static_cast<double>(p.current.values[i].imag());
  r.voltageRange3315 = static_cast<int16_t>(p.voltage.range);
  r.currentRange3315 = static_cast<int16_t>(p.current.range);
}

bool CChannel8140::KeepResultRecord(const CImpedanceStep& s, const ImpedanceRecord& r, int32_t& flags,
                                    uint16_t& wanted) const {
  // The harmonic is counted from the point's frequency and not from the packet's spacing: 30 Hz at
  // a 10 Hz point is harmonic 3.
  const int32_t h = static_cast<int32_t>(RoundHalfUp(r.frequency / current_.frequency));
  if (!s.KeepHarmonic(h)) return false;
  if (s.IsHarmonicEnabled(h)) {
    flags |= IMPEDANCE_RECORD_WANTED_HARMONIC;
    ++wanted;
    return true;
  }
  if (s.storeAllHarmonics) {
    // flags is shared by the whole packet, so the mark left by an earlier enabled harmonic has to
    // be taken off again.
    flags &= ~IMPEDANCE_RECORD_WANTED_HARMONIC;
    return true;
  }
  return false;
}

HRESULT CChannel8140::ProcessResult(const SMeasurementPacket& p) {
  if (!ResultWanted()) return S_OK;
  CImpedanceStep* s = CurrentStep();
  if (!s) {
    trace_.Output("CChannel8140::ProcessResult() - ImpedanceStep not defined - Measurements discarded\n", 2);
    return S_OK;
  }
  trace_.Output("CChannel8140::ProcessResult() - Measurement result\n", 2);
  const std::vector<int32_t> indices =
      HarmonicIndices(p.typeId, p.current.values.size(), p.baseFrequency, current_.frequency);
  // A full buffer must still end the wait if this is the last packet, or the channel would stay in
  // MEASURING.
  if (!RoomForResult(p)) {
    EndPacketWait(p.status);
    return E_FAIL;
  }
  const double date = ResultDate(p);
  int32_t flags = ResultFlags(p);
  HRESULT hr = S_OK;
  uint16_t wanted = 0;
  bool firstIndex = true;
  for (int32_t i : indices) {
    // Room is checked before every record: a packet never writes past the buffer.
    if (count_ >= records_.size()) {
      trace_.Output("CChannel8140::ProcessResult() - Too many readings for a measurement\n", 2);
      hr = E_FAIL;
      break;
    }
    if (static_cast<size_t>(i) >= p.current.values.size()) continue;
    // The record is filled in place and count_ rises only if it is kept, so the next harmonic
    // overwrites a rejected one.
    ImpedanceRecord& r = records_[count_];
    FillResultRecord(r, p, i, date, wanted);
    if (firstIndex) {
      trace_.Printf(2, "CChannel8140::ProcessResult() - Result: \t%g\t%g\t%g\t%g\n", r.currentReal, r.currentImaginary,
                    r.voltageReal, r.voltageImaginary);
      trace_.Printf(2, "CChannel8140::ProcessResult() - Result Mag: \t%g\t%g\n",
                    Magnitude(r.currentReal, r.currentImaginary), Magnitude(r.voltageReal, r.voltageImaginary));
      firstIndex = false;
    }
    const bool keep = KeepResultRecord(*s, r, flags, wanted);
    // The status is written after KeepResultRecord because that call sets or clears the wanted
    // mark in flags.
    r.status = flags;
    if (keep) ++count_;
  }
  EndPacketWait(p.status);
  return hr;
}

HRESULT CChannel8140::StoreRealTimeReadings() {
  const CImpedanceStep* s = CurrentStep();
  // With nothing beyond the header there is nothing to show; the next readings are marked as the
  // first measurement and the records are released.
  if (count_ <= 1) {
    fill_[REALTIME_READINGS_3315_FIRST_MEASUREMENT] = 1.0;
    count_ = 0;
    return S_OK;
  }
  const ImpedanceRecord& r1 = records_[1];
  fill_[REALTIME_READINGS_3315_FREQUENCY] = r1.frequency;
  fill_[REALTIME_READINGS_3315_PSTAT] = r1.unit;
  fill_[REALTIME_READINGS_3315_PSTAT_CHANNEL] = r1.channel;
  fill_[REALTIME_READINGS_3315_TIME] = r1.dateTime;
  // An FFT step publishes no readings from here, but the records are still released for the next
  // point.
  if (s && s->IsFft()) {
    fill_[REALTIME_READINGS_3315_FIRST_MEASUREMENT] = kNoValue;
    count_ = 0;
    return S_OK;
  }
  // Record i fills slots 4i to 4i + 3, so record 1 goes to 4 to 7. The bound stops the loop before
  // a record that would not fit completely.
  for (size_t i = 1; i < count_ && 4 * i + 3 < kValueCount; ++i) {
    fill_[4 * i] = records_[i].voltageReal;
    fill_[4 * i + 1] = records_[i].voltageImaginary;
    fill_[4 * i + 2] = records_[i].currentReal;
    fill_[4 * i + 3] = records_[i].currentImaginary;
  }
  readings_.Publish(fill_.data(), fill_.size(), {REALTIME_READINGS_3315_FIRST_MEASUREMENT});
  // Slots are blanked after publishing, so a shorter set of harmonics next time does not show
  // values left from this one.
  fill_.fill(kNoValue);
  count_ = 0;
  return S_OK;
}

}  // namespace gctl
