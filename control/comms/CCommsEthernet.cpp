/*
 * Carries an instrument's commands and replies over a TCP client socket, each wrapped in a
 * length-prefixed frame. Attempt opens every connection; one that can't finish at once is
 * completed by OnConnect, called from a worker-thread socket event or from a sender that waits.
 * SendCommand makes sure of a connection before the base class sends, and SendCommandSection packs
 * and writes one frame. Arriving bytes collect in buffer_, where ReadData cuts out complete frames
 * and passes their payloads to the owner. The socket, held_ and state_ are shared by both
 * directions, so ReadData, SendCommand and DropConnection take lock_.
 */
#include "control/comms/CCommsEthernet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "control/instruments/CInstrument.h"
#include "control/threads/CSignal.h"
#include "control/threads/CThreadBase.h"

namespace gctl {

// Opens no socket; that waits for the first Connect. A null thread is tolerated, but then no
// socket events arrive, and data is read only when ReadData or ReadArrived is called.
CCommsEthernet::CCommsEthernet(CInstrument* owner, CThreadBase* thread)
    : CCommsInterface(owner, kBufferSize), thread_(thread) {}

CCommsEthernet::~CCommsEthernet() {
  trace_.Output("CCommsEthernet::~CCommsEthernet()\n", 3);
  CLockScope l(lock_);
  if (!l.Held()) trace_.Output("CCommsEthernet::~CCommsEthernet() - Failed to Lock\n", 2);
  else trace_.Output("CCommsEthernet::~CCommsEthernet() - Locked\n", 3);
  // Also removes the watch on the worker thread, whose callback holds a raw pointer to this object
  // and must not outlive it.
  CloseSocket();
  owner_ = nullptr;
  trace_.Output("CCommsEthernet::~CCommsEthernet() - Unlocked\n", 3);
  l.Release();
  trace_.Output("CCommsEthernet::~CCommsEthernet() exit \n", 3);
}

std::string CCommsEthernet::PackFrame(const char* payload, size_t length) {
  // The length counts the whole frame, not just the payload: "ST?" gives n = 3 + 8 = 11, sent as
  // 55 55 00 00 00 0B, the three characters, then AA AA. Shifting out the bytes makes the order
  // independent of the host's.
  uint32_t n = static_cast<uint32_t>(length + kFrameOverhead);
  std::string f;
  f.reserve(n);
  f.push_back('\x55');
  f.push_back('\x55');
  f.push_back(static_cast<char>(n >> 24));
  f.push_back(static_cast<char>(n >> 16));
  f.push_back(static_cast<char>(n >> 8));
  f.push_back(static_cast<char>(n));
  f.append(payload, length);
  f.push_back('\xAA');
  f.push_back('\xAA');
  return f;
}

namespace {

void DropFront(std::vector<unsigned char>& buf, uint32_t& held, uint32_t count) {
  // Dropping as much as is held, or more, just empties the buffer; this also keeps held - count
  // from wrapping below zero.
  if (count >= held) {
    held = 0;
    return;
  }
  // Source and target overlap whenever fewer bytes are dropped than kept, so memcpy would not do
  // here.
  std::memmove(buf.data(), buf.data() + count, held - count);
  held -= count;
}

// Drops the bytes in front of the next start word after offset `from`.
void Resync(std::vector<unsigned char>& buf, uint32_t& held, uint32_t from) {
  // Callers pass 1 or 2, so at least one byte goes on each call. That guarantees progress in
  // ReadData's loop, which calls UnpackFrame again after every discard.
  uint32_t k = from;
  while (k + 1 < held && !(buf[k] == 0x55 && buf[k + 1] == 0x55)) ++k;
  // A lone 0x55 at the end may be the first half of the next start word.
  if (k + 1 >= held) k = (held > 0 && buf[held - 1] == 0x55 && held - 1 >= from) ? held - 1 : held;
  DropFront(buf, held, k);
}

// Socket errors that end a connection attempt as a time-out or refusal,
// with the number its trace line gives (the classic sockets error number,
// as the diagnostics have always shown it); 0 for any other error.
int ConnectFailureNumber(int error) {
  // Linux numbers these errors differently: ECONNREFUSED is 111 there but is traced as 61. That is
  // why the values are spelled out instead of printing errno.
  switch (error) {
    case EFAULT: return 14;
    case EINVAL: return 22;
    case EMFILE: return 24;
    case ENOTSOCK: return 38;
    case EDESTADDRREQ: return 39;
    case EAFNOSUPPORT: return 47;
    case EADDRINUSE: return 48;
    case EADDRNOTAVAIL: return 49;
    case ENETUNREACH: return 51;
    case ENOBUFS: return 55;
    case EISCONN: return 56;
    case ENOTCONN: return 57;
    case ETIMEDOUT: return 60;
    case ECONNREFUSED: return 61;
    default: return 0;
  }
}

}  // namespace

FrameUnpack CCommsEthernet::UnpackFrame(std::vector<unsigned char>& buf, uint32_t& held) {
  FrameUnpack r;
  // Nothing is judged before 8 bytes are held, the size of an empty frame; this also keeps the
  // header reads below within valid bytes.
  if (held < kFrameOverhead) return r;
  if (!(buf[0] == 0x55 && buf[1] == 0x55)) {
    // Search from 1, since byte 1 may itself begin the real start word.
    Resync(buf, held, 1);
    r.kind = FrameUnpack::Kind::Discarded;
    return r;
  }
  // Each byte is widened to unsigned first, as shifting a promoted int by 24 could run into the
  // sign bit.
  uint32_t n = (uint32_t(buf[2]) << 24) | (uint32_t(buf[3]) << 16) | (uint32_t(buf[4]) << 8) | uint32_t(buf[5]);
  // The limit is the buffer's full size, not the bytes held. A longer frame could never be
  // completed, so waiting for it would block reception for good.
  if (n < kFrameOverhead || n > buf.size()) {
    // Start at 2 to step over the start word just rejected; from 0 the same bad frame would be
    // found again.
    Resync(buf, held, 2);
    r.kind = FrameUnpack::Kind::Discarded;
    return r;
  }
  // A plausible but incomplete frame stays untouched, and the next call parses it again from its
  // first byte.
  if (held < n) return r;
  if (!(buf[n - 2] == 0xAA && buf[n - 1] == 0xAA)) {
    Resync(buf, held, 2);
    r.kind = FrameUnpack::Kind::Discarded;
    return r;
  }
  r.kind = FrameUnpack::Kind::Frame;
  // The payload lies between the 6 header bytes and the 2 end bytes: with n = 11 it is bytes 6 to
  // 8. An n of 8 is a valid frame with an empty payload.
  r.payload.assign(reinterpret_cast<const char*>(buf.data()) + 6, n - kFrameOverhead);
  DropFront(buf, held, n);
  return r;
}

HRESULT CCommsEthernet::Connect(int32_t board, int32_t address, int32_t port, CSignal* connectSignal) {
  trace_.Output("CCommsEthernet::Connect(...)\n", 3);
  connectSignal_ = connectSignal;
  HRESULT hr = S_OK;
  if (board != 4) {
    trace_.Output("CCommsEthernet::Connect(...) - Invalid Argument\n", 2);
    hr = E_INVALIDARG;
  } else if (state_ == COMMS_CONNECTING || state_ == COMMS_CONNECTED) {
    trace_.Output("CCommsEthernet::Connect(...) - Already connected\n", 2);
  } else {
    board_ = board;
    port_ = port;
    // The address comes in network byte order and is kept in host order; Attempt converts it back
    // with htonl.
    address_ = static_cast<int32_t>(ntohl(static_cast<uint32_t>(address)));
    hr = Connect();
    if (FAILED(hr)) trace_.Output("CCommsEthernet::Connect(...) - Failed to connect to instrument\n", 2);
  }
  trace_.Output("CCommsEthernet::Connect(...) exit \n", 3);
  return hr;
}

HRESULT CCommsEthernet::Connect() { return Attempt(false); }
// With blocking true the caller is held inside ::connect until it is decided; otherwise S_OK may
// only mean that the attempt is under way.
HRESULT CCommsEthernet::Reconnect(bool blocking) { return Attempt(blocking); }

HRESULT CCommsEthernet::DropConnection() {
  CLockScope l(lock_);
  if (!l.Held()) trace_.Output("CCommsEthernet::DropConnection() - Failed to Lock\n", 2);
  // Must come before Attempt, which sets held_ to zero.
  if (held_ > 0) trace_.Printf(2, "CCommsEthernet::DropConnection() - %u bytes of an incomplete frame discarded\n", held_);
  trace_.Output("CCommsEthernet::DropConnection() - Connection closed: it is made again\n", 2);
  return Attempt(false);
}

void CCommsEthernet::AwaitConnection() {
  if (fd_ < 0) return;
  pollfd p{fd_, POLLOUT, 0};
  // A non-blocking connect reports its end, good or bad, by making the socket writable, so
  // SO_ERROR has to tell which it was. On a time-out the state stays COMMS_CONNECTING and a later
  // event can still finish the attempt.
  const int ready = ::poll(&p, 1, static_cast<int>(Timings().connectWaitMs));
  if (ready <= 0) return;  // still connecting: the command is not sent
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  OnConnect(err);
}

void CCommsEthernet::CloseSocket() {
  if (fd_ >= 0) {
    // Unwatch before closing: the system may give the same descriptor number to the next socket,
    // which a stale watch would then hit.
    if (thread_) thread_->UnwatchFd(fd_);
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // Makes a repeated call harmless. state_ is left to the callers.
    fd_ = -1;
  }
}

void CCommsEthernet::NoteEnded(bool closedByPeer) {
  lastEnded_.number = connectionNumber_;
  lastEnded_.closedByPeer = closedByPeer;
  lastEnded_.received = receivedCount_;
  // Takes off the 6 header bytes, so 20 held bytes count as 14 and a bare header as 0. Attempt
  // must call this before it resets held_, connectionNumber_ and receivedCount_.
  lastEnded_.cutPayload = held_ > 6 ? held_ - 6 : 0;
}

void CCommsEthernet::ReadArrived() {
  // The state check matters because ReadData would start a new connection when there is none.
  if (fd_ < 0 || state_ != COMMS_CONNECTED) return;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) ReadData(1);
}

