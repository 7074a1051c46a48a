/*
 * Simulates the instrument as a socket server with one polling loop. Run collects received bytes
 * per connection, cuts them into frames and hands each to OnFrame, which has Answer carry out the
 * commands and queues the packed reply in pending_; Run sends it once it is due. Other threads
 * steer the unit by setting fields under m_, and wake the loop where it has to act at once. Answer
 * takes m_ only for short spells, so handlers run without it.
 */
#include "sim/SimulatedUnit.h"

#include "sim/Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace gsim {

// Gives noon UTC 30 days ago as an OLE date, which counts days and holds the time as a fraction.
// On day 20000 of the Unix epoch that is 25569 + 20000 - 30 + 0.5 = 45539.5.
double RecentCalibrationDate() {
  constexpr int64_t kOleDayOfUnixEpoch = 25569;  // 1970-01-01
  const int64_t today = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count() / 86400;
  return static_cast<double>(kOleDayOfUnixEpoch + today - 30) + 0.5;
}

int64_t SimulatedUnit::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The length is big-endian and counts the whole frame: two start bytes, four length bytes and two
// end bytes besides the payload. The reply "00:" therefore carries 11.
std::string SimulatedUnit::PackFrame(const std::string& payload) {
  uint32_t n = static_cast<uint32_t>(payload.size() + 8);
  std::string f = "\x55\x55";
  f.push_back(static_cast<char>(n >> 24));
  f.push_back(static_cast<char>(n >> 16));
  f.push_back(static_cast<char>(n >> 8));
  f.push_back(static_cast<char>(n));
  f += payload;
  f += "\xAA\xAA";
  return f;
}

SimulatedUnit::SimulatedUnit() : SimulatedUnit(Config{}) {}
SimulatedUnit::SimulatedUnit(Config config)
    : config_(std::move(config)), cal_(config_.calibrated, config_.calibPlace, config_.calibDate) {
  // The sign of the value picks the gain location, with zero counted as positive. A range that has
  // no location leaves the value unchanged.
  schedules_.SetReadingGain([this](int channel, bool voltage, int range, double value) {
    const int loc = GainLocation(voltage, range, value < 0);
    return loc < 0 ? value : cal_.Reported(channel, static_cast<size_t>(loc), value);
  });
}

// Each range takes 16 places, the three voltage ranges from 0 and the six current ranges from 48;
// the positive gain sits at 8 within them and the negative at 12. Current range 2, negative, gives
// 48 + 16 + 12 = 76. A range outside the table gives -1.
int SimulatedUnit::GainLocation(bool voltage, int range, bool negative) {
  if (range < 1 || range > (voltage ? 3 : 6)) return -1;
  return (voltage ? 0 : 48) + 16 * (range - 1) + (negative ? 12 : 8);
}

// Sets the error for both signs; a channel outside 1 to 8 or an unknown range is ignored.
void SimulatedUnit::SetGainError(int channel, bool voltage, int range, double percent) {
  for (bool negative : {false, true}) {
    const int loc = GainLocation(voltage, range, negative);
    if (loc >= 0 && channel >= 1 && channel <= 8) cal_.SetTrueError(channel, static_cast<size_t>(loc), percent);
  }
}
SimulatedUnit::~SimulatedUnit() { Stop(); }

bool SimulatedUnit::Start() { return listener_.Start(config_.port, "galvora-sim", [this] { Run(); }); }

void SimulatedUnit::Stop() {
  listener_.Stop([this] {
    std::lock_guard<std::mutex> g(m_);
    for (auto& c : conns_) ::close(c.fd);
    conns_.clear();
  });
}

