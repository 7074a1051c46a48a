/*
 * Passes bytes between an engine and a unit over loopback TCP and spoils the traffic on request.
 * One thread accepts engine connections, opens a matching one to the unit and keeps the two as a
 * pair. Commands are cut into frames and sent on at once; replies gather in the pair's held text,
 * which is released when no stall is running. Callers arm a fault under m_, and the thread applies
 * it when a fitting command or reply passes, on whichever connection that happens first.
 */
#include "sim/LinkRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "sim/Loopback.h"
#include "sim/SimulatedUnit.h"

namespace gsim {
namespace {

int ConnectToLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

LinkRelay::~LinkRelay() { Stop(); }

bool LinkRelay::Start() {
  if (listenFd_ >= 0) return true;
  if (::pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  listenFd_ = ListenOnLoopback(0, port_);
  if (listenFd_ < 0) return false;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

// The flag is set before the wake, so the loop sees it when poll returns. The descriptors are
// closed after the join, when the thread no longer uses them.
void LinkRelay::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    Wake();
    thread_.join();
  }
  std::lock_guard<std::mutex> g(m_);
  for (auto& p : pairs_) ::close(p.engineFd), ::close(p.unitFd);
  pairs_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  for (int& fd : wakePipe_)
    if (fd >= 0) ::close(fd), fd = -1;
}

void LinkRelay::Wake() {
  char c = 1;
  ssize_t r = ::write(wakePipe_[1], &c, 1);
  (void)r;  // a full pipe wakes the loop all the same
}

void LinkRelay::StallRepliesFor(int64_t ms) {
  {
    std::lock_guard<std::mutex> g(m_);
    stallUntilMs_ = SimulatedUnit::NowMs() + ms;
  }
  // The wake makes Run work out its poll timeout again with the stall in it.
  Wake();
}

void LinkRelay::InjectBeforeNextReply(std::string bytes) {
  std::lock_guard<std::mutex> g(m_);
  inject_ = std::move(bytes);
}

// Measured against the bytes of one receive, not against one frame; 0 disarms it.
void LinkRelay::CloseOnNextReplyOver(size_t bytes) {
  std::lock_guard<std::mutex> g(m_);
  closeOver_ = bytes;
}

size_t LinkRelay::RepliesCut() const {
  std::lock_guard<std::mutex> g(m_);
  return repliesCut_;
}

void LinkRelay::RepeatNextReadingsReply(CopyWhen when, int64_t lateMs) {
  std::lock_guard<std::mutex> g(m_);
  repeatNext_ = true;
  repeatWhen_ = when;
  repeatLateMs_ = lateMs;
}

void LinkRelay::InjectUnaskedReadings(int channel, bool whileARequestWaits) {
  std::lock_guard<std::mutex> g(m_);
  unaskedChannel_ = channel;
  unaskedWaits_ = whileARequestWaits;
}

void LinkRelay::LoseNextEndReply(EndLoss how) {
  std::lock_guard<std::mutex> g(m_);
  loseEnd_ = true;
  endLoss_ = how;
}

size_t LinkRelay::EndRepliesLost() const {
  std::lock_guard<std::mutex> g(m_);
  return endsLost_;
}

void LinkRelay::InjectUnaskedReadingsBehindRepeat(int channel) {
  std::lock_guard<std::mutex> g(m_);
  unaskedChannel_ = channel;
  unaskedWaits_ = false;
  unaskedBehindRepeat_ = true;
}

void LinkRelay::EndStall() {
  {
    std::lock_guard<std::mutex> g(m_);
    // With 0 the stall counts as over, and the wake lets Run release what was held.
    stallUntilMs_ = 0;
  }
  Wake();
}

size_t LinkRelay::FramesAdded() const {
  std::lock_guard<std::mutex> g(m_);
  return framesAdded_;
}

size_t LinkRelay::CopiesWaiting() const {
  std::lock_guard<std::mutex> g(m_);
  size_t n = 0;
  for (const auto& p : pairs_) n += p.late.size();
  return n;
}

namespace {

// The length of the whole frame at the front of `b`: 0 while it is not all
// there, npos when `b` does not start with a frame (those bytes go as they
// come).
size_t FrontFrame(const std::string& b) {
  if (b.size() < 2) return 0;
  if (static_cast<unsigned char>(b[0]) != 0x55 || static_cast<unsigned char>(b[1]) != 0x55) return std::string::npos;
  if (b.size() < 6) return 0;
  // The length, high byte first, covers the whole frame: 55 55 00 00 00 0C starts one of 12 bytes.
  // Under 8 it could not hold the start word, the length and the end word.
  const uint32_t n = (uint32_t(static_cast<unsigned char>(b[2])) << 24) |
                     (uint32_t(static_cast<unsigned char>(b[3])) << 16) |
                     (uint32_t(static_cast<unsigned char>(b[4])) << 8) | uint32_t(static_cast<unsigned char>(b[5]));
  if (n < 8) return std::string::npos;
  return b.size() >= n ? n : 0;
}

// Takes the next piece of `b` to pass on: a whole frame, or bytes that are
// no frame; empty while a frame is not all there.
std::string TakePiece(std::string& b, bool& frame) {
  size_t n = FrontFrame(b);
  frame = n != std::string::npos;
  if (!frame) {
    // Searches from the second byte, so at least one byte goes and the caller's loop moves on,
    // even when a start word with an impossible length is in front.
    n = b.find("\x55\x55", 1);
    if (n == std::string::npos) n = b.size();
  }
  std::string piece = b.substr(0, n);
  b.erase(0, n);
  return piece;
}

}  // namespace

void LinkRelay::CommandBytes(Pair& p, const char* data, size_t n) {
  p.toUnit.append(data, n);
  for (bool frame = false;;) {
    std::string piece = TakePiece(p.toUnit, frame);
    if (piece.empty()) break;
    SendAll(p.unitFd, piece.data(), piece.size());
    if (!frame) continue;
    p.readingsAsked = piece.find("GR") != std::string::npos;
    // The engine's command has gone to the unit: what was to follow it
    // goes to the engine, ahead of that command's reply.
    if (p.unaskedLeft == 1) p.commandSinceReply = true;
    if (!p.onCommand.empty()) {
      // Only put into held: Run sends it at the top of its next pass, unless a stall is on.
      p.held += p.onCommand;
      p.onCommand.clear();
      ++framesAdded_;
    }
    if (unaskedChannel_ == 0) continue;
    char ask[32];
    // The relay's own request follows the engine's command to the unit: channel 3 gives
    // "GR03,15000;". The unit's answer to it is the frame the engine did not ask for.
    std::snprintf(ask, sizeof ask, "GR%02d,15000;", unaskedChannel_);
    const std::string f = SimulatedUnit::PackFrame(ask);
    SendAll(p.unitFd, f.data(), f.size());
    unaskedChannel_ = 0;
    p.unaskedLeft = 2;  // the reply to the engine's command, then the unasked one
    p.unaskedWaits = unaskedWaits_;
    p.behindRepeat = unaskedBehindRepeat_;
    unaskedBehindRepeat_ = false;
    p.commandSinceReply = false;
  }
}

bool LinkRelay::LoseEndReply(Pair& p, const std::string& frame) {
  static const std::string kEnd("\x80\x00\x20\x04", 4);
  // A frame: start word, length, payload, end word.
  if (!loseEnd_ || !p.readingsAsked || frame.size() < 8 + kEnd.size() ||
      frame.compare(frame.size() - 2 - kEnd.size(), kEnd.size(), kEnd) != 0)
    return false;
  loseEnd_ = false;
  ++endsLost_;
  // Pump closes the pair after releasing what is held, so with CutMidReply half the frame is still
  // sent before the reset.
  p.closeNow = true;
  if (endLoss_ == EndLoss::CutMidReply) {
    p.held += frame.substr(0, frame.size() / 2);
    p.reset = true;
  }
  return true;
}

// Decides where one reply goes. After an unasked request, unaskedLeft is 2 until the engine's own
// reply arrives and 1 until the unasked one does, which relies on the unit answering in order. The
// behindRepeat tests come first, as the plain ones would take their frames.
void LinkRelay::ReplyFrame(Pair& p, std::string frame) {
  if (LoseEndReply(p, frame)) return;
  // A readings reply with words, and whether it repeats one passed on.
  const bool readings = p.readingsAsked && frame.size() > 8 + 3;
  // A failed insert means that an equal hash was seen before on this connection; the frame itself
  // is not kept.
  const bool repeat = readings && !p.passedReadings.insert(std::hash<std::string>{}(frame)).second;
  if (p.behindRepeat && p.unaskedLeft == 1) {
    p.unaskedLeft = 0;
    p.behindRepeat = false;
    // Held back until a readings reply repeats an earlier one, then sent right behind it.
    p.waitsForRepeat = std::move(frame);
    return;
  }
  if (repeat && !p.waitsForRepeat.empty()) {
    p.held += frame;
    p.held += p.waitsForRepeat;
    p.waitsForRepeat.clear();
    ++framesAdded_;
    return;
  }
  if (p.behindRepeat && p.unaskedLeft == 2) {
    p.unaskedLeft = 1;
    p.held += frame;
    return;
  }
  if (p.unaskedLeft == 2) {
    p.unaskedLeft = 1;
    if (p.unaskedWaits) {
      p.held += frame;  // the engine's reply goes on; the unasked frame waits for its next command
    } else {
      p.aside = std::move(frame);  // goes on with the unasked frame right behind it
    }
    return;
  }
  if (p.unaskedLeft == 1) {
    p.unaskedLeft = 0;
    // If the engine has already sent its next command, the frame goes straight on, ahead of that
    // command's reply; otherwise CommandBytes releases it later.
    if (p.unaskedWaits && !p.commandSinceReply) {
      p.onCommand = std::move(frame);
      return;
    }
    if (!p.unaskedWaits) p.held += p.aside;
    p.aside.clear();
    ++framesAdded_;
  } else if (repeatNext_ && p.readingsAsked && frame.size() > 8 + 3) {
    repeatNext_ = false;
    switch (repeatWhen_) {
      case CopyWhen::RightBehind:
        p.held += frame;
        ++framesAdded_;
        break;
      case CopyWhen::AfterNextCommand: p.onCommand = frame; break;
      case CopyWhen::Late: p.late.emplace_back(SimulatedUnit::NowMs() + repeatLateMs_, frame); break;
    }
  }
  p.held += frame;
}

// Moves due copies into held and returns the milliseconds to the next one, or -1 when none wait.
// With copies due now and in 300 ms it returns 300.
int64_t LinkRelay::DueCopies(Pair& p) {
  const int64_t now = SimulatedUnit::NowMs();
  int64_t next = -1;
  for (auto it = p.late.begin(); it != p.late.end();) {
    if (it->first <= now) {
      p.held += it->second;
      ++framesAdded_;
      it = p.late.erase(it);
    } else {
      next = next < 0 ? it->first - now : std::min(next, it->first - now);
      ++it;
    }
  }
  return next;
}

void LinkRelay::ReplyBytes(Pair& p, const char* data, size_t n) {
  p.fromUnit.append(data, n);
  for (bool frame = false;;) {
    std::string piece = TakePiece(p.fromUnit, frame);
    if (piece.empty()) break;
    if (frame) ReplyFrame(p, std::move(piece));
    else p.held += piece;
  }
}

bool LinkRelay::Stalled() const {
  std::lock_guard<std::mutex> g(m_);
  return StallLeftMs() > 0;
}

size_t LinkRelay::ReplyBytesHeld() const {
  std::lock_guard<std::mutex> g(m_);
  size_t n = 0;
  for (const auto& p : pairs_) n += p.held.size();
  return n;
}

// Reads shared state without locking: callers hold m_.
int64_t LinkRelay::StallLeftMs() const { return std::max<int64_t>(0, stallUntilMs_ - SimulatedUnit::NowMs()); }

void LinkRelay::Accept() {
  int engine = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (engine < 0) return;
  int unit = ConnectToLoopback(targetPort_);
  if (unit < 0) {
    ::close(engine);  // no instrument behind the relay: the engine sees a closed link
    return;
  }
  int one = 1;
  ::setsockopt(engine, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Taken after the connect, which may block, so the setters are not kept waiting. Run calls
  // Accept before it takes the mutex itself, which must not be locked twice.
  std::lock_guard<std::mutex> g(m_);
  Pair p;
  p.engineFd = engine;
  p.unitFd = unit;
  pairs_.push_back(std::move(p));
}

void LinkRelay::Release(Pair& p) {
  if (p.held.empty()) return;
  SendAll(p.engineFd, p.held.data(), p.held.size());
  passed_ += p.held.size();
  p.held.clear();
}

bool LinkRelay::Pump(Pair& p, bool fromUnit) {
  char buf[65536];
  ssize_t n = ::recv(fromUnit ? p.unitFd : p.engineFd, buf, sizeof buf, MSG_DONTWAIT);
  // False tells Run to close the pair. 0 bytes means that this side has closed; a wake-up without
  // data keeps the pair.
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  if (!fromUnit) {
    CommandBytes(p, buf, static_cast<size_t>(n));
    return true;
  }
  if (closeOver_ > 0 && static_cast<size_t>(n) > closeOver_) {
    closeOver_ = 0;
    ++repliesCut_;
    p.reset = true;
    return false;  // the reply goes with the connection
  }
  if (!inject_.empty()) {
    p.held += inject_;
    inject_.clear();
  }
  ReplyBytes(p, buf, static_cast<size_t>(n));
  // A reply being cut goes out even during a stall, as the pair closes right after.
  if (StallLeftMs() == 0 || p.closeNow) Release(p);
  return !p.closeNow;
}

void LinkRelay::Run() {
  std::vector<pollfd> fds;
  while (!stop_) {
    // The sleep lasts until the next late copy or the stall's end, whichever is sooner, and has no
    // limit when neither is waiting.
    int timeout = -1;
    {
      std::lock_guard<std::mutex> g(m_);
      const int64_t left = StallLeftMs();
      for (auto& p : pairs_) {
        const int64_t due = DueCopies(p);
        if (due >= 0) timeout = timeout < 0 ? static_cast<int>(due) : std::min(timeout, static_cast<int>(due));
      }
      if (left == 0) {
        for (auto& p : pairs_) Release(p);
      } else {
        timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
      }
      fds.clear();
      fds.push_back(pollfd{wakePipe_[0], POLLIN, 0});
      fds.push_back(pollfd{listenFd_, POLLIN, 0});
      for (const auto& p : pairs_) {
        fds.push_back(pollfd{p.engineFd, POLLIN, 0});
        fds.push_back(pollfd{p.unitFd, POLLIN, 0});
      }
    }
    if (::poll(fds.data(), fds.size(), timeout) <= 0) continue;
    if (fds[0].revents) {
      char b[64];
      // Emptied fully, or the next poll would return at once for a wake already served.
      while (::read(wakePipe_[0], b, sizeof b) > 0) {
      }
    }
    if (fds[1].revents & POLLIN) Accept();
    std::lock_guard<std::mutex> g(m_);
    for (size_t i = 2; i + 1 < fds.size(); i += 2) {
      // Looked up by descriptor: pairs erased earlier in this loop shift the others, so positions
      // in fds and pairs_ may no longer match.
      auto it = std::find_if(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.engineFd == fds[i].fd; });
      if (it == pairs_.end()) continue;
      bool open = true;
      if (fds[i].revents) open = Pump(*it, false);
      if (open && fds[i + 1].revents) open = Pump(*it, true);
      if (!open) {
        // One side closed: the other is closed too, as a broken link would
        // be; a link that breaks resets the engine's side.
        if (it->reset) {
          // Linger with a zero time makes close send a reset instead of an ordinary end.
          linger l{1, 0};
          ::setsockopt(it->engineFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(it->engineFd);
        ::close(it->unitFd);
        pairs_.erase(it);
      }
    }
  }
}

}  // namespace gsim