// One connection attempt of Connect (also of a reconnect), traced as Connect.
HRESULT CCommsEthernet::Attempt(bool blocking) {
  // A connection the engine ends itself: what was on its way is not read.
  if (fd_ >= 0) NoteEnded(false);
  // Set before anything can fail, so each error return below leaves the state as not connected.
  state_ = COMMS_NOT_CONNECTED;
  CloseSocket();
  held_ = 0;  // bytes of the old connection never belong to the new one
  ++connectionNumber_;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) {
    trace_.Output("CCommsEthernet::Connect() - Failed to Create Socket\n", 1);
    return E_FAIL;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port_));
  sa.sin_addr.s_addr = htonl(static_cast<uint32_t>(address_));
  // Stored before connecting so that CloseSocket can release it if the attempt fails.
  fd_ = fd;
  receivedCount_ = 0;
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  // Only the connect itself may block; from here on the socket behaves like one opened
  // non-blocking.
  if (blocking) {
    int fl = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
  }
  if (rc == 0) {
    state_ = COMMS_CONNECTED;
    if (thread_) thread_->WatchFd(fd, POLLIN, [this](short ev) { OnSocketEvent(ev); });
    // The signal is used once and then forgotten, so later reconnects don't touch the caller's
    // object. It is also set on failure: it means the attempt is over, not that it succeeded.
    if (connectSignal_) {
      connectSignal_->Set();
      connectSignal_ = nullptr;
    }
    return S_OK;
  }
  // Still in progress: S_OK is returned, and the signal stays pending until OnConnect.
  if (errno == EINPROGRESS || errno == EWOULDBLOCK) {
    trace_.Output("CCommsEthernet::Connect() - Would block\n", 2);
    state_ = COMMS_CONNECTING;
    if (thread_) thread_->WatchFd(fd, POLLOUT, [this](short ev) { OnSocketEvent(ev); });
    return S_OK;
  }
  trace_.Output("CCommsEthernet::Connect() - Failed to Connect\n", 1);
  CloseSocket();
  if (connectSignal_) {
    connectSignal_->Set();
    connectSignal_ = nullptr;
  }
  return E_FAIL;
}

