#pragma once
// The calibration-station conversation over a local stream socket in the
// user's runtime folder. One connection per transfer:
//   poke:    "POKE <application> <topic> <item> <length>\n" + <length> bytes
//            answered "OK\n" or "ERROR <text>\n"
//   request: "REQUEST <application> <topic> <item>\n"
//            answered "DATA <length>\n" + <length> bytes or "ERROR <text>\n"
//   end:     "TERMINATE <application> <topic>\n" answered "OK\n": the
//            program has left the conversation (its calibration window
//            closed); sent only after a transfer has reached the station
// The socket is <folder>/<application>-<topic>.sock, the folder
// $XDG_RUNTIME_DIR/galvora, or the fallback runtime folder /tmp/galvora-<uid>
// where the session names no runtime folder (StationSocketFolder);
// GALVORA_STATION_SOCKET names another path. The peer must run as the same
// user. The whole of a transfer, from its start to the last byte of the
// reply, must fit in the transfer limit of a few seconds; meanwhile the
// program serves the user's events and, once it has waited a moment,
// shows a progress window whose Cancel ends the transfer.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "platform/Dde.h"
#include "platform/RuntimeFolder.h"

namespace platform {

// The folder of the station's socket: $XDG_RUNTIME_DIR/galvora, or the
// fallback runtime folder itself where the session names no runtime folder.
// The program hands Qt that same fallback folder as its runtime folder when
// the session names none (PrepareQtRuntimeDir), so XDG_RUNTIME_DIR naming
// it still means that the session named none.
inline std::string StationSocketFolder() {
  const std::string fallback = FallbackRuntimeFolder();
  const char* r = std::getenv("XDG_RUNTIME_DIR");
  if (!r || !*r || fallback == r) return fallback;
  return std::string(r) + "/galvora";
}

inline std::string StationSocketPath(const std::string& application, const std::string& topic) {
  if (const char* p = std::getenv("GALVORA_STATION_SOCKET"); p && *p) return p;
  return StationSocketFolder() + "/" + application + "-" + topic + ".sock";
}

// Why the station's socket at `socketPath` may not be used, or "". The
// fallback runtime folder lies in a place all users share: it must be a
// folder of this user's that nobody else may write to. A folder not made
// yet is no objection (no station listens there).
inline std::string StationFolderProblem(const std::string& socketPath) {
  const size_t slash = socketPath.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : socketPath.substr(0, slash);
  if (dir != FallbackRuntimeFolder()) return {};
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 && errno == ENOENT) return {};
  return PrivateFolderProblem(dir);
}

// A connected socket, closed with the object. Its blocking reads and writes
// (the simulated station's side) each wait up to the socket's time limit.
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
  // How long a transfer waits before it shows its progress window.
  static constexpr int64_t kProgressAfterMs = 500;
  // The text of that window.
  static constexpr const char* kWaitText = "Waiting for the calibration station...";

  explicit LocalDde(int64_t transferLimitMs = 5000) : limitMs_(transferLimitMs) {}

  // Both throw DdeError for a failed transfer (no station, a refusal, a cut
  // reply, the transfer limit passed) and DdeCancelled when the user
  // cancelled it. Time is the installed Clock's; the user's events are
  // served through the installed Ui.
  void Poke(const std::string& application, const std::string& topic, const std::string& item,
            const std::string& text) override;
  std::string Request(const std::string& application, const std::string& topic, const std::string& item) override;
  // Tells a station that a transfer reached since the conversation began
  // that the program has left it; waits at most a second for its "OK",
  // without serving the user's events or showing a window, and ignores a
  // station that has gone.
  void Terminate(const std::string& application, const std::string& topic) override;

  // How long the end of a conversation waits for the station.
  static constexpr int64_t kTerminateLimitMs = 1000;

 private:
  // A transfer with `application`/`topic` reached its station: the
  // conversation is open until Terminate.
  void Opened(const std::string& application, const std::string& topic);

  int64_t limitMs_;
  std::set<std::pair<std::string, std::string>> open_;
};

}  // namespace platform
