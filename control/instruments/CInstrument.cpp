#include "control/instruments/CInstrument.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>

#include "control/interface/CControlWindow.h"
#include "control/threads/CInstrumentThread.h"

namespace gctl {

CInstrument::CInstrument(std::shared_ptr<const EngineContext> context, int32_t board, int32_t address, int32_t port)
    : context_(std::move(context)), address_(address), board_(board), port_(port) {
  listLock_.SetTimeout(Timings().lockTimeoutMs);
  instrumentLock_.SetTimeout(Timings().lockTimeoutMs);
  trace_.Printf(2, "CInstrument::CInstrument() - ( Board: %i, Address: 0x%x, Port: %i )\n", board, address, port);
}

// The start of a constructed instrument: its worker thread connects the
// transport. Traced as the construction it completes.
void CInstrument::Start() {
  thread_ = std::make_shared<CInstrumentThread>();
  thread_->UseTimings(Timings());
  thread_->SetOwner(this);
  if (!thread_->Start()) {
    status_ = INSTRUMENT_STATUS_NO_COMMS;
    trace_.Output("CInstrument::CInstrument() Failed to create comms\n", 1);
  } else if (!signal_.Wait(Timings().connectWaitMs)) {
    // The worker may still be connecting: its transport is not ours to read yet.
    trace_.Output("CInstrument::CInstrument() Timed out creating comms\n", 1);
    status_ = INSTRUMENT_STATUS_NO_COMMS;
    trace_.Output("CInstrument::CInstrument() comms could not connect\n", 1);
  } else {
    signal_.Reset();
    sched_yield();
    if (!transport_) {
      status_ = INSTRUMENT_STATUS_NO_COMMS;
      trace_.Output("CInstrument::CInstrument() Failed to create comms\n", 1);
    } else if (transport_->State() != COMMS_CONNECTED) {
      status_ = INSTRUMENT_STATUS_NO_COMMS;
      trace_.Output("CInstrument::CInstrument() comms could not connect\n", 1);
    }
  }
  trace_.Output("CInstrument::CInstrument() exit \n", 3);
}

// The stop of the worker thread, the first work of the instrument's
// destruction. Traced as the destruction it begins.
void CInstrument::StopThread() {
  if (threadStopped_) return;
  threadStopped_ = true;
  trace_.Output("CInstrument::~CInstrument()\n", 3);
  CLockScope l(instrumentLock_);
  if (!l.Held()) trace_.Output("CInstrument::~CInstrument() - Failed to Lock\n", 2);
  signal_.Reset();
  if (thread_) {
    thread_->Enabled(false);
    EngineClock().SleepMs(10);
    // The worker thread may be waiting for this lock in a handler.
    l.Release();
    thread_->PostQuit();
    if (!signal_.Wait(Timings().lockTimeoutMs)) {
      trace_.Output("CInstrument::~CInstrument() Timed out waiting for comms to close\n", 1);
    } else {
      signal_.Reset();
      sched_yield();
    }
    if (thread_->WaitForEnd(100)) {
      trace_.Output("CInstrument::~CInstrument() - Thread Terminated OK\n", 3);
    } else {
      trace_.Output("CInstrument::~CInstrument() - Thread did not Terminate\n", 1);
    }
    // Whatever the wait gave, nothing the thread uses is released before it ends.
    thread_->Join();
  }
}

void CInstrument::ReleaseChannels(const std::string& className) {
  const std::string name = className + "::~" + className + "()";
  trace_.Output(name + "\n", 3);
  StopThread();
  {
    CLockScope l(instrumentLock_);
    if (!l.Held()) trace_.Output(name + " - Failed to Lock\n", 2);
    for (auto& c : channels_) c.reset();
  }
  trace_.Output(name + " exit \n", 3);
}

void CInstrument::SetSectionFormat(uint32_t maxSection, const std::string& prefix, const std::string& separator,
                                   const std::string& suffix) {
  if (!transport_) return;
  transport_->SetMaxSection(maxSection);
  transport_->SetPrefix(prefix);
  transport_->SetSeparator(separator);
  transport_->SetSuffix(suffix);
}

bool CInstrument::BecomeReady() {
  thread_->Enabled(true);
  status_ = INSTRUMENT_STATUS_READY;
  std::vector<std::string> info(8);
  uint32_t count = 8;
  if (SUCCEEDED(GetInstrumentInfo(info, count, INSTRUMENT_INFO_ALL))) return true;
  status_ = INSTRUMENT_STATUS_NO_COMMS;
  trace_.Output("CInstrument::CInstrument() Failed to communicate with instrument\n", 1);
  return false;
}

CInstrument::~CInstrument() {
  StopThread();
  thread_.reset();
  transport_.reset();
  for (auto& c : channels_) c.reset();
  trace_.Output("CInstrument::~CInstrument() exit \n", 3);
}

bool CInstrument::PostControlMessage(uint32_t msg, uint32_t wParam, int64_t lParam, std::shared_ptr<const void> data) {
  return window_ && window_->Post(msg, wParam, lParam, std::move(data));
}

void CInstrument::SetID(int32_t instrumentID) {
  instrumentID_ = instrumentID;
  for (uint32_t i = 0; i < channelCount_; ++i)
    if (channels_[i]) channels_[i]->SetNumber(static_cast<int32_t>(i));
}

HRESULT CInstrument::Connect() {
  trace_.Output("CInstrument::Connect()\n", 3);
  HRESULT hr = S_OK;
  // The transport is made on the worker thread that serves it.
  if (board_ == kEthernetBoard) {
    if (thread_ && Context().ethernet) transport_ = Context().ethernet(*this, *thread_);
    repliesInSendPass_ = false;
    if (port_ == 0) port_ = kUnitDefaultPort;
  } else if (board_ >= 0 && board_ <= 3) {
    if (thread_ && Context().gpib) transport_ = Context().gpib(*this, *thread_);
  }
  if (transport_) {
    hr = transport_->Connect(board_, address_, port_, &signal_);
    if (FAILED(hr)) {
      trace_.Output("CInstrument::Connect() - Failed to connect to instrument\n", 2);
      status_ = INSTRUMENT_STATUS_NO_COMMS;
    }
  } else {
    status_ = INSTRUMENT_STATUS_NO_COMMS;
    // No transport for a board that has one is a failure of the engine; a
    // board that has none is the caller's bad argument, which the creation
    // refuses.
    if (board_ >= 0 && board_ <= kEthernetBoard)
      PostControlMessage(MSG_STATUS_CHANGE, 0, STATUS_MEMORY_ALLOCATION_FAILURE);
    else
      trace_.Printf(2, "CInstrument::Connect() - Invalid Board number (%i)\n", board_);
    hr = E_FAIL;
    signal_.Set();  // the creator need not wait for a connection that never comes
  }
  trace_.Output("CInstrument::Connect() exit \n", 3);
  return hr;
}

HRESULT CInstrument::Disconnect() {
  trace_.Output("CInstrument::Disconnect()\n", 3);
  transport_.reset();
  signal_.Set();
  trace_.Output("CInstrument::Disconnect() exit \n", 3);
  return S_OK;
}

HRESULT CInstrument::ProcessData(const CCommand&) { return S_OK; }

HRESULT CInstrument::SetAddress(int32_t, int32_t, int32_t, int32_t) { return S_OK; }

HRESULT CInstrument::StoreCalTable(int32_t, const std::string&) {
  trace_.Output("CInstrument::StoreCalTable()\n", 3);
  trace_.Output("CInstrument::StoreCalTable() not supported for this instrument type\n", 2);
  trace_.Output("CInstrument::StoreCalTable() exit\n", 3);
  return E_INVALIDARG;
}

HRESULT CInstrument::OnChannel(const char* name, int32_t channel, const std::function<HRESULT(CChannel&)>& fn) {
  const std::string n(name);
  trace_.Output(n + "()\n", 3);
  HRESULT hr;
  if (channel < 0 || static_cast<uint32_t>(channel) >= channelCount_) {
    trace_.Output(n + "() Bad channel Number\n", 2);
    hr = E_INVALIDARG;
  } else if (!channels_[channel]) {
    trace_.Output(n + "() Channels not created\n", 2);
    hr = E_FAIL;
  } else {
    try {
      hr = fn(*channels_[channel]);
    } catch (...) {
      // Nothing was done: the caller must hear of it.
      trace_.Output(n + "() exception caught\n", 1);
      hr = E_FAIL;
    }
  }
  trace_.Output(n + "() exit\n", 3);
  return hr;
}

HRESULT CInstrument::SetChannelAttribute(int32_t channel, int32_t attributeID, const Variant& value) {
  return OnChannel("CInstrument::SetChannelAttribute", channel,
                   [&](CChannel& c) { return c.SetAttribute(attributeID, value); });
}

HRESULT CInstrument::GetChannelAttribute(int32_t channel, int32_t attributeID, Variant* value) {
  return OnChannel("CInstrument::GetChannelAttribute", channel,
                   [&](CChannel& c) { return c.GetAttribute(attributeID, value); });
}

HRESULT CInstrument::GetChannel(uint32_t index, CChannel** channel, CExperiment* experiment) {
  if (channel) *channel = nullptr;
  trace_.Output("CInstrument::GetChannel()\n", 3);
  HRESULT hr;
  if (!channel || index >= channelCount_ || !experiment) {
    trace_.Output("CInstrument::GetChannel() Invalid Argument\n", 2);
    hr = E_INVALIDARG;
  } else if (!channels_[index]) {
    trace_.Output("CInstrument::GetChannel() Channels not created\n", 2);
    hr = E_FAIL;
  } else {
    try {
      hr = channels_[index]->Request(experiment);
    } catch (...) {
      // The channel is not handed out: the experiment hears it failed.
      trace_.Output("CInstrument::GetChannel() - exception caught\n", 1);
      hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) *channel = channels_[index].get();
  }
  trace_.Output("CInstrument::GetChannel() exit\n", 3);
  return hr;
}

HRESULT CInstrument::GetRealtimeData(Reading* buffer, uint32_t& available) {
  trace_.Output("CInstrument::GetRealtimeData()\n", 3);
  if (!buffer || available == 0) {
    trace_.Output("CInstrument::GetRealtimeData() - Invlaid Arguments\n", 1);
    return E_INVALIDARG;
  }
  // Asked on the host's thread by the readings timer, which never waits
  // for the instrument's lock: a send pass holds it through every section
  // pause of a long command, and through the pause after each readings
  // request, so a tick that waited would freeze the host and one that
  // skipped a locked instrument would miss most of a busy unit's ticks.
  // None is needed: the channels are made with the instrument and live as
  // long as it does (the caller holds it), and each channel's newest set
  // has a lock of its own.
  HRESULT hr = S_OK;
  uint32_t total = available;
  for (uint32_t i = 0; i < channelCount_; ++i) {
    if (!channels_[i]) continue;
    try {
      hr = channels_[i]->GetRealtimeData(buffer + (total - available), available);
    } catch (...) {
      // The readings gathered so far are kept; the rest wait for the next tick.
      trace_.Output("CInstrument::GetRealtimeData() - exception caught\n", 1);
      hr = E_FAIL;
    }
    if (FAILED(hr)) break;
  }
  trace_.Output("CInstrument::GetRealtimeData() exit\n", 3);
  return hr;
}

void CInstrument::TellReplyTarget(const CCommand& command) {
  const ReplyTarget& t = command.Target();
  uint32_t id = static_cast<uint32_t>(instrumentID_.load());
  switch (t.kind) {
    case ReplyTarget::Kind::Host:
      PostControlMessage(MSG_COMMAND_DONE, id, command.CommandID());
      break;
    case ReplyTarget::Kind::OwnThread:
      if (thread_) thread_->PostThreadMessage(MSG_COMMAND_DONE, id, command.CommandID());
      break;
    case ReplyTarget::Kind::Thread:
      if (thread_ && thread_->OnThisThread()) {
        // The reply is read on this thread, once the handler that received
        // it has let go of the transport and the instrument's locks (the
        // reader takes its own locks first, then the list lock). A reader
        // that takes its messages only on its own thread gets the message.
        const int32_t commandID = command.CommandID();
        thread_->PostTask([target = t.thread, id, commandID] {
          if (auto th = target.lock())
            if (!th->HandleCommandDoneHere(id, commandID)) th->PostThreadMessage(MSG_COMMAND_DONE, id, commandID);
        });
      } else if (auto th = t.thread.lock()) {
        th->PostThreadMessage(MSG_COMMAND_DONE, id, command.CommandID());
      }
      break;
  }
}

HRESULT CInstrument::SuperviseCommands(const char* className, int64_t replyTimeoutMs, bool partialOnWire) {
  const std::string n = std::string(className) + "::CheckInstrument()";
  // A frame that stops half way is never completed by the bytes that
  // follow it: they belong to later replies. It goes with its connection,
  // and the command it answered fails below.
  if (transport_ && transport_->HeldBytes() > 0 && NowMs() - transport_->HeldSinceMs() > replyTimeoutMs)
    DropLink(n, "Reply frame not completed in time");
  bool dropLink = false;
  {
    CLockScope ll(listLock_);
    if (!ll.Held()) {
      trace_.Output(n + " - Failed to Lock List\n", 2);
      return E_FAIL;
    }
    const int64_t now = NowMs();
    if (awaitingReply_) {
      CCommand* cmd = nullptr;
      for (auto& c : commands_)
        if (c.Status() == COMMAND_STATUS_SENT || (partialOnWire && c.Status() == COMMAND_STATUS_PARTIAL_RESPONSE)) {
          cmd = &c;
          break;
        }
      if (cmd) {
        const int64_t waited = now - cmd->StatusTick();
        if (waited > replyTimeoutMs && WaitsForLateReply(*cmd, waited)) MarkOverdue(n, *cmd);
        else if (waited > replyTimeoutMs) dropLink = FailOnWire(n, *cmd);
      } else if (removedOnWire_ && now - removedOnWire_->StatusTick() <= replyTimeoutMs && ReplyMayStillCome()) {
        // The command on the wire was removed: its reply is still due
        // within its time-out, and is told apart when it comes.
      } else {
        trace_.Output(n + " - Sending but no Command\n", 2);
        // The command on the wire was removed before its reply came: that
        // reply would be taken for the next command's.
        dropLink = DistrustsLateReplies() && ReplyMayStillCome();
        awaitingReply_ = false;
        removedOnWire_.reset();
        if (pendingSends_ > 0) RequestSendPass();
      }
    } else if (pendingSends_ > 0) {
      // Nothing on the wire but commands waiting: a lost send request must
      // not hold the queue up for good.
      for (const auto& c : commands_)
        if (c.Status() == COMMAND_STATUS_UNSENT) {
          RequestSendPass();
          break;
        }
    }
    for (auto it = commands_.begin(); it != commands_.end();) {
      if (it->IsFinished() && now - it->StatusTick() > Timings().purgeMs) it = commands_.erase(it);
      else ++it;
    }
    ListChanged();
  }
  // The send pass asked for above runs after this: the next command goes
  // out on the new connection.
  if (dropLink) DropLink(n, "A reply that answers no command may still come");
  return E_FAIL;  // the thread ignores the result
}

bool CInstrument::FailOnWire(const std::string& name, CCommand& command) {
  command.SetStatus(COMMAND_STATUS_FAILED);
  if (!command.Overdue()) {
    trace_.Output(name + " - No response to Command\n", 2);
  } else {
    trace_.Printf(2, "%s - Gave up waiting for the late reply to Command ID (%i)\n", name.c_str(), command.CommandID());
  }
  // A command whose send failed never reached the instrument: nothing of
  // it can be lost or come late.
  const bool dropLink = command.CommandID() != unsentID_ && ReplyLost(command);
  TellReplyTarget(command);
  awaitingReply_ = false;
  if (pendingSends_ > 0) RequestSendPass();
  return dropLink;
}

bool CInstrument::ReplyMayStillCome() const {
  if (!transport_ || !transport_->IsEthernet()) return false;
  if (transport_->ConnectionNumber() != wireConnection_ || transport_->State() != COMMS_CONNECTED) return false;
  return transport_->HeldBytes() > 0 || transport_->GetReceivedCount() == wireReceived_;
}

void CInstrument::NoteWireActivity() {
  if (!transport_) return;
  wireConnection_ = transport_->ConnectionNumber();
  wireReceived_ = transport_->GetReceivedCount();
}

void CInstrument::DropLink(const std::string& name, const char* why) {
  if (!transport_) return;
  trace_.Printf(2, "%s - %s: the connection is made again\n", name.c_str(), why);
  transport_->DropConnection();
}

bool CInstrument::WaitsForLateReply(const CCommand& command, int64_t waitedMs) {
  // Over TCP the unit answers every command in order, so a reply that comes
  // on the connection the command went out on, while the command is still
  // on the wire, is its own; a closed or new connection brings no reply.
  return AwaitsLateReply(command) && command.CommandID() != unsentID_ && IsEthernet() &&
         waitedMs <= Timings().overdueReplyMs && transport_ && transport_->State() == COMMS_CONNECTED &&
         transport_->ConnectionNumber() == wireConnection_;
}

void CInstrument::MarkOverdue(const std::string& name, CCommand& command) {
  if (command.Overdue()) return;  // told once
  command.MarkOverdue();
  trace_.Output(name + " - No response to Command\n", 2);
  trace_.Printf(2, "%s - Command ID (%i) overdue: waiting for its late reply\n", name.c_str(), command.CommandID());
  TellReplyTarget(command);
}

void CInstrument::NoteHeldCommands(const CCommand* serving) {
  int64_t due = kNoneHeld;
  // With a command on the wire nothing is served before its reply, whose
  // send pass looks at the held commands again.
  if (!awaitingReply_)
    for (const auto& c : commands_)
      if (&c != serving && c.Status() == COMMAND_STATUS_UNSENT && c.HeldUntil() != 0)
        due = std::min(due, c.HeldUntil());
  heldDueMs_.store(due, std::memory_order_relaxed);
}

int64_t CInstrument::HeldCommandDueInMs() const {
  const int64_t due = heldDueMs_.load(std::memory_order_relaxed);
  if (due == kNoneHeld) return -1;
  return std::max<int64_t>(0, due - NowMs());
}

bool CInstrument::RequestSendPass() { return thread_ && thread_->PostThreadMessage(MSG_SEND_COMMAND); }

HRESULT CInstrument::SendCommand(const std::string& text, int32_t* commandID, int64_t biasMs,
                                 const ReplyTarget& target, int32_t channel, int64_t notBeforeMs) {
  trace_.Output("CInstrument::SendCommand(...)\n", 3);
  // Until the command is in the list the caller holds no id: an id that no
  // command carries would never complete.
  if (commandID) *commandID = 0;
  if (text.empty()) return E_INVALIDARG;
  const bool dump = text == "<*>Dump";
  CCommand cmd(&trace_, context_.get());
  int32_t id = CCommand::NextCommandID();
  HRESULT hr = cmd.InitNew(id, text, channel, target, COMMAND_STATUS_UNSENT);
  cmd.AddBias(biasMs);
  const bool held = notBeforeMs > NowMs();
  if (held) cmd.HoldUntil(notBeforeMs);
  if (SUCCEEDED(hr) && dump) {
    std::string dumpText;
    DumpCommandList(&dumpText);
    if (!dumpText.empty()) {
      trace_.Output("ID\tTime\tState\tCommand\n", 2);
      trace_.Output(dumpText, 2);
    }
    if (type_ == INSTRUMENT_TYPE_7350) cmd.AddResponse("00:");
    cmd.SetStatus(COMMAND_STATUS_COMPLETE);
  }
  if (FAILED(hr)) return hr;

  CLockScope l(listLock_);
  if (!l.Held()) {
    trace_.Output("CInstrument::SendCommand(...) - Failed to Lock List\n", 2);
    return E_FAIL;
  }
  trace_.Output("CInstrument::SendCommand(...) - Locked List\n", 3);
  const int64_t heldBefore = heldDueMs_.load(std::memory_order_relaxed);
  auto it = commands_.begin();
  while (it != commands_.end() && !cmd.NewPrecedes(*it)) ++it;
  const CCommand& listed = *commands_.insert(it, std::move(cmd));
  ListChanged();
  if (commandID) *commandID = id;
  if (dump) {
    TellReplyTarget(listed);
  } else {
    // An idle thread may wait only for held commands: a command due now
    // wakes it, a held one only when it falls due before those.
    if (!awaitingReply_ && (held ? notBeforeMs < heldBefore : pendingSends_ == 0 || heldBefore != kNoneHeld)) {
      if (!RequestSendPass()) trace_.Output("CInstrument::SendCommand(...) - Failed to Send Event\n", 2);
    }
    ++pendingSends_;
  }
  trace_.Output("CInstrument::SendCommand(...) - Unlocked List\n", 3);
  l.Release();
  trace_.Output("CInstrument::SendCommand(...) exit \n", 3);
  return hr;
}

HRESULT CInstrument::GetCommand(int32_t commandID, CCommand* copy) {
  trace_.Output("CInstrument::GetCommand()\n", 3);
  CLockScope l(listLock_);
  if (!l.Held()) {
    trace_.Output("CInstrument::GetCommand() - Failed to Lock List\n", 2);
    return E_FAIL;
  }
  trace_.Output("CInstrument::GetCommand() - Locked List\n", 3);
  HRESULT hr = E_FAIL;
  for (auto& c : commands_) {
    if (c.CommandID() == commandID) {
      if (copy) {
        *copy = c;
        copy->ClearTrace();  // the copy may outlive this instrument
      }
      hr = S_OK;
      break;
    }
  }
  trace_.Output("CInstrument::GetCommand() - Unlocked List\n", 3);
  return hr;
}

HRESULT CInstrument::TakeCommand(int32_t commandID, CCommand* out) {
  trace_.Output("CInstrument::TakeCommand()\n", 3);
  if (!out) return E_INVALIDARG;
  CLockScope l(listLock_);
  if (!l.Held()) {
    trace_.Output("CInstrument::TakeCommand() - Failed to Lock List\n", 2);
    return E_FAIL;
  }
  for (auto it = commands_.begin(); it != commands_.end(); ++it) {
    if (it->CommandID() != commandID) continue;
    if (it->IsFinished()) {
      *out = std::move(*it);
      commands_.erase(it);
      ListChanged();
    } else {
      *out = *it;
    }
    out->ClearTrace();  // the copy may outlive this instrument
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CInstrument::RemoveCommand(int32_t commandID) {
  trace_.Output("CInstrument::RemoveCommand()\n", 3);
  CLockScope l(listLock_);
  if (!l.Held()) {
    trace_.Output("CInstrument::RemoveCommand() - Failed to Lock List\n", 2);
    return E_FAIL;
  }
  trace_.Output("CInstrument::RemoveCommand() - Locked List\n", 3);
  HRESULT hr = E_FAIL;
  for (auto it = commands_.begin(); it != commands_.end(); ++it) {
    if (it->CommandID() != commandID) continue;
    if (!it->IsFinished()) trace_.Output("CInstrument::RemoveCommand() - Removing incomplete command\n", 2);
    const bool onWire = it->Status() == COMMAND_STATUS_SENT || it->Status() == COMMAND_STATUS_PARTIAL_RESPONSE;
    // Where replies carry no command id, the reply of a command removed on
    // the wire is told apart from one out of step when it comes.
    if (awaitingReply_ && onWire && DistrustsLateReplies()) removedOnWire_.emplace(std::move(*it));
    commands_.erase(it);
    ListChanged();
    hr = S_OK;
    break;
  }
  trace_.Output("CInstrument::RemoveCommand() - Unlocked List\n", 3);
  return hr;
}

size_t CInstrument::CommandCount() {
  CLockScope l(listLock_);
  return l.Held() ? commands_.size() : 0;
}

HRESULT CInstrument::DumpCommandList(std::string* text) {
  if (!text) return E_INVALIDARG;
  text->clear();
  CLockScope l(listLock_);
  if (!l.Held()) {
    trace_.Output("CInstrument::DumpCommandList(...) - Failed to Lock List\n", 2);
    return E_FAIL;
  }
  trace_.Output("CInstrument::DumpCommandList(...) - Locked List\n", 3);
  int64_t now = NowMs();
  char line[64];
  for (const auto& c : commands_) {
    std::snprintf(line, sizeof line, "%i\t%lli\t", c.CommandID(), static_cast<long long>(now - c.StatusTick()));
    text->append(line);
    text->append(CCommand::StatusName(c.Status()));
    text->push_back('\t');
    text->append(c.Text());
    text->push_back('\n');
  }
  trace_.Output("CInstrument::DumpCommandList(...) - Unlocked List\n", 3);
  return S_OK;
}

HRESULT CInstrument::NewData(int32_t instrumentID, int32_t commandID) {
  trace_.Output("CInstrument::NewData()\n", 3);
  CLockScope l(instrumentLock_);
  if (!l.Held()) {
    trace_.Output("CInstrument::NewData() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  trace_.Output("CInstrument::NewData() - Locked\n", 3);
  HRESULT hr;
  CCommand copy;
  if (instrumentID != instrumentID_.load()) {
    trace_.Output("CInstrument::NewData() - Command is not for this instruemnt\n", 1);
    hr = E_INVALIDARG;
  } else if (FAILED(GetCommand(commandID, &copy))) {
    trace_.Printf(2, "CInstrument::NewData() - Bad Command ID (%i)\n", commandID);
    hr = E_INVALIDARG;
  } else {
    try {
      hr = ProcessData(copy);
    } catch (...) {
      trace_.Output("CInstrument::NewData() - exception caught\n", 1);
      hr = E_FAIL;
    }
    if (copy.IsFinished()) {
      RemoveCommand(commandID);
      trace_.Printf(3, "CInstrument::NewData() - Removed Command ID (%i)\n", commandID);
    }
  }
  trace_.Output("CInstrument::NewData() - Unlocked\n", 3);
  l.Release();
  trace_.Output("CInstrument::NewData() exit\n", 3);
  return hr;
}

}  // namespace gctl