void CCommsEthernet::OnSocketEvent(short revents) {
  if (state_ == COMMS_CONNECTING) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    OnConnect(err);
    return;
  }
  // Hang-ups and errors also go through the read path, where recv delivers remaining data first
  // and then reports the close or error.
  if (revents & (POLLIN | POLLHUP | POLLERR)) OnReceive(0);
}

void CCommsEthernet::OnConnect(int error) {
  if (error == 0) {
    trace_.Output("CCommsEthernet::OnConnect() - Connected\n", 2);
    state_ = COMMS_CONNECTED;
    // Switch from POLLOUT to POLLIN: a connected socket is writable nearly all the time and would
    // keep waking the thread.
    if (thread_ && fd_ >= 0) thread_->SetFdEvents(fd_, POLLIN);
  } else {
    if (int number = ConnectFailureNumber(error))
      trace_.Printf(2, "CCommsEthernet::OnConnect() - Failed to connect: timeout/failure: %i\n", number);
    else
      trace_.Output("CCommsEthernet::OnConnect() - Failed to connect: unknown reason\n", 2);
    state_ = COMMS_NOT_CONNECTED;
    CloseSocket();
  }
  if (connectSignal_) {
    connectSignal_->Set();
    connectSignal_ = nullptr;
  }
}

void CCommsEthernet::OnReceive(int error) {
  if (error != 0) trace_.Output("CCommsEthernet::OnReceive() - Connection Closed: Network failure\n", 2);
  ReadData(1);
}