void SimulatedUnit::SetSilent(bool silent) { std::lock_guard<std::mutex> g(m_); silent_ = silent; }
void SimulatedUnit::Pause() { std::lock_guard<std::mutex> g(m_); paused_ = true; }
void SimulatedUnit::Resume() {
  {
    std::lock_guard<std::mutex> g(m_);
    paused_ = false;
  }
  // While paused the loop works out no due times and may sleep without end, so it must be woken to
  // send the held replies.
  listener_.Wake();
}
void SimulatedUnit::SetReplyDelayMs(int64_t ms) { std::lock_guard<std::mutex> g(m_); delayMs_ = ms; }
void SimulatedUnit::InjectReplyFault(ReplyFault fault) { std::lock_guard<std::mutex> g(m_); fault_ = fault; }
void SimulatedUnit::SetCommandHandler(CommandHandler h) { std::lock_guard<std::mutex> g(m_); handler_ = std::move(h); }
void SimulatedUnit::SetScheduleExecution(bool on) { std::lock_guard<std::mutex> g(m_); executeSchedules_ = on; }
// A stream set here comes before the schedules' own readings; a null one hands the channel back to
// them.
void SimulatedUnit::SetReadingStream(int channel, std::shared_ptr<ReadingStream> stream) {
  std::lock_guard<std::mutex> g(m_);
  streams_[channel] = std::move(stream);
}

std::shared_ptr<ReadingStream> SimulatedUnit::Stream(int channel) const {
  std::lock_guard<std::mutex> g(m_);
  auto it = streams_.find(channel);
  return it == streams_.end() ? nullptr : it->second;
}

void SimulatedUnit::RestartOnNextReadingRequest(int64_t ms) {
  std::lock_guard<std::mutex> g(m_);
  dropOnRead_ = true;
  restartMs_ = ms;
}

void SimulatedUnit::DropConnectionOnNextReadingRequest() {
  std::lock_guard<std::mutex> g(m_);
  dropOnRead_ = true;
}

std::string SimulatedUnit::LastAddressCommand() const { std::lock_guard<std::mutex> g(m_); return lastAddress_; }

// The loop does the closing, so OpenConnections may still count the connections just after this
// returns.
void SimulatedUnit::CloseConnections() {
  {
    std::lock_guard<std::mutex> g(m_);
    closeRequested_ = true;
  }
  listener_.Wake();
}

void SimulatedUnit::SendRaw(const std::string& bytes) {
  {
    std::lock_guard<std::mutex> g(m_);
    raw_.push_back(bytes);
  }
  listener_.Wake();
}

std::vector<FrameLogEntry> SimulatedUnit::FrameLog() const { std::lock_guard<std::mutex> g(m_); return log_; }
void SimulatedUnit::ClearFrameLog() { std::lock_guard<std::mutex> g(m_); log_.clear(); }
size_t SimulatedUnit::OpenConnections() const { std::lock_guard<std::mutex> g(m_); return conns_.size(); }

void SimulatedUnit::Write(int fd, const std::string& bytes) { SendAll(fd, bytes.data(), bytes.size()); }

