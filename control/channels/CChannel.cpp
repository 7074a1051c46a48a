/*
 * Keeps the part common to instrument channels: the claim by one experiment, the key that names
 * the channel in events and readings, and the way out for commands. Request stores the experiment
 * and completes the key, SendCommand directs replies to that experiment's worker thread, and
 * Release ends the claim. Stop only raises a flag, after which SendCommand answers S_FALSE. The
 * clocks and the lock timeout come from the instrument, so SetInstrument belongs before SetNumber
 * and Request.
 */
#include "control/channels/CChannel.h"

#include "control/experiments/CExperiment.h"
#include "control/instruments/CInstrument.h"

namespace gctl {

CChannel::CChannel(size_t valueCount) : readings_(valueCount) {
  trace_.Output("CChannel::CChannel()\n", 3);
  trace_.Output("CChannel::CChannel() exit\n", 3);
}

void CChannel::SetInstrument(CInstrument* instrument) {
  instrument_ = instrument;
  if (instrument_) lock_.SetTimeout(instrument_->Timings().lockTimeoutMs);
}

int64_t CChannel::NowMs() const { return instrument_ ? instrument_->NowMs() : 0; }

std::chrono::system_clock::time_point CChannel::WallNow() const {
  return instrument_ ? instrument_->EngineClock().WallNow() : std::chrono::system_clock::now();
}

HRESULT CChannel::SetNumber(int32_t number) {
  number_ = number;
  if (!instrument_) {
    trace_.Output("CChannel::SetNumber() - Invlaid Instrument Pointer\n", 1);
    // Without an instrument the type and id bytes stay as they are: from key 0, number 2 gives
    // 0x000002FF.
    key_ = (key_.load() & 0xFFFF0000u) | (static_cast<uint32_t>(number & 0xFF) << 8) | 0xFFu;
    return E_FAIL;
  }
  key_ = MakeEventWord(instrument_->Type(), instrument_->ID(), number, kNoId);
  return S_OK;
}

// Claims the channel under lock_, so that of two experiments asking together only one gets it. The
// last byte of the key becomes the experiment's id: 5 turns 0x010203FF into 0x01020305.
HRESULT CChannel::Request(CExperiment* experiment) {
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CChannel::Request() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  if (experiment_.load()) {
    trace_.Output("CChannel::Request() - Channel in use\n", 2);
    return E_FAIL;
  }
  if (!experiment) {
    trace_.Output("CChannel::Request() - Null Experiment pointer\n", 2);
    return E_FAIL;
  }
  // The key names the instrument as it is now (its id may have been set
  // after the channel was numbered).
  if (instrument_) key_ = MakeEventWord(instrument_->Type(), instrument_->ID(), number_, kNoId);
  experiment_ = experiment;
  HRESULT hr = Initialise();
  key_ = (key_.load() & 0xFFFFFF00u) | static_cast<uint32_t>(experiment->ExperimentID() & 0xFF);
  return hr;
}

HRESULT CChannel::Release() {
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CChannel::Release() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  if (!experiment_.load()) {
    trace_.Output("CChannel::Release() - Channel Not in use\n", 2);
    return E_FAIL;
  }
  experiment_ = nullptr;
  return S_OK;
}

bool CChannel::InUse() const { return experiment_.load() != nullptr; }

HRESULT CChannel::Stop() {
  disabled_ = true;
  return S_OK;
}

HRESULT CChannel::SendCommand(const std::string& command, int32_t* commandID, int64_t biasMs, int64_t notBeforeMs) {
  if (disabled_.load()) {
    trace_.Output("CChannel::SendCommand() Channel Dissabled\n", 2);
    return S_FALSE;
  }
  if (!instrument_) {
    trace_.Output("CChannel::SendCommand() - Invlaid Instrument Pointer\n", 1);
    if (commandID) *commandID = 0;
    return E_FAIL;
  }
  // A channel that no experiment holds has no one to tell: its replies go
  // to the instrument's own thread, which drops them.
  CExperiment* exp = experiment_.load();
  ReplyTarget target = exp ? ReplyTarget::To(exp->WorkerThread()) : ReplyTarget::Own();
  return instrument_->SendCommand(command, commandID, biasMs, target, number_, notBeforeMs);
}

// available comes in as the room in entries and goes out as the room left: with room for 10 and 4
// new readings it becomes 6. The room must cover ValueCount() values even when fewer are new,
// because the copying does no check of its own.
HRESULT CChannel::GetRealtimeData(Reading* entries, uint32_t& available) {
  if (!entries || available == 0) {
    trace_.Output("CChannel::GetRealtimeData() - Invlaid Arguments\n", 1);
    trace_.Output("CChannel::GetRealtimeData() - Error copying data\n", 1);
    return E_FAIL;
  }
  if (available < readings_.ValueCount()) {
    trace_.Output("CChannel::GetRealtimeData() - Error copying data\n", 1);
    return E_FAIL;
  }
  if (!readings_.HasNewReadings()) {
    trace_.Output("CChannel::GetRealtimeData() No new readings\n", 3);
    return S_OK;
  }
  trace_.Output("CChannel::GetRealtimeData() Copying readings\n", 3);
  // The experiment byte is cleared to make place for the value's index: 0x01020305 and index 4
  // give 0x01020304.
  const uint32_t key = key_.load() & 0xFFFFFF00u;
  uint32_t n = 0;
  readings_.Collect([&](uint32_t index, double value) { entries[n++] = Reading{value, key | index}; });
  available -= n;
  return S_OK;
}

}  // namespace gctl