void CCommsEthernet::OnSend(int error) {
  if (error != 0) trace_.Output("CCommsEthernet::OnSend() - Connection Closed: Network failure\n", 2);
}

void CCommsEthernet::OnClose(int error) {
  // Only an orderly close (error 0) tells that nothing more was sent.
  if (fd_ >= 0) NoteEnded(error == 0);
  state_ = COMMS_NOT_CONNECTED;
  switch (error) {
    case 0: trace_.Output("CCommsEthernet::OnClose() - Connection Closed\n", 2); break;
    case ENETDOWN: trace_.Output("CCommsEthernet::OnClose() - Connection Closed: Network failure\n", 2); break;
    case ETIMEDOUT:
    case ECONNABORTED: trace_.Output("CCommsEthernet::OnClose() - Connection Closed: timeout/failure\n", 2); break;
    case ECONNRESET: trace_.Output("CCommsEthernet::OnClose() - Connection Closed by remote host\n", 2); break;
    default: trace_.Output("CCommsEthernet::OnClose() - Connection Closed: unknown reason\n", 2); break;
  }
  // With fd_ now -1, the next Attempt skips its own NoteEnded, so the details noted above survive
  // the reconnect.
  CloseSocket();
}

HRESULT CCommsEthernet::ReadData(int32_t /*messageCount*/) {
  trace_.Output("CCommsEthernet::ReadData()\n", 3);
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CCommsEthernet::ReadData() - Failed to Lock\n", 2);
    return S_OK;  // the bytes stay in the socket until the next notification
  }
  trace_.Output("CCommsEthernet::ReadData() - Locked\n", 3);
  HRESULT hr = S_OK;
  if (state_ == COMMS_NEVER_CONNECTED || state_ == COMMS_NOT_CONNECTED) {
    trace_.Output("CCommsEthernet::ReadData() - Not Connected: trying to connect\n", 3);
    hr = Connect();
  } else if (buffer_.empty()) {
    trace_.Output("CCommsEthernet::ReadData() - Invalid Buffer\n", 3);
    hr = E_FAIL;
  } else if (!owner_) {
    trace_.Output("CCommsEthernet::ReadData() - Bad Instrument Pointer\n", 3);
    hr = E_FAIL;
  } else if (fd_ >= 0) {
    // The loop below stops only when less than a whole frame is held, and accepted frames fit the
    // buffer, so it leaves room for the next read.
    size_t room = buffer_.size() - held_;
    if (room == 0) {
      trace_.Output("CCommsEthernet::ReadData() - No Data received. Buffer may br full\n", 2);
    } else {
      ssize_t n = ::recv(fd_, buffer_.data() + held_, room, MSG_DONTWAIT);
      if (n < 0) {
        // No data yet is not a failure; hr stays S_OK and the connection is kept.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
          trace_.Output("CCommsEthernet::ReadData() - Would block\n", 2);
        } else {
          trace_.Output("CCommsEthernet::ReadData() - Failed to Read\n", 1);
          OnClose(errno);
          hr = E_FAIL;
        }
      } else if (n == 0) {
        OnClose(0);  // the peer closed the connection
      } else {
        receivedCount_ += static_cast<uint32_t>(n);
        held_ += static_cast<uint32_t>(n);
        // One read may bring several frames or a piece of one. An 11-byte frame followed by 4
        // bytes of the next yields one payload and leaves 4 bytes held.
        while (held_ > 0) {
          FrameUnpack f = UnpackFrame(buffer_, held_);
          if (f.kind == FrameUnpack::Kind::NeedMore) break;
          if (f.kind == FrameUnpack::Kind::Discarded) {
            trace_.Output("CCommsEthernet::ReadData() - Bad frame discarded\n", 2);
            continue;
          }
          // The owner is called with lock_ still held. Empty payloads are dropped here.
          if (!f.payload.empty() && owner_) owner_->ReceivedData(std::move(f.payload));
        }
        // A frame begun is given the reply time-out from its latest bytes.
        if (held_ > 0) heldSinceMs_ = EngineClock().NowMs();
      }
    }
  }
  trace_.Output("CCommsEthernet::ReadData() - Unlocked\n", 3);
  l.Release();
  trace_.Output("CCommsEthernet::ReadData() exit \n", 3);
  return hr;
}

