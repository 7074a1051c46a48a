/*
 * Runs one experiment from the first request to the closed data file. The constructor prepares a
 * worker thread, a decode buffer and the .dat writer; AddChannel then takes channels from
 * instruments and ties them to that file. Start sends one request per channel, and from then on
 * the replies drive the run: NewData takes the command, ProcessData7350 sends the next request and
 * decodes the reply, until a channel has nothing more to ask. When the last channel stops, the
 * pending commands are dropped and the file is closed. lock_ guards the channel list, the command
 * map and active_.
 */
#include "control/CExperimentImpl.h"

#include <algorithm>
#include <cstdio>

#include "control/CChannel7350.h"
#include "control/CControlWindow.h"
#include "control/CGalvoraCtrl.h"
#include "control/CInstrument7350.h"
#include "control/EngineClock.h"

namespace gctl {

// Failures here do not throw: status_ keeps the reason, the control gets a text and the
// constructor returns early, leaving the later parts unmade. That is why dat_ is tested for null
// before the destructor closes it.
CExperimentImpl::CExperimentImpl(int32_t experimentID, const std::string& fileName, const std::string& fileIdentifier,
                                 int32_t flags, CGalvoraCtrl& control)
    : id_(experimentID), control_(&control) {
  trace_.Output("CExperiment::CExperiment()\n", 3);
  thread_ = std::make_shared<CExperimentThread>();
  thread_->SetOwner(this);
  if (!thread_->Start()) {
    trace_.Output("CExperiment::CExperiment() - Failed to create thread\n", 1);
    status_ = kStatusNoBuffer;
    control.ReportError("The experiment's worker thread could not be started");
    return;
  }
  try {
    output_.resize(kOutputBufferSize);
  } catch (const std::bad_alloc&) {
    status_ = kStatusNoBuffer;
    trace_.Output("CExperiment::CExperiment() - Failed to create Output buffer\n", 1);
    FireEvent(MSG_STATUS_CHANGE, 0, STATUS_MEMORY_ALLOCATION_FAILURE);
    control.ReportError("Out of memory creating the experiment");
    return;
  }
  // An experiment that records nothing is refused: the .dat file is the
  // run's result.
  if (!(flags & EXPERIMENT_FLAGS_DAT_FILE)) {
    trace_.Output("CExperiment::CExperiment() - No DC data file\n", 1);
    status_ = kStatusNoDataFile;
    control.ReportError("No DC data file: the experiment flags must ask for a .dat file");
    return;
  }
  char label[16];
  // The longest label, "Exp-2147483648", has 14 characters and fits the 16 bytes with its ending
  // zero.
  std::snprintf(label, sizeof label, "Exp%i", experimentID);
  dat_ = std::make_unique<CDataFileDat>(fileName, fileIdentifier, label);
  dat_->SetTrace([this](int level, const std::string& text) { trace_.Output(text, level); });
  dat_->SetSyncClock([] { return NowMs(); });
  if (FAILED(dat_->Open())) {
    trace_.Output("CExperiment::CExperiment() Failed to open DAT Data file \n", 2);
    status_ = kStatusNoDataFile;
    control.ReportError("Could not open the data file " + dat_->Path() + ": " + dat_->ErrorText());
    dat_.reset();
    return;
  }
  // Impedance steps need the FRA channels and the .fra writer, which this
  // engine does not have: the DC data is recorded, impedance steps are
  // refused when they are added.
  if (flags & EXPERIMENT_FLAGS_FRA_FILE)
    trace_.Output("CExperiment::CExperiment() Failed to create FRA Data file Object \n", 2);
  trace_.Output("CExperiment::CExperiment() exit \n", 3);
}

// The order matters: the worker thread is disabled, its handlers are waited for and it is ended,
// and only then does Enable(false) stop the channels, let them write their remaining data and give
// them back. The Join after the timed wait has no limit, so a thread that misses the timeout is
// traced but still waited for. dat_ must stay open until Enable(false) has run.
CExperimentImpl::~CExperimentImpl() {
  trace_.Output("CExperiment::~CExperiment()\n", 3);
  // The worker thread ends first, so that nothing it runs can hold the
  // experiment's lock while the channels are given back.
  if (thread_) {
    thread_->Enabled(false);
    // An instrument's thread may be reading a reply for this experiment.
    thread_->WaitForHandlers();
    thread_->PostQuit();
    if (thread_->WaitForEnd(Timings().lockTimeoutMs)) trace_.Output("CExperiment::~CExperiment() - Thread Terminated OK\n", 3);
    else trace_.Output("CExperiment::~CExperiment() - Thread did not Terminate\n", 1);
    thread_->Join();
  }
  Enable(false);
  if (dat_) dat_->Close();
  thread_.reset();
  trace_.Output("CExperiment::~CExperiment() exit \n", 3);
}

HRESULT CExperimentImpl::FireEvent(uint32_t message, uint32_t wParam, int64_t lParam,
                                   std::shared_ptr<const void> data) {
  // The flag is set before posting and holds even if the post fails; NewData reads it to leave out
  // the completion event.
  if (message == MSG_STATUS_CHANGE && lParam == STATUS_EMERGENCY_STOP_INDICATOR) emergencyStop_ = true;
  if (!PostControlMessage(message, wParam, lParam, std::move(data))) {
    trace_.Output("CExperiment::FireEvent() pActiveX == NULL \n", 2);
    return E_FAIL;
  }
  return S_OK;
}

// The caller must hold lock_. A channel is recognised by the bytes of its key: 0x01020305 is read
// as instrument 2, channel 3. An id above 255 matches nothing, since it is compared with a single
// byte.
CChannel* CExperimentImpl::FindChannel(int32_t instrumentID, int32_t channelNumber) const {
  for (CChannel* c : unitChannels_) {
    uint32_t key = c->Key();
    if (static_cast<int32_t>((key >> 16) & 0xFF) == instrumentID && static_cast<int32_t>((key >> 8) & 0xFF) == channelNumber)
      return c;
  }
  return nullptr;
}

bool CExperimentImpl::UsesInstrument(int32_t instrumentID) const {
  CLockScope l(lock_);
  if (!l.Held()) return true;  // unknown: the instrument is not taken away
  for (CChannel* c : unitChannels_)
    if (static_cast<int32_t>(c->InstrumentID()) == instrumentID) return true;
  return false;
}

// The channel is asked for only after the instrument type and the data file's limits are checked,
// so those refusals leave nothing to give back. The experiment does not own the channel: it keeps
// a plain pointer until Release in Enable(false) or NewData.
HRESULT CExperimentImpl::AddChannel(int32_t instrumentID, int32_t channelNumber) {
  trace_.Output("CExperiment::AddChannel()\n", 3);
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CExperiment::AddChannel() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  auto inst = control_ ? control_->GetInstrument(instrumentID) : nullptr;
  if (!inst) {
    trace_.Output("CExperiment::AddChannel() - Invalid Instrument\n", 2);
    return E_INVALIDARG;
  }
  if (inst->Type() != INSTRUMENT_TYPE_7350) {
    // Analyser channels need the impedance coordination, which this engine
    // does not have.
    trace_.Output(inst->Type() == INSTRUMENT_TYPE_3315
                      ? "CExperiment::AddChannel() - Can't add FRA to non-Impedance experiment\n"
                      : "CExperiment::AddChannel() - Invalid Instrument Type\n",
                  2);
    return E_FAIL;
  }
  // The data file keeps its tables for units 0-11 and channels 0-7 only.
  if (channelNumber < 0 || !CDataFileDat::InTables(static_cast<uint32_t>(instrumentID), static_cast<uint32_t>(channelNumber))) {
    trace_.Printf(2, "CExperiment::AddChannel() - Instrument %i channel %i has no place in the data file\n",
                  instrumentID, channelNumber);
    control_->ReportError("Instrument " + std::to_string(instrumentID) + " channel " + std::to_string(channelNumber) +
                          " cannot be recorded: data files hold units 0-11, channels 0-7");
    return E_INVALIDARG;
  }
  CChannel* channel = nullptr;
  HRESULT hr = inst->GetChannel(static_cast<uint32_t>(channelNumber), &channel, this);
  if (FAILED(hr) || !channel) return FAILED(hr) ? hr : E_FAIL;
  unitChannels_.push_back(channel);
  channel->AddDataFile(dat_.get());
  trace_.Output("CExperiment::AddChannel() - 7350 added to Experiment\n", 3);
  return S_OK;
}

HRESULT CExperimentImpl::AddImpedanceStep(int32_t, int32_t, int32_t, int32_t, int32_t, const Variant&,
                                          const Variant&) {
  trace_.Output("CExperiment::AddImpedanceStep() - Impedance steps are not supported\n", 2);
  return E_FAIL;
}

HRESULT CExperimentImpl::ControlChannel(int32_t instrumentID, int32_t channelNumber, int32_t controlCode) {
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CExperiment::ControlChannel() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  CChannel* channel = FindChannel(instrumentID, channelNumber);
  trace_.Printf(3, "CExperiment::ControlChannel Instrument(%i), Channel(%i), Code(%i), FRA(%s)\n", instrumentID,
                channelNumber, controlCode, "No");
  if (!channel) return E_INVALIDARG;
  int32_t commandID = 0;
  HRESULT hr = channel->ControlChannel(&commandID, controlCode);
  if (hr == S_OK) {
    // The null entry tells NewData that the reply carries no channel data, so it is consumed
    // without a follow-up request. lock_ has been held since before the send, so a quick reply
    // cannot be looked up before this entry exists.
    commands_[commandID] = nullptr;
    trace_.Printf(3, "CExperiment::ControlChannel() - Throw-away Command ID (%i)\n", commandID);
  }
  return hr;
}

// Switching off is final for the channels: they are released and the list is emptied, so a later
// Enable(true) is refused until AddChannel has run again.
HRESULT CExperimentImpl::Enable(bool enable) {
  trace_.Output("CExperiment::Enable()\n", 3);
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CExperiment::Enable() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  if (enable && unitChannels_.empty()) {
    FireEvent(MSG_STATUS_CHANGE, static_cast<uint32_t>(id_ & 0xFF), STATUS_CHANNEL_MAP_FAILURE);
    return E_FAIL;
  }
  if (thread_) thread_->Enabled(enable);
  for (CChannel* c : unitChannels_) {
    if (enable) c->Start();
    else c->Stop();  // also writes what the channel's decoder still holds
  }
  if (!enable) {
    // Stop has to come first because it may still write to the data file, which ExperimentComplete
    // closes; Release comes last because ExperimentComplete still reaches the instruments through
    // the channels.
    ExperimentComplete();
    for (CChannel* c : unitChannels_) c->Release();
    unitChannels_.clear();
  }
  return S_OK;
}

// A channel whose request fails is skipped and the others run on: with three channels and one
// failure, active_ grows by 2 and the answer is E_FAIL, while status_ stays kStatusStarted.
HRESULT CExperimentImpl::Start() {
  trace_.Output("CExperiment::Start()\n", 3);
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CExperiment::Start() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  status_ = kStatusStarted;
  size_t started = 0;
  for (CChannel* c : unitChannels_) {
    trace_.Output("CExperiment::Start() - Starting Channel\n", 2);
    int32_t commandID = 0;
    HRESULT hr = c->GetData(&commandID, 0);
    if (hr != S_OK) {
      trace_.Printf(1, "CExperiment::Start() - Channel %i could not ask for data\n", static_cast<int>(c->Number()) + 1);
      continue;
    }
    commands_[commandID] = c;
    trace_.Printf(3, "CExperiment::Start() - Sent Command ID (%i)\n", commandID);
    ++active_;
    ++started;
  }
  return started == unitChannels_.size() ? S_OK : E_FAIL;
}

// Holding lock_ keeps the sync apart from NewData, which has readings decoded under the same lock;
// SyncIfDue must not run during a write. A refused sync is traced but does not change the answer.
HRESULT CExperimentImpl::CheckExperiment() {
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CExperiment::CheckExperiment() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  HRESULT hr = S_OK;
  for (CChannel* c : unitChannels_) {
    trace_.Output("CExperiment::CheckExperiment() - PSTAT Channel\n", 3);
    hr = c->CheckChannel();
  }
  // The data file reaches the disk here, at most once a second, and not on
  // the instrument threads that write the readings: they never wait for it.
  if (dat_ && dat_->SyncIfDue() != datapath::kOk)
    trace_.Printf(1, "CExperiment::CheckExperiment() - %s\n", dat_->ErrorText().c_str());
  return hr;
}

// S_FALSE is a normal answer here: it says the channel has ended. A command that is only partly
// answered keeps its entry in commands_, so the next call for the same id finds its channel again.
HRESULT CExperimentImpl::NewData(int32_t instrumentID, int32_t commandID) {
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CExperiment::NewData() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  auto inst = control_ ? control_->GetInstrument(instrumentID) : nullptr;
  if (!inst) {
    trace_.Output("CExperiment::NewData() - Bad Instrument Pointer\n", 2);
    FireEvent(MSG_STATUS_CHANGE, MakeEventWord(0, instrumentID, 0, id_), STATUS_INSTRUMENT_MAP_FAILURE);
    return E_INVALIDARG;
  }
  CCommand command;
  if (FAILED(inst->TakeCommand(commandID, &command))) {
    trace_.Printf(2, "CExperiment::NewData() - Bad Command ID (%i)\n", commandID);
    return E_INVALIDARG;
  }
  HRESULT hr = S_OK;
  bool stopped = false;
  CChannel* channel = nullptr;
  // There are three cases: an unknown id is an error, a null entry is a ControlChannel command
  // whose reply needs no work, and a channel entry has its data processed.
  auto entry = commands_.find(commandID);
  if (entry == commands_.end()) {
    trace_.Output("CExperiment::NewData() - Command not in sent list\n", 2);
    hr = E_FAIL;
  } else if (!entry->second) {
    trace_.Output("CExperiment::NewData() - Galvora Command\n", 2);
  } else {
    channel = entry->second;
    hr = ProcessData(channel, command);
    if (hr == S_FALSE) {
      stopped = true;
    } else if (FAILED(hr)) {
      trace_.Output("CExperiment::NewData() - Bad Data channel aborted\n", 1);
      stopped = true;
    }
  }
  if (command.IsFinished()) {
    // TakeCommand has already removed it from the instrument's list.
    if (entry != commands_.end()) commands_.erase(commandID);
    trace_.Printf(3, "CExperiment::NewData() - Removed Command ID (%i)\n", commandID);
  }
  if (stopped && channel) {
    trace_.Output("CExperiment::NewData() - Channel Stopped\n", 2);
    // With two channels running, the first stop leaves active_ at 1 and the run goes on; the
    // second brings it to 0 and completes the experiment.
    --active_;
    channel->Stop();
    // A request sent for it before it stopped has no one to answer.
    for (auto it = commands_.begin(); it != commands_.end();) {
      if (it->second == channel) {
        inst->RemoveCommand(it->first);
        it = commands_.erase(it);
      } else {
        ++it;
      }
    }
    if (active_ <= 0 && status_ != kStatusComplete) {
      ExperimentComplete();
      // After an emergency stop the host has its event and the engine ends
      // every experiment: a completion would only follow it.
      if (!emergencyStop_) FireEvent(MSG_STATUS_CHANGE, channel->Key(), STATUS_EXPERIMENT_COMPLETE);
    }
    channel->Release();
    auto it = std::find(unitChannels_.begin(), unitChannels_.end(), channel);
    if (it != unitChannels_.end()) {
      trace_.Output("CExperiment::NewData() - Removing Channel\n", 2);
      unitChannels_.erase(it);
    }
  }
  return hr;
}

// A failed command is reported to the host but still passed on, so text that came with it is
// decoded and ProcessData7350 decides whether the channel can go on.
HRESULT CExperimentImpl::ProcessData(CChannel* channel, const CCommand& command) {
  if (command.Status() == COMMAND_STATUS_FAILED)
    FireEvent(MSG_STATUS_CHANGE, channel->Key(), STATUS_INSTRUMENT_COMMUNICATIONS_ERROR);
  if (((channel->Key() >> 24) & 0xFF) == INSTRUMENT_TYPE_7350) return ProcessData7350(channel, command);
  trace_.Output("CExperiment::ProcessData() - Unknown Instrument type\n", 2);
  return E_FAIL;
}

HRESULT CExperimentImpl::ProcessData7350(CChannel* channel, const CCommand& command) {
  if (!command.IsFinished()) return S_OK;  // a partial reply waits for the rest
  const auto& responses = command.Responses();
  const std::string text = responses.empty() ? std::string() : responses.front();
  int32_t commandID = 0;
  bool stopped = false;
  // The next request goes out before this reply is decoded.
  HRESULT next = channel->GetData(&commandID, text.size());
  if (next == S_FALSE) {
    trace_.Output("CExperiment::ProcessData7350() - GetData returned False - Channel stopped\n", 2);
    stopped = true;
  } else if (FAILED(next)) {
    // With no request outstanding the channel would never be heard of again.
    trace_.Output("CExperiment::ProcessData7350() - GetData failed - Channel stopped\n", 1);
    stopped = true;
  } else {
    commands_[commandID] = channel;
  }
  HRESULT hr = S_OK;
  if (text.empty()) {
    trace_.Output("CExperiment::ProcessData7350() - No Data\n", 2);
  } else {
    size_t position = 3;
    // S_FALSE asks for another pass from the new position. If position has not moved, another pass
    // would start from the same place again, so the loop ends.
    for (;;) {
      size_t before = position;
      hr = channel->ProcessData(text, position, output_.data(), output_.size());
      if (hr != S_FALSE || position == before) break;
    }
  }
  // A decoding failure is kept as it is; only a success is turned into S_FALSE. NewData stops the
  // channel in both cases.
  if (stopped && SUCCEEDED(hr)) hr = S_FALSE;
  return hr;
}

// Needs lock_ held by the caller once the experiment runs. Pending requests are withdrawn from
// their instruments while the map still names them, and only then is it cleared. A second call
// finds an empty map and a closed file, so it changes nothing more.
HRESULT CExperimentImpl::ExperimentComplete() {
  if (active_ != 0) trace_.Output("CExperiment::ExperimentComplete() Some channels still active\n", 2);
  trace_.Output("CExperiment::ExperimentComplete() No data in results file\n", 2);
  status_ = kStatusComplete;
  for (auto& [id, channel] : commands_)
    if (channel && channel->Instrument()) channel->Instrument()->RemoveCommand(id);
  commands_.clear();
  if (dat_) dat_->Close();
  return S_OK;
}

// Registration ---------------------------------------------------------------

void RegisterEngineParts() {
  // The read size is chosen here, when the channel is made, by the owner's link: kEthernetReadSize
  // for Ethernet, kMaxReadSize otherwise.
  CInstrument7350::SetChannelFactory([](CInstrument7350& owner, int32_t) -> std::unique_ptr<CChannel> {
    auto c = std::make_unique<CChannel7350>();
    c->SetReadSize(owner.IsEthernet() ? CChannel7350::kEthernetReadSize : CChannel7350::kMaxReadSize);
    return c;
  });
  CGalvoraCtrl::SetExperimentFactory([](int32_t id, const std::string& fileName, const std::string& fileIdentifier,
                                        int32_t flags, CGalvoraCtrl& control) -> std::unique_ptr<CExperiment> {
    return std::make_unique<CExperimentImpl>(id, fileName, fileIdentifier, flags, control);
  });
}

namespace {
// The engine library takes this file whole, so its parts are in place as
// soon as it is loaded.
const bool gRegistered = (RegisterEngineParts(), true);
}  // namespace

}  // namespace gctl
