#pragma once
// The calibration-station conversation over a local stream socket in the
// user's runtime folder. One connection per transfer:
//   poke:    "POKE <application> <topic> <item> <length>\n" + <length> bytes
//            answered "OK\n" or "ERROR <text>\n"
//   request: "REQUEST <application> <topic> <item>\n"
//            answered "DATA <length>\n" + <length> bytes or "ERROR <text>\n"
// The socket is <runtime folder>/galvora/<application>-<topic>.sock, the
// runtime folder $XDG_RUNTIME_DIR (else /tmp/galvora-<uid>);
// GALVORA_STATION_SOCKET names another path. The peer must run as the
// same user. Each transfer has a time limit of a few seconds.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Dde.h"

namespace platform {

inline std::string StationSocketPath(const std::string& application, const std::string& topic) {
  if (const char* p = std::getenv("GALVORA_STATION_SOCKET"); p && *p) return p;
  std::string base;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r)
    base = std::string(r) + "/galvora";
  else
    base = "/tmp/galvora-" + std::to_string(::getuid());
  return base + "/" + application + "-" + topic + ".sock";
}

// A connected socket, closed with the object.
class LocalSocket {
 public:
  explicit LocalSocket(int fd = -1) : fd_(fd) {}
  ~LocalSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  LocalSocket(LocalSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  LocalSocket& operator=(LocalSocket&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  int fd() const { return fd_; }

  bool SendAll(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = ::send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }
  // A line up to "\n" (without it); false on a closed or silent peer or a
  // line beyond maxLen.
  bool ReadLine(std::string& line, size_t maxLen = 4096) {
    line.clear();
    char c;
    while (true) {
      ssize_t n = ::recv(fd_, &c, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      if (c == '\n') return true;
      if (line.size() >= maxLen) return false;
      line.push_back(c);
    }
  }
  bool ReadExactly(size_t len, std::string& data) {
    data.assign(len, '\0');
    size_t off = 0;
    while (off < len) {
      ssize_t n = ::recv(fd_, data.data() + off, len - off, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }
  void SetTimeLimitMs(int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }

 private:
  int fd_;
};

// A length field: decimal digits only, at most maxLen.
inline bool ParseWireLength(const std::string& text, size_t maxLen, size_t& len) {
  if (text.empty() || text.size() > 9) return false;
  len = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    len = len * 10 + static_cast<size_t>(c - '0');
  }
  return len <= maxLen;
}

class LocalDde : public Dde {
 public:
  static constexpr size_t kMaxText = 1 << 20;
  explicit LocalDde(int transferLimitMs = 5000) : limitMs_(transferLimitMs) {}

  void Poke(const std::string& application, const std::string& topic, const std::string& item,
            const std::string& text) override {
    LocalSocket s = Connect(application, topic);
    if (!s.SendAll("POKE " + application + " " + topic + " " + item + " " + std::to_string(text.size()) + "\n" +
                   text))
      throw DdeError("the calibration station took no data");
    std::string line;
    if (!s.ReadLine(line)) throw DdeError("the calibration station did not answer");
    if (line != "OK") throw DdeError("the calibration station refused item " + item + ": " + line);
  }

  std::string Request(const std::string& application, const std::string& topic, const std::string& item) override {
    LocalSocket s = Connect(application, topic);
    if (!s.SendAll("REQUEST " + application + " " + topic + " " + item + "\n"))
      throw DdeError("the calibration station took no request");
    std::string line, data;
    if (!s.ReadLine(line)) throw DdeError("the calibration station did not answer");
    size_t len = 0;
    if (line.rfind("DATA ", 0) != 0 || !ParseWireLength(line.substr(5), kMaxText, len))
      throw DdeError("the calibration station refused item " + item + ": " + line);
    if (!s.ReadExactly(len, data)) throw DdeError("the calibration station's reply was cut");
    return data;
  }

 private:
  LocalSocket Connect(const std::string& application, const std::string& topic) {
    const std::string path = StationSocketPath(application, topic);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) throw DdeError("the station's socket path is too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    LocalSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.fd() < 0) throw DdeError(std::string("no socket: ") + std::strerror(errno));
    s.SetTimeLimitMs(limitMs_);
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      throw DdeError("no calibration station at " + path + " (" + std::strerror(errno) + ")");
    // Only a station of the same user may answer for the calibration.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
      throw DdeError("the program at " + path + " belongs to another user");
    return s;
  }

  int limitMs_;
};

}  // namespace platform
