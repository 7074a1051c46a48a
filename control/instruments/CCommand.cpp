/*
 * Holds one command's text, channel, status and collected responses, and lets threads change or
 * copy it under a per-object lock. A command is filled by InitNew, then altered through setters
 * that check their argument, take the lock, write and stamp or store. Copying hands a reader a
 * snapshot and moves the source's mark of which responses have been handed out, while moving takes
 * no lock. Command ids come from one counter shared by the whole process and guarded by its own
 * mutex.
 */
#include "control/instruments/CCommand.h"

#include <mutex>

#include "control/interface/EngineContext.h"

namespace gctl {

CCommand::CCommand(const COutputDebug* trace, const EngineContext* context) : trace_(trace), context_(context) {
  statusTick_ = NowMs();
  if (context_) lock_.SetTimeout(context_->timings.lockTimeoutMs);
  responses_.reserve(10);
}

// Without a context there is no clock, so the current status tick is returned and assigning the
// result to statusTick_ changes nothing.
int64_t CCommand::NowMs() const { return context_ ? context_->clock->NowMs() : statusTick_; }

// The temporary lack of a context does no harm: the assignment brings over the source's trace,
// context and status tick, so the copy keeps the source's status age.
CCommand::CCommand(const CCommand& other) : CCommand(nullptr) { *this = other; }

// Neither lock is taken or moved, so no other thread may be using the source during the move.
CCommand::CCommand(CCommand&& other) noexcept
    : trace_(other.trace_),
      context_(other.context_),
      status_(other.status_),
      statusTick_(other.statusTick_),
      notBeforeMs_(other.notBeforeMs_),
      channel_(other.channel_),
      text_(std::move(other.text_)),
      expectedReplies_(other.expectedReplies_),
      responses_(std::move(other.responses_)),
      responsesHandedOut_(other.responsesHandedOut_),
      commandID_(other.commandID_),
      replyTarget_(std::move(other.replyTarget_)),
      overdue_(other.overdue_) {}

CCommand& CCommand::operator=(CCommand&& other) noexcept {
  if (this == &other) return *this;
  trace_ = other.trace_;
  context_ = other.context_;
  status_ = other.status_;
  statusTick_ = other.statusTick_;
  notBeforeMs_ = other.notBeforeMs_;
  channel_ = other.channel_;
  text_ = std::move(other.text_);
  expectedReplies_ = other.expectedReplies_;
  responses_ = std::move(other.responses_);
  responsesHandedOut_ = other.responsesHandedOut_;
  commandID_ = other.commandID_;
  replyTarget_ = std::move(other.replyTarget_);
  overdue_ = other.overdue_;
  return *this;
}

// Everything is checked before the first write, so E_INVALIDARG leaves the command unchanged.
// Channels 0 to 7 and 255 are accepted; 8 is refused. No lock is taken, and responses already
// collected are kept.
HRESULT CCommand::InitNew(int32_t id, const std::string& text, int32_t channel, const ReplyTarget& target,
                          int32_t status) {
  if (id == 0 || text.empty() || !((channel >= 0 && channel < 8) || channel == 255) || status < 0 || status > 5)
    return E_INVALIDARG;
  commandID_ = id;
  text_ = text;
  channel_ = channel;
  replyTarget_ = target;
  status_ = static_cast<COMMAND_STATUS_CODE>(status);
  statusTick_ = NowMs();
  return S_OK;
}

CCommand& CCommand::operator=(const CCommand& other) {
  if (this == &other) return *this;
  // Source first, then destination; a time-out does not stop the copy.
  bool src = SUCCEEDED(other.lock_.Lock());
  // The two flags remember which locks were obtained, so that only those are released at the end.
  bool dst = SUCCEEDED(lock_.Lock());
  status_ = other.status_;
  channel_ = other.channel_;
  text_ = other.text_;
  expectedReplies_ = other.expectedReplies_;
  responses_.clear();
  for (const auto& r : other.responses_) responses_.push_back(r);
  // The old count must be copied before the source's is raised below. With three responses and one
  // handed out, the copy gets three with a count of 1, leaving two new to its reader, and the
  // source's count becomes 3.
  responsesHandedOut_ = other.responsesHandedOut_;
  commandID_ = other.commandID_;
  statusTick_ = other.statusTick_;
  notBeforeMs_ = other.notBeforeMs_;
  replyTarget_ = other.replyTarget_;
  overdue_ = other.overdue_;
  trace_ = other.trace_;
  context_ = other.context_;
  // The reader of this copy has now seen every response of the source.
  other.responsesHandedOut_ = static_cast<int32_t>(other.responses_.size());
  if (dst) lock_.Unlock();
  if (src) other.lock_.Unlock();
  return *this;
}

// The body must contain no comma outside parentheses, since braces do not stop the preprocessor
// from splitting arguments there. If only the unlock fails, E_FAIL is returned although the change
// has been made.
#define GCTL_SETTER_FRAME(name, body)                                  \
  if (FAILED(lock_.Lock())) {                                          \
    Trace("CCommand::" name " - Couldn't take semaphore\n");           \
    return E_FAIL;                                                     \
  }                                                                    \
  body;                                                                \
  if (FAILED(lock_.Unlock())) {                                        \
    Trace("CCommand::" name " - Couldn't release semaphore\n");        \
    return E_FAIL;                                                     \
  }                                                                    \
  return S_OK;

HRESULT CCommand::SetStatus(int32_t status) {
  if (status < 0 || status > 5) return E_INVALIDARG;
  // The tick restarts on every successful call, even when the status stays the same.
  GCTL_SETTER_FRAME("SetStatus", { status_ = static_cast<COMMAND_STATUS_CODE>(status); statusTick_ = NowMs(); })
}

HRESULT CCommand::SetCommand(const std::string& text) {
  if (text.empty()) return E_INVALIDARG;
  GCTL_SETTER_FRAME("SetCommand", { text_ = text; })
}

HRESULT CCommand::SetChannel(int32_t channel) {
  if (!((channel >= 0 && channel < 8) || channel == 255)) return E_INVALIDARG;
  GCTL_SETTER_FRAME("SetChannel", { channel_ = channel; })
}

HRESULT CCommand::SetCommmandID(int32_t id) {
  if (id == 0) return E_INVALIDARG;
  GCTL_SETTER_FRAME("SetCommmandID", { commandID_ = id; })
}

HRESULT CCommand::SetReplyTarget(const ReplyTarget& target) {
  if (FAILED(lock_.Lock())) return E_FAIL;
  replyTarget_ = target;
  lock_.Unlock();
  return S_OK;
}

HRESULT CCommand::SetNumSends(int32_t count) {
  GCTL_SETTER_FRAME("SetNumSends", { expectedReplies_ = count; })
}

HRESULT CCommand::AddResponse(const std::string& bytes) { return AddResponse(std::string(bytes)); }

// The string is moved from only once the lock is held, so after a failed lock the caller still has
// its bytes.
HRESULT CCommand::AddResponse(std::string&& bytes) {
  GCTL_SETTER_FRAME("AddResponse", { responses_.push_back(std::move(bytes)); })
}

#undef GCTL_SETTER_FRAME

// False can also mean that the lock was not obtained, so it does not prove the opposite order.
bool CCommand::Precedes(const CCommand& other) const {
  if (FAILED(lock_.Lock())) return false;
  bool r = NewPrecedes(other);
  lock_.Unlock();
  return r;
}

const char* CCommand::StatusName(int32_t status) {
  // The order must follow the numeric status values, as the status is the index: 4 gives COMPLETE.
  static const char* const names[] = {"NONE", "UNSENT", "SENT", "PARTIAL_RESPONSE", "COMPLETE", "FAILED"};
  return status >= 0 && status <= 5 ? names[status] : "";
}

int32_t CCommand::NextCommandID() {
  static std::mutex m;
  static int32_t counter = 0;
  std::lock_guard<std::mutex> g(m);
  if (counter <= 0) counter = 1;  // 0 is never issued; after the largest id it starts again at 1
  int32_t id = counter;
  // Wrapping before the increment avoids signed overflow: after INT32_MAX the next id is 1, so ids
  // can repeat from then on.
  counter = (counter == INT32_MAX) ? 1 : counter + 1;
  return id;
}

}  // namespace gctl
