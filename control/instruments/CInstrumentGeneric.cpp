/*
 * Runs a plain text instrument that has at most one command outstanding. A send pass takes the
 * first unsent entry of commands_, hands its text to the transport and sets awaitingReply_.
 * ReceivedData then completes the first entry marked as sent, clears the flag and asks for another
 * pass if sends are still pending. Both paths take instrumentLock_ before listLock_, and that
 * order must stay the same in each to avoid a deadlock.
 */
#include "control/instruments/CInstrumentGeneric.h"

#include "control/threads/CInstrumentThread.h"

namespace gctl {

// A port of 0 selects the default, so 0 becomes 1999 while 2000 is passed on as given.
CInstrumentGeneric::CInstrumentGeneric(std::shared_ptr<const EngineContext> context, int32_t board,
                                       int32_t address, int32_t port)
    : CInstrument(std::move(context), board, address, port == 0 ? kDefaultPort : port) {
  trace_.Output("CInstrumentGeneric::CInstrumentGeneric()\n", 3);
  type_ = INSTRUMENT_TYPE_GENERIC;
}

CInstrumentGeneric::~CInstrumentGeneric() {
  trace_.Output("CInstrumentGeneric::~CInstrumentGeneric()\n", 3);
  {
    // The lock is given up at the end of this block, so StopThread runs without this thread
    // holding it. A failed lock is only traced and the teardown goes on.
    CLockScope l(instrumentLock_);
    if (!l.Held()) trace_.Output("CInstrumentGeneric::~CInstrumentGeneric() - Failed to Lock\n", 2);
  }
  // Done here and not left to the base class: once this destructor has ended, virtual calls such
  // as SendCommandPrivate no longer reach the overrides of this class.
  StopThread();
  trace_.Output("CInstrumentGeneric::~CInstrumentGeneric() exit \n", 3);
}

void CInstrumentGeneric::Start() {
  CInstrument::Start();
  if (status_ != INSTRUMENT_STATUS_NO_COMMS) {
    channelCount_ = 0;
    if (FAILED(InitInstrument())) {
      trace_.Output("CInstrumentGeneric::CInstrumentGeneric() - Failed to initialise instrument\n", 2);
      status_ = INSTRUMENT_STATUS_NO_COMMS;
    } else {
      // Reached only when both the base class start and InitInstrument succeeded; after a failure
      // of either the thread is not enabled here.
      thread_->Enabled(true);
      status_ = INSTRUMENT_STATUS_READY;
    }
  }
  trace_.Output("CInstrumentGeneric::CInstrumentGeneric() exit \n", 3);
}

// Exchanges nothing with the instrument: success means only that the instrument lock could be
// taken.
HRESULT CInstrumentGeneric::InitInstrument() {
  CLockScope l(instrumentLock_);
  if (!l.Held()) {
    trace_.Output("CInstrumentGeneric::InitInstrument() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CInstrumentGeneric::SendCommandPrivate() {
  trace_.Output("CInstrumentGeneric::SendCommandPrivate()\n", 3);
  CLockScope il(instrumentLock_);
  if (!il.Held()) {
    trace_.Output("CInstrumentGeneric::SendCommandPrivate - Failed to Lock\n", 2);
    return E_FAIL;
  }
  trace_.Output("CInstrumentGeneric::SendCommandPrivate() - Locked\n", 3);
  // E_FAIL stands if the list lock cannot be had. Once it is held the result is S_OK, so a pass
  // with nothing to send, no transport or a reply still due counts as a success.
  HRESULT result = E_FAIL;
  bool sent = false;
  std::string text;
  {
    CLockScope ll(listLock_);
    if (!ll.Held()) {
      trace_.Output("CInstrumentGeneric::SendCommandPrivate() - Failed to Lock List\n", 2);
    } else {
      trace_.Output("CInstrumentGeneric::SendCommandPrivate(...) - Locked List\n", 3);
      result = S_OK;
      CCommand* cmd = nullptr;
      if (!awaitingReply_) {  // one command on the wire at a time
        for (auto& c : commands_)
          if (c.Status() == COMMAND_STATUS_UNSENT) {
            cmd = &c;
            break;
          }
      }
      if (cmd && transport_) {
        // Counted down before the send, so a failed command uses up its count too. With 2 pending,
        // a failure leaves 1 and the request below starts the next pass, because no reply will
        // come to do it.
        if (pendingSends_ > 0) --pendingSends_;
        text = cmd->Text();
        try {
          result = transport_->SendCommand(text, nullptr);
        } catch (...) {
          trace_.Output("CInstrumentGeneric::SendCommandPrivate() - exception caught\n", 1);
          result = E_FAIL;
        }
        if (SUCCEEDED(result)) {
          cmd->SetStatus(COMMAND_STATUS_SENT);
          awaitingReply_ = true;
          sent = true;
        } else {
          cmd->SetStatus(COMMAND_STATUS_FAILED);
          trace_.Output("CInstrumentGeneric::SendCommandPrivate() - Failed to Send command\n", 2);
          TellReplyTarget(*cmd);
          if (pendingSends_ > 0) RequestSendPass();
        }
      }
      trace_.Output("CInstrumentGeneric::SendCommandPrivate(...) - Unlocked List\n", 3);
    }
  }
  if (sent && repliesInSendPass_) {
    // A query gets its answer now; any other text expects none and
    // completes at once with an empty reply.
    HRESULT read = transport_->ReadData(text.find('?') != std::string::npos ? 1 : 0);
    if (FAILED(read)) {
      trace_.Output("CInstrumentGeneric::SendCommandPrivate() - ReadData failed \n", 2);
      // The command stays marked as sent and awaitingReply_ stays set, so further passes send
      // nothing until that changes.
      result = read;
    }
  }
  trace_.Output("CInstrumentGeneric::SendCommandPrivate() - Unlocked\n", 3);
  il.Release();
  trace_.Output("CInstrumentGeneric::SendCommandPrivate() exit \n", 3);
  return result;
}

HRESULT CInstrumentGeneric::ReceivedData(std::string reply) {
  trace_.Output("CInstrumentGeneric::ReceivedData()\n", 3);
  CLockScope il(instrumentLock_);
  if (!il.Held()) {
    trace_.Output("CInstrumentGeneric::ReceivedData() - Failed to Lock\n", 2);
    return E_FAIL;
  }
  trace_.Output("CInstrumentGeneric::ReceivedData() - Locked\n", 3);
  HRESULT hr = E_FAIL;
  {
    CLockScope ll(listLock_);
    if (!ll.Held()) {
      trace_.Output("CInstrumentGeneric::ReceivedData() - Failed to Lock List\n", 2);
    } else {
      trace_.Output("CInstrumentGeneric::ReceivedData(...) - Locked List\n", 3);
      CCommand* cmd = nullptr;
      for (auto& c : commands_)
        if (c.Status() == COMMAND_STATUS_SENT) {
          cmd = &c;
          break;
        }
      // A reply that no sent command is waiting for is dropped and answered with E_FAIL; the queue
      // is not touched.
      if (!cmd) {
        trace_.Output("CInstrumentGeneric::ReceivedData() - Data received, but no command sent\n", 2);
      } else {
        cmd->AddResponse(std::move(reply));
        // Cleared before the next pass is requested, since a pass that finds the flag set picks no
        // command.
        awaitingReply_ = false;
        if (pendingSends_ > 0) RequestSendPass();
        cmd->SetStatus(COMMAND_STATUS_COMPLETE);
        // Told last, when the response and the final status are both in place.
        TellReplyTarget(*cmd);
        hr = S_OK;
      }
      trace_.Output("CInstrumentGeneric::ReceivedData(...) - Unlocked List\n", 3);
    }
  }
  trace_.Output("CInstrumentGeneric::ReceivedData() - Unlocked\n", 3);
  il.Release();
  trace_.Output("CInstrumentGeneric::ReceivedData() exit\n", 3);
  return hr;
}

HRESULT CInstrumentGeneric::CheckInstrument() {
  return SuperviseCommands("CInstrumentGeneric", Timings().genericReplyTimeoutMs, false);
}

// On entry a count of 0 asks for nothing; any other value comes back as 1. Called with eight
// strings and a count of 8, it fills the first and leaves the other seven as they were. An
// information type other than identity or all yields an empty text and still S_OK.
HRESULT CInstrumentGeneric::GetInstrumentInfo(std::vector<std::string>& info, uint32_t& count, int32_t infoType) {
  trace_.Output("CInstrumentGeneric::GetInstrumentInfo()\n", 3);
  if (count != 0) {
    if (info.empty()) info.resize(1);
    info[0] = (infoType == INSTRUMENT_INFO_ALL || infoType == INSTRUMENT_INFO_IDENTITY) ? "Generic Instrument" : "";
    count = 1;
  }
  trace_.Output("CInstrumentGeneric::GetInstrumentInfo() exit \n", 3);
  return S_OK;
}

}  // namespace gctl
