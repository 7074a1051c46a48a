#pragma once
// One queued command of an instrument: its text, status, replies and who
// is told of each reply. The status time stamp is the engine's 64-bit
// monotonic millisecond clock (plus the sender's bias while unsent).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/threads/CMutexLock.h"
#include "control/threads/COutputDebug.h"
#include "control/interface/GalvoraTypes.h"

namespace gctl {

class CThreadBase;
struct EngineContext;

// Who is told of a command's replies (the command-done message).
struct ReplyTarget {
  enum class Kind { Host, OwnThread, Thread };
  Kind kind = Kind::Host;
  std::weak_ptr<CThreadBase> thread;  // for Kind::Thread

  static ReplyTarget Host() { return {}; }
  static ReplyTarget Own() { return ReplyTarget{Kind::OwnThread, {}}; }
  static ReplyTarget To(std::weak_ptr<CThreadBase> t) { return ReplyTarget{Kind::Thread, std::move(t)}; }
};

class CCommand {
 public:
  // `context` gives the clock of the status time stamps and the lock's
  // time-out; a command without one (a copy to read) keeps its stamps.
  explicit CCommand(const COutputDebug* trace = nullptr, const EngineContext* context = nullptr);
  CCommand(const CCommand& other);
  // Takes over a command that no other thread can see (a new one not yet
  // listed), without its lock.
  CCommand(CCommand&& other) noexcept;
  CCommand& operator=(const CCommand& other);
  // The same for a command leaving the list under the list lock, into one
  // that only its caller sees.
  CCommand& operator=(CCommand&& other) noexcept;
  ~CCommand() = default;

  // Fills a new command, not yet listed, with the checks of the setters (a
  // value they would refuse gives E_INVALIDARG and nothing is set) but
  // without taking its lock: no other thread can see it yet.
  HRESULT InitNew(int32_t id, const std::string& text, int32_t channel, const ReplyTarget& target, int32_t status);

  HRESULT SetStatus(int32_t status);
  HRESULT SetCommand(const std::string& text);
  HRESULT SetChannel(int32_t channel);
  HRESULT SetCommmandID(int32_t id);
  HRESULT SetReplyTarget(const ReplyTarget& target);
  HRESULT SetNumSends(int32_t count);
  HRESULT AddResponse(const std::string& bytes);
  HRESULT AddResponse(std::string&& bytes);
  // True when this command is served before `other` in list order.
  bool Precedes(const CCommand& other) const;
  // The same for a new command that no other thread can see: no lock.
  bool NewPrecedes(const CCommand& other) const {
    return (status_ == other.status_ && statusTick_ < other.statusTick_) || status_ > other.status_;
  }
  void AddBias(int64_t biasMs) { statusTick_ += biasMs; }
  // A command held back until `ms` on the engine's clock is not served
  // before then, whatever its place in the list (0: not held).
  void HoldUntil(int64_t ms) { notBeforeMs_ = ms; }
  int64_t HeldUntil() const { return notBeforeMs_; }
  bool DueAt(int64_t nowMs) const { return nowMs >= notBeforeMs_; }

  COMMAND_STATUS_CODE Status() const { return status_; }
  int64_t StatusTick() const { return statusTick_; }
  int32_t Channel() const { return channel_; }
  const std::string& Text() const { return text_; }
  int32_t ExpectedReplies() const { return expectedReplies_; }
  const std::vector<std::string>& Responses() const { return responses_; }
  int32_t ResponsesHandedOut() const { return responsesHandedOut_; }
  int32_t CommandID() const { return commandID_; }
  const ReplyTarget& Target() const { return replyTarget_; }
  bool IsFinished() const { return status_ == COMMAND_STATUS_COMPLETE || status_ == COMMAND_STATUS_FAILED; }
  // Unties the command from its instrument's trace and engine context (a
  // copy that may outlive the instrument).
  void ClearTrace() {
    trace_ = nullptr;
    context_ = nullptr;
  }
  // The reply time-out has passed while the command stayed on the wire for
  // its late reply (a readings request). Set by the instrument under its
  // list lock; it stays set whatever the command's end.
  bool Overdue() const { return overdue_; }
  void MarkOverdue() { overdue_ = true; }

  static const char* StatusName(int32_t status);
  // The engine-wide command id counter: 1, 2, 3, ...; never 0.
  static int32_t NextCommandID();

 private:
  void Trace(const char* text) const {
    if (trace_) trace_->Output(text, 1);
  }
  // The time of a status change: the engine's clock, or the stamp kept.
  int64_t NowMs() const;

  mutable CMutexLock lock_;
  const COutputDebug* trace_ = nullptr;
  const EngineContext* context_ = nullptr;
  COMMAND_STATUS_CODE status_ = COMMAND_STATUS_NONE;
  int64_t statusTick_ = 0;
  int64_t notBeforeMs_ = 0;
  int32_t channel_ = 0;
  std::string text_;
  int32_t expectedReplies_ = -1;
  std::vector<std::string> responses_;
  mutable int32_t responsesHandedOut_ = 0;
  int32_t commandID_ = 0;
  ReplyTarget replyTarget_;
  bool overdue_ = false;
};

}  // namespace gctl
