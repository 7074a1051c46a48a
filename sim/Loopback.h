#pragma once
// What every simulated instrument on TCP shares: a listening socket on
// 127.0.0.1 only, and the frames of the unit's framing (0x5555, 32-bit
// big-endian total length, payload, 0xAAAA) cut from a receive buffer.
#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gsim {

// A listening socket on 127.0.0.1 at `port` (0: ephemeral); -1 on failure.
// `bound` receives the port taken.
inline int ListenOnLoopback(uint16_t port, uint16_t& bound) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never any other address
  sa.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  bound = ntohs(sa.sin_port);
  return fd;
}

// Empties a wake-up pipe the peer's loop polls.
inline void DrainWakePipe(int fd) {
  char b[64];
  while (::read(fd, b, sizeof b) > 0) {
  }
}

// A peer's listening socket on 127.0.0.1, the pipe that wakes its loop and
// the thread that runs the loop.
class LoopbackListener {
 public:
  LoopbackListener() = default;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() { Stop(); }

  // Listens at `port` (0: ephemeral) and runs `loop` on a thread named
  // `name` (its CPU time is told apart from the engine's by the name).
  // True at once while already listening.
  bool Start(uint16_t port, const char* name, std::function<void()> loop) {
    if (listenFd_ >= 0) return true;
    if (::pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    listenFd_ = ListenOnLoopback(port, port_);
    if (listenFd_ < 0) return false;
    stop_ = false;
    thread_ = std::thread([name, loop = std::move(loop)] {
      ::pthread_setname_np(::pthread_self(), name);
      loop();
    });
    return true;
  }

  // Ends the loop and waits for it; then `afterLoop` (closing the peer's
  // connections), the socket and the pipe.
  void Stop(const std::function<void()>& afterLoop = {}) {
    if (thread_.joinable()) {
      stop_ = true;
      Wake();
      thread_.join();
    }
    if (afterLoop) afterLoop();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    for (int& fd : wakePipe_)
      if (fd >= 0) ::close(fd), fd = -1;
  }

  // Makes the loop's poll return.
  void Wake() const {
    char c = 1;
    ssize_t r = ::write(wakePipe_[1], &c, 1);
    (void)r;
  }

  bool Stopping() const { return stop_; }
  int ListenFd() const { return listenFd_; }
  int WakeFd() const { return wakePipe_[0]; }
  uint16_t Port() const { return port_; }

 private:
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// The next connection on a listening socket, sending without delay (each
// reply goes out as the unit's would); -1 when there is none.
inline int AcceptWithoutDelay(int listenFd) {
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Sends all of `data`, waiting while the socket is full; stops quietly when
// the other side has gone (its close is seen by the reader's loop).
inline void SendAll(int fd, const char* data, size_t size) {
  size_t off = 0;
  while (off < size) {
    ssize_t n = ::send(fd, data + off, size - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 1000);
    } else {
      return;
    }
  }
}

// Takes the whole frames from the front of `buffer` and returns their
// payloads; bytes before a start word, and frames with a bad length or end
// word, are dropped so that the frames after them are found.
inline std::vector<std::string> TakeFrames(std::vector<unsigned char>& b) {
  std::vector<std::string> frames;
  for (;;) {
    if (b.size() >= 2 && !(b[0] == 0x55 && b[1] == 0x55)) {
      b.erase(b.begin());
      continue;
    }
    if (b.size() < 8) break;
    const uint32_t len = (uint32_t(b[2]) << 24) | (uint32_t(b[3]) << 16) | (uint32_t(b[4]) << 8) | b[5];
    if (len < 8 || len > 1 << 20) {
      b.erase(b.begin(), b.begin() + 2);
      continue;
    }
    if (b.size() < len) break;
    const bool good = b[len - 2] == 0xAA && b[len - 1] == 0xAA;
    if (good) frames.emplace_back(reinterpret_cast<const char*>(b.data()) + 6, len - 8);
    b.erase(b.begin(), b.begin() + (good ? len : 2));
  }
  return frames;
}

}  // namespace gsim