std::string SimulatedUnit::Answer(const std::string& payload) {
  // The unit answers one reply per section: the first query's answer, or
  // "00:" when the section only sets things.
  CommandHandler handler;
  bool executing = false;
  {
    // Copied so that the handler runs without m_ and may call the unit's methods, which lock it.
    std::lock_guard<std::mutex> g(m_);
    handler = handler_;
    executing = executeSchedules_;
  }
  std::optional<std::string> reply;
  size_t start = payload.find_first_not_of(' ');
  std::string text = start == std::string::npos ? std::string() : payload.substr(start);
  size_t pos = 0;
  while (pos < text.size()) {
    // Take must move pos past what it took, since the loop goes on from there and would otherwise
    // not end.
    if (auto r = cal_.Take(channel_.load(), text, pos)) {  // a table's bytes may hold ";"
      if (!reply) reply = r;
      continue;
    }
    size_t end = text.find(';', pos);
    std::string cmd = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (cmd.empty()) continue;
    // Needs at least one digit after "CH"; other text goes on as an ordinary command. The channel
    // belongs to the unit and is shared by its connections.
    if (cmd.size() > 2 && cmd[0] == 'C' && cmd[1] == 'H' &&
        std::all_of(cmd.begin() + 2, cmd.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      channel_ = std::atoi(cmd.c_str() + 2);  // sticky until the next prefix
      continue;
    }
    std::optional<std::string> r;
    // "GR05,00200" asks channel 5 for at most 200 words; without a comma the limit passed on is 0.
    // When neither a set stream nor the schedules have one, the command goes on to the handler.
    if (cmd.size() >= 4 && cmd[0] == 'G' && cmd[1] == 'R') {
      // "GRnn,wwwww": the channel's reading stream, at most wwwww words.
      int ch = std::atoi(cmd.c_str() + 2);
      size_t comma = cmd.find(',');
      long words = comma == std::string::npos ? 0 : std::atol(cmd.c_str() + comma + 1);
      std::shared_ptr<ReadingStream> stream;
      {
        std::lock_guard<std::mutex> g(m_);
        auto it = streams_.find(ch);
        if (it != streams_.end()) stream = it->second;
      }
      if (!stream && executing) stream = schedules_.Readings(ch, NowMs());
      if (stream) r = stream->Answer(words > 0 ? static_cast<uint32_t>(words) : 0u, NowMs());
    }
    // The handler comes first, then the schedules, then the fixed answers below, each asked only
    // if nothing has answered yet. A handler can thus replace even the identity.
    if (!r && handler) r = handler(channel_.load(), cmd);
    if (!r && executing) r = schedules_.Command(channel_.load(), cmd, NowMs());
    if (!r) {
      std::string tag = cmd.substr(0, 2);
      if (tag == "ID") r = "00:" + config_.identity;
      else if (tag == "VN") r = "00:" + config_.version;
      else if (tag == "HW") r = "00:HW" + std::to_string(config_.hardware);
      else if (tag == "HS") r = "00:HS" + std::to_string(config_.status);
      else if (tag == "NA" || tag == "NM" || tag == "NP") {
        std::lock_guard<std::mutex> g(m_);
        lastAddress_ += cmd + ";";
      }
    }
    // Later commands are still carried out, but their answers are dropped: "ID;VN" returns the
    // identity alone.
    if (r && !reply) reply = r;
  }
  return reply.value_or("00:");
}

void SimulatedUnit::OnFrame(Conn& c, const std::string& payload) {
  {
    std::lock_guard<std::mutex> g(m_);
    // A frame with "GR" anywhere in it sets off the armed drop, once. It is neither logged nor
    // answered, and with a restart time new connections also wait until restartUntilMs_.
    if (dropOnRead_ && payload.find("GR") != std::string::npos) {
      dropOnRead_ = false;
      closeRequested_ = true;  // the loop closes the connections before it polls again
      restartUntilMs_ = restartMs_ > 0 ? NowMs() + restartMs_ : 0;
      restartMs_ = 0;
      return;
    }
    if (log_.size() >= kMaxLog) log_.erase(log_.begin(), log_.begin() + kMaxLog / 2);  // a long run keeps the recent half
    log_.push_back(FrameLogEntry{NowMs(), payload});
  }
  std::string reply = Answer(payload);
  std::lock_guard<std::mutex> g(m_);
  // A silent unit has already logged the frame and carried out its commands; just the reply is
  // left out.
  if (silent_) return;
  std::string frame = PackFrame(reply);
  // Damages a well-formed frame in one way for the reader to cope with. The short length of 4 is
  // below the 8 that even an empty payload needs, the long one claims over two billion bytes, and
  // the garbage holds a single 0x55 that must not pass for a start word.
  switch (fault_) {
    case ReplyFault::BadStartWord: frame[0] = 0x12; break;
    case ReplyFault::BadEndWord: frame[frame.size() - 1] = 0x00; break;
    case ReplyFault::LengthTooShort: frame[2] = frame[3] = frame[4] = 0; frame[5] = 4; break;
    case ReplyFault::LengthTooLong: frame[2] = 0x7F; break;
    case ReplyFault::GarbageBefore: frame = std::string("\x01\x02\x55\xAA\x03garbage", 12) + frame; break;
    case ReplyFault::None: break;
  }
  // A fault spoils one reply; the next goes out whole.
  fault_ = ReplyFault::None;
  pending_.push_back(Pending{NowMs() + delayMs_, c.fd, std::move(frame)});
}

void SimulatedUnit::Run() {
  std::vector<pollfd> fds;
  while (!listener_.Stopping()) {
    // -1 makes poll wait without end. A queued reply or a restart shortens this to the nearest
    // time: replies due in 40 and 15 ms give 15.
    int timeout = -1;
    {
      std::lock_guard<std::mutex> g(m_);
      int64_t now = NowMs();
      // Send what is due, in order; a paused unit holds it.
      for (auto it = pending_.begin(); !paused_ && it != pending_.end();) {
        if (it->due <= now) {
          Write(it->fd, it->bytes);
          it = pending_.erase(it);
        } else {
          timeout = timeout < 0 ? static_cast<int>(it->due - now) : std::min(timeout, static_cast<int>(it->due - now));
          ++it;
        }
      }
      for (const auto& raw : raw_)
        for (auto& c : conns_) Write(c.fd, raw);
      raw_.clear();
      if (closeRequested_) {
        // Closed before the poll list is built, so poll gets no closed descriptor. Queued replies
        // go too, because the system may give the same number to a new connection.
        for (auto& c : conns_) ::close(c.fd);
        conns_.clear();
        pending_.clear();
        closeRequested_ = false;
      }
      // A restarting unit takes no connection: they wait until it is back.
      const int64_t restartLeft = restartUntilMs_ - now;
      if (restartLeft > 0)
        timeout = timeout < 0 ? static_cast<int>(restartLeft) : std::min(timeout, static_cast<int>(restartLeft));
      // The order is fixed: wake pipe first, listener second, connections from index 2, as the
      // code after poll expects.
      fds.clear();
      fds.push_back(pollfd{listener_.WakeFd(), POLLIN, 0});
      fds.push_back(pollfd{listener_.ListenFd(), static_cast<short>(restartLeft > 0 ? 0 : POLLIN), 0});
      for (auto& c : conns_) fds.push_back(pollfd{c.fd, POLLIN, 0});
    }
    int n = ::poll(fds.data(), fds.size(), timeout);
    if (n <= 0) continue;
    // Left undrained, the pipe would stay readable and poll would return at once each time.
    if (fds[0].revents) DrainWakePipe(listener_.WakeFd());
    if (fds[1].revents & POLLIN) {
      const int fd = AcceptWithoutDelay(listener_.ListenFd());
      if (fd >= 0) {
        std::lock_guard<std::mutex> g(m_);
        conns_.push_back(Conn{fd, {}});
        ++accepted_;
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      unsigned char buf[65536];
      ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      std::vector<std::string> frames;
      Conn* conn = nullptr;
      {
        std::lock_guard<std::mutex> g(m_);
        auto it = std::find_if(conns_.begin(), conns_.end(), [fd](const Conn& c) { return c.fd == fd; });
        if (it == conns_.end()) continue;
        // Zero means the peer has closed and a negative value an error; either ends the
        // connection. Its queued replies are removed so that they cannot reach a later connection
        // with the same number.
        if (r <= 0) {
          ::close(fd);
          pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [fd](const Pending& p) { return p.fd == fd; }),
                         pending_.end());
          conns_.erase(it);
          continue;
        }
        // A frame may arrive in pieces, so the bytes are gathered per connection before frames are
        // cut from them.
        it->buf.insert(it->buf.end(), buf, buf + r);
        frames = TakeFrames(it->buf);  // with resynchronisation on the start word
        conn = &*it;
      }
      // Handled after m_ is released, because OnFrame and Answer lock it themselves.
      for (const auto& f : frames) {
        Conn copy{conn->fd, {}};
        OnFrame(copy, f);
      }
    }
  }
}

}  // namespace gsim
