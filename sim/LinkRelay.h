#pragma once
// A TCP relay on 127.0.0.1 between the engine and a simulated instrument:
// each connection accepted on its own ephemeral port is joined to a new
// connection to the instrument's port, and bytes go both ways unchanged.
// Replies (the instrument's bytes) can be stalled for a while: what
// arrives meanwhile is held and passed on in order when the stall ends,
// as a link that stops and recovers delivers it. Commands are never held.
#include <atomic>
#include <cstdint>
#include <mutex>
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
  // Connections closed so far by CloseOnNextReplyOver.
  size_t RepliesCut() const;
  // Reply bytes passed on to the engine so far, and those held now.
  uint64_t ReplyBytesPassed() const { return passed_.load(); }
  size_t ReplyBytesHeld() const;

 private:
  struct Pair {
    int engineFd;
    int unitFd;
    std::string held;  // reply bytes waiting for the stall to end
  };
  void Run();
  void Accept();
  // Moves what is readable on `from`; false when that side has closed.
  bool Pump(Pair& p, bool fromUnit);
  void Release(Pair& p);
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
};

}  // namespace gsim
