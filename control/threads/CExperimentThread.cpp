/*
 * Passes finished commands and timer ticks to the owning experiment, under the thread's lock and
 * only while the thread is enabled. A finished command arrives either as a posted message through
 * OnMessage or directly on the caller's thread through HandleCommandDoneHere, and both end in
 * CommandDone.
 */
#include "control/threads/CExperimentThread.h"

#include "control/experiments/CExperiment.h"

namespace gctl {

// The loop calls this class's overrides, so it must have ended before the base destructor runs.
// Disabling first makes handlers still queued ignore their work.
CExperimentThread::~CExperimentThread() {
  Enabled(false);
  PostQuit();
  Join();
}

HRESULT CExperimentThread::SetOwner(CExperiment* owner) {
  if (!owner) return E_INVALIDARG;
  CLockScope l(lock_);
  if (!l.Held()) return E_FAIL;
  owner_ = owner;
  return S_OK;
}

void CExperimentThread::InitInstance() { trace_.Output("CExperimentThread::InitInstance() Thread Starting\n", 3); }

// Taking the lock and dropping it at once waits, up to the time-out, for a holder on another
// thread to finish.
void CExperimentThread::ExitInstance() {
  { CLockScope l(lock_); }
  trace_.Output("CExperimentThread::ExitInstance() Thread Terminating\n", 3);
}

void CExperimentThread::OnMessage(uint32_t msg, uint32_t wParam, int64_t lParam) {
  if (msg != MSG_COMMAND_DONE) return;
  CLockScope l(lock_);
  CommandDone(l, wParam, lParam);
}

bool CExperimentThread::HandleCommandDoneHere(uint32_t wParam, int64_t lParam) {
  // Never waits: while the experiment is busy (its tick, or a reply from
  // another of its instruments) the message is posted to it instead, so
  // the caller's readings are not held up and nothing is lost to a lock
  // time-out.
  CLockScope l(lock_, 0);
  // The lock is re-entrant, so a caller whose thread already holds it gets through even with a
  // zero wait.
  if (!l.Held()) {
    trace_.Output("CExperimentThread::HandleCommandDoneHere() - Busy, message posted\n", 3);
    return false;
  }
  CommandDone(l, wParam, lParam);
  return true;
}

void CExperimentThread::CommandDone(const CLockScope& l, uint32_t wParam, int64_t lParam) {
  trace_.Output("CExperimentThread::NewData()\n", 3);
  {
    // The lock is tested first, because owner_ may only be read while it is held.
    if (!l.Held()) trace_.Output("CExperimentThread::NewData() - Failed to Lock\n", 2);
    else if (!IsEnabled()) trace_.Output("CExperimentThread::NewData() - Thread dissabled, message ignored\n", 2);
    else if (!owner_) trace_.Output("CExperimentThread::NewData() - Invalid Experiment pointer\n", 2);
    else owner_->NewData(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
  }
  trace_.Output("CExperimentThread::NewData() exit \n", 3);
}

void CExperimentThread::OnTimer() {
  trace_.Output("CExperimentThread::OnTimer()\n", 3);
  {
    CLockScope l(lock_);
    // A disabled thread skips the tick without a warning, unlike a dropped message.
    if (!l.Held()) trace_.Output("CExperimentThread::OnTimer() - Failed to Lock\n", 2);
    else if (!IsEnabled()) {
    } else if (!owner_) trace_.Output("CExperimentThread::OnTimer() - Invalid Experiment pointer\n", 2);
    else owner_->CheckExperiment();
  }
  trace_.Output("CExperimentThread::OnTimer() exit \n", 3);
}

}  // namespace gctl