HRESULT CCommsEthernet::SendCommand(const std::string& text, int32_t* sections) {
  trace_.Output("CCommsEthernet::SendCommand()\n", 3);
  CLockScope l(lock_);
  if (!l.Held()) {
    trace_.Output("CCommsEthernet::SendCommand() - Failed to Lock\n", 2);
    if (sections) *sections = 0;
    return E_FAIL;  // nothing was sent: the command must not count as sent
  }
  trace_.Output("CCommsEthernet::SendCommand() - Locked\n", 3);
  HRESULT hr;
  if (text.empty()) {
    hr = E_INVALIDARG;
  } else {
    // A connection being made (after a link that was closed or dropped) is
    // waited for, so the command goes out on it rather than failing.
    if (state_ != COMMS_CONNECTED && state_ != COMMS_CONNECTING) Connect();
    // This wait happens under lock_ and lasts at most connectWaitMs.
    if (state_ == COMMS_CONNECTING) AwaitConnection();
    if (state_ != COMMS_CONNECTED) {
      trace_.Output("CCommsEthernet::SendCommand() - Not Connected: Not Sending command\n", 2);
      hr = E_FAIL;
    } else {
      hr = CCommsInterface::SendCommand(text, sections);
    }
  }
  trace_.Output("CCommsEthernet::SendCommand() - Unlocked\n", 3);
  l.Release();
  trace_.Output("CCommsEthernet::SendCommand() exit \n", 3);
  return hr;
}

// The two sleeps add up to 300 ms per pause.
void CCommsEthernet::PauseBetweenSections() {
  EngineClock().SleepMs(50);
  EngineClock().SleepMs(250);
}

// The send of one section's frame, traced as SendCommandSection.
bool CCommsEthernet::SendAll(const std::string& frame) {
  size_t off = 0;
  // One deadline covers the whole frame rather than each wait, and is checked only when the socket
  // can't take more.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timings().sendTimeoutMs);
  while (off < frame.size()) {
    // May accept only part: after 60 of 100 bytes, the next pass offers the last 40. MSG_NOSIGNAL
    // turns a write to a closed connection into an error instead of a SIGPIPE that could end the
    // process.
    ssize_t n = ::send(fd_, frame.data() + off, frame.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // The rest of a partly accepted frame must still reach the unit.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        trace_.Output("CCommsEthernet::SendCommandSection() - Send Failed: Would Block\n", 1);
        return false;
      }
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
      continue;
    }
    trace_.Output("CCommsEthernet::SendCommandSection() - Send Failed\n", 1);
    return false;
  }
  return true;
}

HRESULT CCommsEthernet::SendCommandSection(const char* bytes, size_t length) {
  trace_.Output("CCommsEthernet::SendCommandSection()\n", 3);
  std::string_view sec(bytes, length);
  // Sections containing "GR" or "ST?" anywhere are left out of the trace. Wants comes first, so
  // the searches are skipped when level 2 is off.
  if (trace_.Wants(2) && sec.find("GR") == std::string_view::npos && sec.find("ST?") == std::string_view::npos)
    trace_.Printf(2, "CCommsEthernet::SendCommandSection() - %.*s\n", static_cast<int>(length), bytes);
  HRESULT hr = S_OK;
  // The descriptor is checked first, so no frame is built without a socket.
  if (fd_ < 0 || !SendAll(PackFrame(bytes, length))) {
    hr = E_FAIL;
  } else {
    trace_.Output("CCommsEthernet::SendCommandSection() - Command Sent\n", 3);
  }
  trace_.Output("CCommsEthernet::SendCommandSection() exit \n", 3);
  return hr;
}

}  // namespace gctl
