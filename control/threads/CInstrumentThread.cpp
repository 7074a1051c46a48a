/*
 * Runs one instrument's connection, send passes, replies and supervision on a single worker
 * thread. The instrument is connected before the message loop starts and disconnected after it
 * ends; in between, each handler takes the lock and checks that the thread is enabled and has an
 * owner. SetOwner has to come before the thread starts, or the connection is skipped.
 */
#include "control/threads/CInstrumentThread.h"

#include "control/instruments/CInstrument.h"

namespace gctl {

// Level 3 lets the entry and exit lines through; the default level of 2 would drop them.
CInstrumentThread::CInstrumentThread() { trace_.SetOutputLevel(3); }

// Ends the loop while this class's overrides still exist; the base destructor would be too late
// for that.
CInstrumentThread::~CInstrumentThread() {
  Enabled(false);
  PostQuit();
  Join();
}

HRESULT CInstrumentThread::SetOwner(CInstrument* owner) {
  if (!owner) return E_INVALIDARG;
  CLockScope l(lock_);
  if (!l.Held()) return E_FAIL;
  owner_ = owner;
  return S_OK;
}

void CInstrumentThread::InitInstance() {
  trace_.Output("CInstrumentThread::InitInstance() Thread Starting\n", 3);
  if (owner_) owner_->Connect();
}

void CInstrumentThread::ExitInstance() {
  {
    CLockScope l(lock_);
    if (!l.Held()) trace_.Output("CInstrumentThread::ExitInstance() Failed to Lock\n", 2);
  }
  // Runs whether or not the lock was obtained, and after it has been released, so a lock time-out
  // cannot leave the instrument connected.
  if (owner_) owner_->Disconnect();
  trace_.Output("CInstrumentThread::ExitInstance() Thread Terminating\n", 3);
}

void CInstrumentThread::OnMessage(uint32_t msg, uint32_t wParam, int64_t lParam) {
  if (msg == MSG_SEND_COMMAND) OnSendCommand();
  else if (msg == MSG_COMMAND_DONE) NewData(wParam, lParam);
}

// Reached from a posted MSG_SEND_COMMAND and from OnDue, when a held command's time has come.
void CInstrumentThread::OnSendCommand() {
  trace_.Output("CInstrumentThread::OnSendCommand()\n", 3);
  {
    CLockScope l(lock_);
    if (!l.Held()) trace_.Output("CInstrumentThread::OnSendCommand() - Failed to Lock\n", 2);
    else if (!IsEnabled()) trace_.Output("CInstrumentThread::OnSendCommand() - Thread dissabled, message ignored\n", 2);
    else if (!owner_) trace_.Output("CInstrumentThread::OnSendCommand() - Invalid Instrument pointer\n", 2);
    else owner_->SendCommandPrivate();
  }
  trace_.Output("CInstrumentThread::OnSendCommand() exit \n", 3);
}

void CInstrumentThread::NewData(uint32_t wParam, int64_t lParam) {
  trace_.Output("CInstrumentThread::NewData()\n", 3);
  {
    CLockScope l(lock_);
    if (!l.Held()) trace_.Output("CInstrumentThread::NewData() - Failed to Lock\n", 2);
    else if (!IsEnabled()) trace_.Output("CInstrumentThread::NewData() - Thread dissabled, message ignored\n", 2);
    else if (!owner_) trace_.Output("CInstrumentThread::NewData() - Invalid Experiment pointer\n", 2);
    else owner_->NewData(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
  }
  trace_.Output("CInstrumentThread::NewData() exit \n", 3);
}

// Without an owner the tick stays on, so OnTimer goes on tracing the missing pointer.
bool CInstrumentThread::WantsTick() const {
  // The supervision has work only while commands are listed.
  return !owner_ || owner_->HasListedCommands();
}

// -1 means nothing is held back. Otherwise the value caps the loop's sleep, and 0 makes the loop
// call OnDue.
int64_t CInstrumentThread::DueInMs() const { return owner_ ? owner_->HeldCommandDueInMs() : -1; }

void CInstrumentThread::OnTimer() {
  trace_.Output("CInstrumentThread::OnTimer()\n", 3);
  {
    CLockScope l(lock_);
    if (!l.Held()) trace_.Output("CInstrumentThread::OnTimer() - Failed to Lock\n", 2);
    else if (!IsEnabled()) {
    } else if (!owner_) trace_.Output("CInstrumentThread::OnTimer() - Invalid Instrument pointer\n", 2);
    else owner_->CheckInstrument();
  }
  trace_.Output("CInstrumentThread::OnTimer() exit \n", 3);
}

}  // namespace gctl
