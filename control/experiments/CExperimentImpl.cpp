#include "control/experiments/CExperimentImpl.h"

#include <algorithm>
#include <cstdio>

#include "control/channels/CChannel7350.h"
#include "control/channels/CChannel8140.h"
#include "control/interface/CControlWindow.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/instruments/CInstrument7350.h"
#include "control/instruments/CInstrument8140.h"
#include "control/threads/COperationScope.h"

namespace gctl {

CExperimentImpl::CExperimentImpl(int32_t experimentID, const std::string& fileName, const std::string& fileIdentifier,
                                 int32_t flags, CGalvoraCtrl& control)
    : id_(experimentID), control_(&control), context_(control.ContextPtr()) {
  trace_.Output("CExperiment::CExperiment()\n", 3);
  lock_.SetTimeout(Timings().lockTimeoutMs);
  thread_ = std::make_shared<CExperimentThread>();
  thread_->UseTimings(Timings());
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
  std::snprintf(label, sizeof label, "Exp%i", experimentID);
  auto traced = [this, clock = context_->clock](CDataFile& file) {
    file.SetTrace([this](int level, const std::string& text) { trace_.Output(text, level); });
    file.SetSyncClock([clock] { return clock->NowMs(); });
    file.SetPendingLimit(Timings().dataFileHoldBytes);
  };
  dat_ = std::make_unique<CDataFileDat>(fileName, fileIdentifier, label);
  traced(*dat_);
  // The impedance results are the run's result as much as the DC data: a
  // run that could not keep them is not started.
  if (flags & EXPERIMENT_FLAGS_FRA_FILE) {
    fra_ = std::make_unique<CDataFileFra>(fileName, fileIdentifier, label);
    traced(*fra_);
  }
  // Both files are asked about before either is made: a refused .fra never
  // leaves the .dat of an earlier run emptied.
  for (CDataFile* file : {static_cast<CDataFile*>(dat_.get()), static_cast<CDataFile*>(fra_.get())}) {
    if (!file) continue;
    try {
      binio::CheckNewFileAllowed(file->Path());
    } catch (const binio::IoError& e) {
      RefuseDataFile(file == dat_.get() ? "DAT" : "FRA", file->Path(), e.what(), control);
      return;
    }
  }
  if (FAILED(dat_->Open())) {
    RefuseDataFile("DAT", dat_->Path(), dat_->ErrorText(), control);
    return;
  }
  fileIdentity_[0] = dat_->Identity();
  if (fra_) {
    if (FAILED(fra_->Open())) {
      const std::string why = fra_->ErrorText();
      dat_->Close();
      RefuseDataFile("FRA", fra_->Path(), why, control);
      return;
    }
    fileIdentity_[1] = fra_->Identity();
  }
  trace_.Output("CExperiment::CExperiment() exit \n", 3);
}

void CExperimentImpl::RefuseDataFile(const char* kind, const std::string& path, const std::string& why,
                                     CGalvoraCtrl& control) {
  trace_.Printf(2, "CExperiment::CExperiment() Failed to open %s Data file \n", kind);
  status_ = kStatusNoDataFile;
  control.ReportError("Could not open the data file " + path + ": " + why);
  fra_.reset();
  dat_.reset();
}

CExperimentImpl::~CExperimentImpl() {
  // The destruction traces as the construction does.
  trace_.Output("CExperiment::CExperiment()\n", 3);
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
  // A file that waits for the disk outlives the experiment.
  if (dat_ && dat_->Close() == datapath::kFalse) control_->KeepWaitingDataFile(std::move(dat_));
  if (fra_ && fra_->Close() == datapath::kFalse) control_->KeepWaitingDataFile(std::move(fra_));
  thread_.reset();
  trace_.Output("CExperiment::CExperiment() exit \n", 3);
}

HRESULT CExperimentImpl::FireEvent(uint32_t message, uint32_t wParam, int64_t lParam,
                                   std::shared_ptr<const void> data) {
  if (message == MSG_STATUS_CHANGE && lParam == STATUS_EMERGENCY_STOP_INDICATOR) emergencyStop_ = true;
  HRESULT mirrored = ForwardToPartner(message, wParam, lParam, data);
  if (!control_->WindowHandle()->Post(message, wParam, lParam, std::move(data))) {
    trace_.Output("CExperiment::FireEvent() pActiveX == NULL \n", 2);
    return E_FAIL;
  }
  return SUCCEEDED(mirrored) ? mirrored : S_OK;
}

CChannel* CExperimentImpl::Partner(CChannel* channel) const {
  auto it = pairs_.find(channel);
  return it == pairs_.end() ? nullptr : it->second;
}

HRESULT CExperimentImpl::ForwardToPartner(uint32_t message, uint32_t wParam, int64_t lParam,
                                          const std::shared_ptr<const void>& data) {
  if (pairs_.empty()) return S_OK;
  CChannel* unit = FindChannel(static_cast<int32_t>((wParam >> 16) & 0xFF), static_cast<int32_t>((wParam >> 8) & 0xFF));
  auto* fra = dynamic_cast<CChannel8140*>(unit ? Partner(unit) : nullptr);
  if (!fra) return S_OK;
  HRESULT hr = S_OK;
  int32_t commandID = 0;
  auto throwAway = [&](HRESULT r) {
    if (r == S_OK && commandID) {
      commands_[commandID] = nullptr;
      trace_.Printf(3, "CExperiment::ControlChannel() - Throw-away Command ID (%i)\n", commandID);
    }
    return r;
  };
  switch (message) {
    case MSG_STATUS_CHANGE:
      if (lParam == STATUS_CHANNEL_COMPLETE) hr = throwAway(fra->ControlChannel(&commandID, CHANNEL_CONTROL_STOP));
      break;
    case MSG_STEP_CHANGE:
      if (data) {
        const auto* step = static_cast<const SChannel7350Step*>(data.get());
        hr = fra->StepChange(step->scheduleRepeat - 1, step->stepNumber - 1, step->stepRepeat - 1);
      }
      break;
    case MSG_CURRENT_RANGE: hr = fra->CurrentRangeChange(static_cast<int32_t>(lParam)); break;
    case MSG_SAFETY_LIMIT:
      if (lParam >= 1 && lParam <= 10) hr = throwAway(fra->ControlChannel(&commandID, CHANNEL_CONTROL_PAUSE));
      break;
    default: break;
  }
  if (FAILED(hr)) trace_.Output("CExperiment::FireEvent() Failed to perform event action \n", 2);
  return hr;
}

CChannel* CExperimentImpl::FindChannel(int32_t instrumentID, int32_t channelNumber) const {
  for (CChannel* c : unitChannels_) {
    uint32_t key = c->Key();
    if (static_cast<int32_t>((key >> 16) & 0xFF) == instrumentID && static_cast<int32_t>((key >> 8) & 0xFF) == channelNumber)
      return c;
  }
  return nullptr;
}

CChannel* CExperimentImpl::FindFraChannel(int32_t instrumentID, int32_t channelNumber) const {
  for (CChannel* c : fraChannels_) {
    uint32_t key = c->Key();
    if (static_cast<int32_t>((key >> 16) & 0xFF) == instrumentID && static_cast<int32_t>((key >> 8) & 0xFF) == channelNumber)
      return c;
  }
  return nullptr;
}

bool CExperimentImpl::UsesInstrument(int32_t instrumentID) const {
  CLockScope l(lock_);
  if (!l.Held()) return true;  // unknown: the instrument is not taken away
  for (const auto* list : {&unitChannels_, &fraChannels_})
    for (CChannel* c : *list)
      if (static_cast<int32_t>(c->InstrumentID()) == instrumentID) return true;
  return false;
}

HRESULT CExperimentImpl::AddChannel(int32_t instrumentID, int32_t channelNumber) {
  COperationScope op(trace_, lock_, "CExperiment::AddChannel");
  if (!op.Held()) return E_FAIL;
  auto inst = control_ ? control_->GetInstrument(instrumentID) : nullptr;
  if (!inst) {
    trace_.Output("CExperiment::AddChannel() - Invalid Instrument\n", 2);
    return E_INVALIDARG;
  }
  if (inst->Type() == INSTRUMENT_TYPE_3315) {
    if (!fra_) {
      trace_.Output("CExperiment::AddChannel() - Can't add FRA to non-Impedance experiment\n", 2);
      return E_FAIL;
    }
    CChannel* channel = nullptr;
    HRESULT hr = channelNumber < 0 ? E_INVALIDARG : inst->GetChannel(static_cast<uint32_t>(channelNumber), &channel, this);
    if (FAILED(hr) || !channel) return FAILED(hr) ? hr : E_FAIL;
    fraChannels_.push_back(channel);
    channel->AddDataFile(fra_.get());
    trace_.Output("CExperiment::AddChannel() - 8140 added to Experiment\n", 3);
    return S_OK;
  }
  if (inst->Type() != INSTRUMENT_TYPE_7350) {
    trace_.Output("CExperiment::AddChannel() - Invalid Instrument Type\n", 2);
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

HRESULT CExperimentImpl::AddImpedanceStep(int32_t pstatID, int32_t pstatChannel, int32_t stepNumber, int32_t fraID,
                                          int32_t fraChannel, const Variant& measurements, const Variant& options) {
  COperationScope op(trace_, lock_, "CExperiment::AddImpedanceStep");
  if (!op.Held()) return E_FAIL;
  CChannel* unit = FindChannel(pstatID, pstatChannel);
  auto* fra = dynamic_cast<CChannel8140*>(FindFraChannel(fraID, fraChannel));
  if (!unit) {
    trace_.Output("CExperiment::AddImpedanceStep() - Bad PSTAT ID\n", 2);
    return E_FAIL;
  }
  if (!fra) {
    trace_.Output("CExperiment::AddImpedanceStep() - Bad FRA ID\n", 2);
    return E_FAIL;
  }
  HRESULT hr = fra->AddImpedanceStep(stepNumber, measurements, options);
  if (FAILED(hr)) return hr;
  pairs_[unit] = fra;
  pairs_[fra] = unit;
  trace_.Output("CExperiment::AddImpedanceStep() - Successful\n", 3);
  return S_OK;
}

HRESULT CExperimentImpl::CopyAuxChannelMap(CChannel* unitChannel, CChannel* fraChannel) {
  if (!unitChannel || !fraChannel) {
    trace_.Output("CExperiment::CopyAuxChannelMap() Invalid Argument\n", 3);
    return S_OK;
  }
  HRESULT hr = fraChannel->SetAttribute(0, Variant::I4(static_cast<int32_t>(unitChannel->Key())));
  if (FAILED(hr)) return hr;
  // A link the unit channel cannot give is skipped: setting a value read
  // for another link would tie the wrong input to the channel.
  for (int32_t i = 0; i <= CHANNEL_ATTRIBUTES_7350_AUXT; ++i) {
    Variant value;
    if (FAILED(unitChannel->GetAttribute(i, &value))) {
      trace_.Printf(2, "CExperiment::CopyAuxChannelMap() - Link %i could not be read\n", i);
      continue;
    }
    hr = fraChannel->SetAttribute(i + 1, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CExperimentImpl::ControlChannel(int32_t instrumentID, int32_t channelNumber, int32_t controlCode) {
  COperationScope op(trace_, lock_, "CExperiment::ControlChannel");
  if (!op.Held()) return E_FAIL;
  CChannel* channel = FindChannel(instrumentID, channelNumber);
  trace_.Printf(3, "CExperiment::ControlChannel Instrument(%i), Channel(%i), Code(%i), FRA(%s)\n", instrumentID,
                channelNumber, controlCode, "No");
  if (!channel) return E_INVALIDARG;
  int32_t commandID = 0;
  // The FRA partner goes first: a sweep is stopped before its cell is.
  if (CChannel* fra = Partner(channel)) {
    HRESULT partner = fra->ControlChannel(&commandID, controlCode);
    if (partner == S_OK && commandID) {
      commands_[commandID] = nullptr;
      trace_.Printf(3, "CExperiment::ControlChannel() - Throw-away Command ID (%i)\n", commandID);
    }
    if (partner != S_OK) return partner;
    commandID = 0;
  }
  HRESULT hr = channel->ControlChannel(&commandID, controlCode);
  if (hr == S_OK) {
    commands_[commandID] = nullptr;
    trace_.Printf(3, "CExperiment::ControlChannel() - Throw-away Command ID (%i)\n", commandID);
  }
  return hr;
}

HRESULT CExperimentImpl::Enable(bool enable) {
  COperationScope op(trace_, lock_, "CExperiment::Enable");
  if (!op.Held()) return E_FAIL;
  if (enable && unitChannels_.empty()) {
    FireEvent(MSG_STATUS_CHANGE, static_cast<uint32_t>(id_ & 0xFF), STATUS_CHANNEL_MAP_FAILURE);
    return E_FAIL;
  }
  if (thread_) thread_->Enabled(enable);
  HRESULT result = S_OK;
  for (CChannel* c : unitChannels_) {
    if (enable) {
      HRESULT copied = CopyAuxChannelMap(c, Partner(c));
      if (copied != S_OK) result = copied;
      c->Start();
    } else {
      c->Stop();  // also writes what the channel's decoder still holds
    }
  }
  for (CChannel* c : fraChannels_) {
    if (enable) c->Start();
    else c->Stop();
  }
  if (!enable) {
    ExperimentComplete();
    for (CChannel* c : unitChannels_) c->Release();
    for (CChannel* c : fraChannels_) c->Release();
    unitChannels_.clear();
    fraChannels_.clear();
    pairs_.clear();
  }
  return result;
}

HRESULT CExperimentImpl::Start() {
  COperationScope op(trace_, lock_, "CExperiment::Start");
  if (!op.Held()) return E_FAIL;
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

HRESULT CExperimentImpl::CheckExperiment() {
  COperationScope op(trace_, lock_, "CExperiment::CheckExperiment");
  if (!op.Held()) return E_FAIL;
  HRESULT hr = S_OK;
  for (CChannel* c : unitChannels_) {
    trace_.Output("CExperiment::CheckExperiment() - PSTAT Channel\n", 3);
    hr = c->CheckChannel();
  }
  for (CChannel* c : fraChannels_) {
    trace_.Output("CExperiment::CheckExperiment() - PSTAT Channel\n", 3);
    hr = c->CheckChannel();
    ImpedanceCheckState(Partner(c), c);
  }
  if (fra_ && fra_->SyncIfDue() != datapath::kOk)
    trace_.Printf(1, "CExperiment::CheckExperiment() - %s\n", fra_->ErrorText().c_str());
  // The data file reaches the disk here, at most once a second, and not on
  // the instrument threads that write the readings: they never wait for it.
  if (dat_ && dat_->SyncIfDue() != datapath::kOk)
    trace_.Printf(1, "CExperiment::CheckExperiment() - %s\n", dat_->ErrorText().c_str());
  ReportDataFiles();
  CheckDataFileNames();
  return hr;
}

bool CExperimentImpl::WritesDataFile(const platform::FileIdentity& file) const {
  return file.SameAs(fileIdentity_[0]) || file.SameAs(fileIdentity_[1]);
}

void CExperimentImpl::CheckDataFileNames() {
  const std::array<CDataFile*, 2> files{dat_.get(), fra_.get()};
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i] || !files[i]->IsOpen() || nameLostTold_[i]) continue;
    const CDataFile::NameState name = files[i]->CheckName();
    if (name == CDataFile::NameState::Named) continue;
    nameLostTold_[i] = true;
    trace_.Printf(1, "CExperiment::CheckDataFileNames() - %s was %s while the experiment records into it\n",
                  files[i]->Path().c_str(), DataFileLossText(name));
    const int channel = i == 0 ? kDataFileEventDat : kDataFileEventFra;
    FireEvent(MSG_STATUS_CHANGE, MakeEventWord(0, kDataFileEventInstrument, channel, id_), DataFileLossStatus(name));
  }
}

void CExperimentImpl::ReportDataFiles() {
  const std::array<CDataFile*, 2> files{dat_.get(), fra_.get()};
  for (size_t i = 0; i < files.size(); ++i) {
    // A file that waits for the disk after its run is told of as waiting
    // (DataFileWaiting), whatever its disk refused.
    if (!files[i] || files[i]->Waiting()) continue;
    const CDataFile::WriteState now = files[i]->State();
    CDataFile::WriteState& told = reportedWriteState_[i];
    if (now == told) continue;
    const int32_t code = now == CDataFile::WriteState::Holding    ? STATUS_DATA_FILE_WRITE_FAILED
                         : now == CDataFile::WriteState::Writing ? STATUS_DATA_FILE_WRITE_RESUMED
                                                                 : STATUS_DATA_FILE_FULL;
    // A file that overflowed before the host heard it was refused is
    // reported as overflowed only: that tells both.
    told = now;
    // A file lost from outside no longer holds every reading: its loss is
    // told (CheckDataFileNames), never that it was written.
    if (code == STATUS_DATA_FILE_WRITE_RESUMED && files[i]->CheckName() != CDataFile::NameState::Named) continue;
    trace_.Printf(1, "CExperiment::ReportDataFiles() - %s: %s\n", files[i]->Path().c_str(),
                  code == STATUS_DATA_FILE_WRITE_RESUMED ? "the kept blocks are written"
                                                         : files[i]->WriteErrorText().c_str());
    const int channel = i == 0 ? kDataFileEventDat : kDataFileEventFra;
    FireEvent(MSG_STATUS_CHANGE, MakeEventWord(0, kDataFileEventInstrument, channel, id_), code);
  }
}

HRESULT CExperimentImpl::NewData(int32_t instrumentID, int32_t commandID) {
  COperationScope op(trace_, lock_, "CExperiment::NewData");
  if (!op.Held()) return E_FAIL;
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
  auto entry = commands_.find(commandID);
  if (entry == commands_.end()) {
    trace_.Output("CExperiment::NewData() - Command not in sent list\n", 2);
    hr = E_FAIL;
  } else if (!entry->second) {
    trace_.Output("CExperiment::NewData() - Galvora Command\n", 2);
  } else {
    channel = entry->second;
    hr = ProcessData(channel, command);
    ReportDataFiles();
    if (command.IsFinished()) channel->NoteReplyTaken();  // in the file, its events posted
    const bool fraChannel = std::find(fraChannels_.begin(), fraChannels_.end(), channel) != fraChannels_.end();
    if (fraChannel) {
      // An FRA channel delivers no readings and is never counted among the
      // active channels: a failed pass is traced, and the sweep's own error
      // handling carries on from the state it left.
      if (FAILED(hr)) trace_.Output("CExperiment::NewData() - Impedance pass failed\n", 2);
    } else if (hr == S_FALSE) {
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

bool CExperimentImpl::CommunicationsErrorDue(const CCommand& command) {
  if (!command.Overdue()) return command.Status() == COMMAND_STATUS_FAILED;
  // A request past its reply time-out that still waits for its late reply
  // is reported once, when it is first seen, whether its reply has come by
  // then or not; its reply is decoded as any other.
  const int32_t id = command.CommandID();
  const bool first = overdueReported_.insert(id).second;
  if (command.IsFinished()) overdueReported_.erase(id);
  return first;
}

HRESULT CExperimentImpl::ProcessData(CChannel* channel, const CCommand& command) {
  if (CommunicationsErrorDue(command))
    FireEvent(MSG_STATUS_CHANGE, channel->Key(), STATUS_INSTRUMENT_COMMUNICATIONS_ERROR);
  if (((channel->Key() >> 24) & 0xFF) == INSTRUMENT_TYPE_7350) return ProcessData7350(channel, command);
  if (((channel->Key() >> 24) & 0xFF) == INSTRUMENT_TYPE_3315) return ProcessData8140(channel, command);
  trace_.Output("CExperiment::ProcessData() - Unknown Instrument type\n", 2);
  return E_FAIL;
}

HRESULT CExperimentImpl::ProcessData7350(CChannel* channel, const CCommand& command) {
  if (!command.IsFinished()) return S_OK;  // a partial reply waits for the rest
  const auto& responses = command.Responses();
  // The reply is read where the command holds it, not copied.
  const std::string_view text = responses.empty() ? std::string_view() : std::string_view(responses.front());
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
    for (;;) {
      size_t before = position;
      hr = channel->ProcessData(text, position, output_.data(), output_.size());
      if (hr != S_FALSE || position == before) break;
    }
  }
  if (stopped && SUCCEEDED(hr)) hr = S_FALSE;
  return hr;
}

HRESULT CExperimentImpl::ExperimentComplete() {
  if (active_ != 0) trace_.Output("CExperiment::ExperimentComplete() Some channels still active\n", 2);
  trace_.Output("CExperiment::ExperimentComplete() No data in results file\n", 2);
  status_ = kStatusComplete;
  for (auto& [id, channel] : commands_)
    if (channel && channel->Instrument()) channel->Instrument()->RemoveCommand(id);
  commands_.clear();
  overdueReported_.clear();
  const int32_t datClosed = dat_ ? dat_->Close() : datapath::kOk;
  if (fra_) fra_->Close();
  // A file that overflowed is closed without its summary: the host hears
  // it before it hears that the run is complete.
  ReportDataFiles();
  // A .dat file whose kept blocks or summary the disk still refuses waits
  // for it, open with them, after the experiment is deleted: the control
  // keeps it, and the host hears which file waits before it hears that the
  // run is complete. Every unit channel that writes to it has stopped.
  // (The FRA channels may still hold the .fra file until they are
  // released: it goes when the experiment does.)
  if (datClosed == datapath::kFalse) control_->KeepWaitingDataFile(std::move(dat_));
  return S_OK;
}

// The engine's parts in its context -----------------------------------------

void AddEngineParts(EngineContext& context) {
  AddFraInstrument(context);
  context.unitChannels = [](CInstrument7350& owner, int32_t) -> std::unique_ptr<CChannel> {
    auto c = std::make_unique<CChannel7350>();
    c->SetReadSize(owner.IsEthernet() ? CChannel7350::kEthernetReadSize : CChannel7350::kMaxReadSize);
    return c;
  };
  context.experiments = [](int32_t id, const std::string& fileName, const std::string& fileIdentifier, int32_t flags,
                           CGalvoraCtrl& control) -> std::unique_ptr<CExperiment> {
    return std::make_unique<CExperimentImpl>(id, fileName, fileIdentifier, flags, control);
  };
}

}  // namespace gctl
