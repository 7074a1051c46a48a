// The program's side of the station conversation: one deadline for the
// whole transfer, the user's events served while it waits.
#include "LocalDde.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "Clock.h"
#include "CurrentUi.h"
#include "Ui.h"

namespace platform {
namespace {

// The longest single wait on the socket: the user's events are served at
// least this often while a transfer waits.
constexpr int kSliceMs = 20;
constexpr size_t kMaxLine = 4096;

std::string LimitText(int64_t ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(ms) / 1000.0);
  return b;
}

// One transfer's waits: every wait on the socket ends at the transfer's
// deadline, counted from its start; between short waits the user's events
// are served, and a transfer that has waited a moment shows a progress
// window whose Cancel ends it.
class TransferWait {
 public:
  // `serveUser` false: the wait neither serves the user's events nor shows
  // a window (the end of a conversation, sent as a window closes); as
  // nothing else runs meanwhile, it keeps the steady clock's time.
  TransferWait(int64_t limitMs, bool serveUser) : serveUser_(serveUser), start_(Now()), limitMs_(limitMs) {}

  // Until the socket is ready for `events` (or closed); throws DdeError at
  // the deadline and DdeCancelled on Cancel.
  void Until(int fd, short events) {
    while (!Slice(fd, events)) {
    }
  }
  // One short wait: true when the socket became ready. A socket of -1 only
  // lets the time pass.
  bool Slice(int fd, short events) {
    const int64_t left = std::max<int64_t>(start_ + limitMs_ - Now(), 0);
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kSliceMs)));
    if (n < 0 && errno != EINTR)
      throw DdeError(std::string("the link to the calibration station failed: ") + std::strerror(errno));
    if (n <= 0 && Now() >= start_ + limitMs_)
      throw DdeError("the calibration station did not answer within " + LimitText(limitMs_) + " s");
    Serve();
    return n > 0;
  }

 private:
  int64_t Now() const {
    if (serveUser_) return clock().NowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Serve() {
    if (!serveUser_) return;
    ui().DoEvents();
    if (!progress_ && Now() - start_ >= LocalDde::kProgressAfterMs)
      progress_ = ui().ShowCancellableProgress(LocalDde::kWaitText);
    if (progress_ && progress_->Cancelled())
      throw DdeCancelled("the transfer with the calibration station was cancelled");
  }

  bool serveUser_;
  int64_t start_, limitMs_;
  std::unique_ptr<CancellableProgress> progress_;
};

// A connection of one transfer, its reads and writes bounded by the
// transfer's wait.
class Conversation {
 public:
  Conversation(const std::string& application, const std::string& topic, int64_t limitMs, bool serveUser = true)
      : wait_(limitMs, serveUser) {
    Connect(StationSocketPath(application, topic));
  }

  // False when the station closed the connection or the link failed.
  bool Send(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      const ssize_t n = ::send(s_.fd(), data.data() + off, data.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) off += static_cast<size_t>(n);
      else if (n < 0 && errno == EINTR) continue;
      else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) wait_.Until(s_.fd(), POLLOUT);
      else return false;
    }
    return true;
  }
  // A line up to "\n" (without it); false on a closed peer or a line
  // beyond kMaxLine.
  bool Line(std::string& line) {
    size_t nl;
    while ((nl = buf_.find('\n')) == std::string::npos) {
      if (buf_.size() > kMaxLine || !More()) return false;
    }
    if (nl > kMaxLine) return false;
    line = buf_.substr(0, nl);
    buf_.erase(0, nl + 1);
    return true;
  }
  bool Exactly(size_t len, std::string& data) {
    while (buf_.size() < len)
      if (!More()) return false;
    data = buf_.substr(0, len);
    buf_.erase(0, len);
    return true;
  }

 private:
  void Connect(const std::string& path) {
    if (std::string problem = StationFolderProblem(path); !problem.empty())
      throw DdeError("no calibration station is looked for at " + path + ": " + problem);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) throw DdeError("the station's socket path is too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    s_ = LocalSocket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s_.fd() < 0) throw DdeError(std::string("no socket: ") + std::strerror(errno));
    // A station whose queue of connections is full takes this one later.
    while (::connect(s_.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) throw DdeError("no calibration station at " + path + " (" + std::strerror(errno) + ")");
      wait_.Slice(-1, 0);
    }
    // Only a station of the same user may answer for the calibration.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(s_.fd(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
      throw DdeError("the program at " + path + " belongs to another user");
  }
  // Reads what has come, waiting for it; false when nothing more will come.
  bool More() {
    char chunk[16384];
    while (true) {
      const ssize_t n = ::recv(s_.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        buf_.append(chunk, static_cast<size_t>(n));
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      wait_.Until(s_.fd(), POLLIN);
    }
  }

  TransferWait wait_;
  LocalSocket s_;
  std::string buf_;
};

}  // namespace

void LocalDde::Poke(const std::string& application, const std::string& topic, const std::string& item,
                    const std::string& text) {
  Conversation c(application, topic, limitMs_);
  Opened(application, topic);
  if (!c.Send("POKE " + application + " " + topic + " " + item + " " + std::to_string(text.size()) + "\n" + text))
    throw DdeError("the calibration station took no data");
  std::string line;
  if (!c.Line(line)) throw DdeError("the calibration station did not answer");
  if (line != "OK") throw DdeError("the calibration station refused item " + item + ": " + line);
}

std::string LocalDde::Request(const std::string& application, const std::string& topic, const std::string& item) {
  Conversation c(application, topic, limitMs_);
  Opened(application, topic);
  if (!c.Send("REQUEST " + application + " " + topic + " " + item + "\n"))
    throw DdeError("the calibration station took no request");
  std::string line, data;
  if (!c.Line(line)) throw DdeError("the calibration station did not answer");
  size_t len = 0;
  if (line.rfind("DATA ", 0) != 0 || !ParseWireLength(line.substr(5), kMaxText, len))
    throw DdeError("the calibration station refused item " + item + ": " + line);
  if (!c.Exactly(len, data)) throw DdeError("the calibration station's reply was cut");
  return data;
}

void LocalDde::Opened(const std::string& application, const std::string& topic) {
  open_.emplace(application, topic);
}

void LocalDde::Terminate(const std::string& application, const std::string& topic) {
  if (open_.erase({application, topic}) == 0) return;  // no station was talked to
  try {
    Conversation c(application, topic, kTerminateLimitMs, false);
    std::string line;
    if (c.Send("TERMINATE " + application + " " + topic + "\n")) c.Line(line);
  } catch (const DdeError&) {
    // The station has gone or is busy: the conversation is over all the same.
  }
}

}  // namespace platform
