#pragma once
// A TCP relay on 127.0.0.1 between the engine and a simulated instrument:
// each connection accepted on its own ephemeral port is joined to a new
// connection to the instrument's port, and bytes go both ways unchanged.
// Replies (the instrument's bytes) can be stalled for a while: what
// arrives meanwhile is held and passed on in order when the stall ends,
// as a link that stops and recovers delivers it. Commands are never held.
// Frame by frame it can also repeat a reply, or add a readings frame that
// no command of the engine asked for.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gsim {

class LinkRelay {
 public:
  explicit LinkRelay(uint16_t targetPort) : targetPort_(targetPort) {}
  ~LinkRelay();
  LinkRelay(const LinkRelay&) = delete;
  LinkRelay& operator=(const LinkRelay&) = delete;

  bool Start();  // binds 127.0.0.1 (ephemeral port) and starts relaying
  void Stop();
  uint16_t Port() const { return port_; }

  // Holds every reply byte from now for `ms` milliseconds.
  void StallRepliesFor(int64_t ms);
  bool Stalled() const;
  // Puts `bytes` in front of the next reply bytes (a frame cut short: a
  // header announcing more than follows).
  void InjectBeforeNextReply(std::string bytes);
  // The next reply longer than `bytes` is lost in flight: the relay closes
  // both sides of its connection instead of passing it on.
  void CloseOnNextReplyOver(size_t bytes);
  // Connections closed so far by CloseOnNextReplyOver. The link breaks:
  // the engine's side is reset, not closed in order.
  size_t RepliesCut() const;
  // When the copy of a reply sent twice reaches the engine.
  enum class CopyWhen {
    RightBehind,       // right behind the reply
    AfterNextCommand,  // right after the engine's next command has gone to the unit
    Late,              // a given time after the reply
  };
  // The next reply to a readings request of the engine that holds more
  // than a reply code is passed on twice, the copy as `when` says (Late:
  // `lateMs` after the reply).
  void RepeatNextReadingsReply(CopyWhen when = CopyWhen::RightBehind, int64_t lateMs = 0);
  // Right after the engine's next command the relay asks the unit itself
  // for channel `channel`'s (1-8) readings: a readings frame no command of
  // the engine asked for, holding readings taken out of that channel's
  // buffer. It is passed on right behind the reply to that command, or,
  // `whileARequestWaits`, right after the engine's next command after that
  // has gone to the unit, ahead of that command's reply.
  void InjectUnaskedReadings(int channel, bool whileARequestWaits = false);
  // The same frame, asked for right after the engine's next command, is
  // kept back and passed on right behind the first later reply to a
  // readings request that repeats the words of a reply passed on before
  // (a channel that sends the same words as another): it comes for the
  // request the engine holds that repeat for.
  void InjectUnaskedReadingsBehindRepeat(int channel);
  // How the next readings reply that holds a channel's end of schedule
  // (its last words 8000 2004) is lost: the link breaks half way through
  // it (the engine's side is reset), or the reply is lost and the link
  // closed in order right after it, as a unit that closes once it has sent
  // it would be seen through a link that lost the frame.
  enum class EndLoss { CutMidReply, ThenOrderlyClose };
  void LoseNextEndReply(EndLoss how);
  // Replies holding a channel's end lost so far.
  size_t EndRepliesLost() const;
  // Ends a stall now: what is held is passed on.
  void EndStall();
  // Frames changed so far by the two above.
  size_t FramesAdded() const;
  // Late copies not yet due.
  size_t CopiesWaiting() const;
  // Reply bytes passed on to the engine so far, and those held now.
  uint64_t ReplyBytesPassed() const { return passed_.load(); }
  size_t ReplyBytesHeld() const;

 private:
  struct Pair {
    int engineFd = -1;
    int unitFd = -1;
    std::string held;      // reply bytes waiting for the stall to end
    std::string toUnit;    // bytes of a command frame not yet complete
    std::string fromUnit;  // bytes of a reply frame not yet complete
    int unaskedLeft = 0;   // replies to go until the unasked one (2, 1; 0: none)
    std::string aside;     // the reply the unasked frame comes behind
    bool unaskedWaits = false;     // the unasked frame goes after the engine's next command
    bool commandSinceReply = false;  // that command has gone to the unit already
    std::string onCommand;         // a frame passed on after the engine's next command
    bool readingsAsked = false;    // the engine's last command asked for readings
    std::vector<std::pair<int64_t, std::string>> late;  // copies and when they are due
    bool reset = false;    // the link breaks: the engine's side is reset
    bool closeNow = false;  // the link ends once what is held has gone
    bool behindRepeat = false;      // the unasked frame waits for a repeated reply
    std::string waitsForRepeat;     // that frame, kept back
    std::set<size_t> passedReadings;  // the words of readings replies passed on (hashes)
  };
  void Run();
  void Accept();
  // Moves what is readable on `from`; false when that side has closed.
  bool Pump(Pair& p, bool fromUnit);
  // Passes on the whole frames of `bytes` (anything else as it comes),
  // with the frame faults asked for.
  void CommandBytes(Pair& p, const char* data, size_t n);
  void ReplyBytes(Pair& p, const char* data, size_t n);
  void ReplyFrame(Pair& p, std::string frame);
  void Release(Pair& p);
  // Moves the late copies that are due into what is passed on; answers the
  // milliseconds to the next one (-1: none). Under m_.
  int64_t DueCopies(Pair& p);
  void Wake();
  int64_t StallLeftMs() const;  // under m_

  uint16_t targetPort_;
  uint16_t port_ = 0;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> passed_{0};
  mutable std::mutex m_;
  std::vector<Pair> pairs_;
  int64_t stallUntilMs_ = 0;
  std::string inject_;        // goes in front of the next reply bytes
  size_t closeOver_ = 0;      // 0: no reply is cut
  size_t repliesCut_ = 0;
  bool repeatNext_ = false;
  CopyWhen repeatWhen_ = CopyWhen::RightBehind;
  int64_t repeatLateMs_ = 0;
  int unaskedChannel_ = 0;    // 0: no unasked frame
  bool unaskedWaits_ = false;
  bool unaskedBehindRepeat_ = false;
  size_t framesAdded_ = 0;
  bool loseEnd_ = false;
  EndLoss endLoss_ = EndLoss::CutMidReply;
  size_t endsLost_ = 0;
  // Whether the reply frame holds a channel's end, and loses it as asked.
  bool LoseEndReply(Pair& p, const std::string& frame);
};

}  // namespace gsim
