/*
 * Answers one request per connection on a Unix socket, from a thread of its own. A poke into
 * "setup" works out the reply at once and keeps it in read_; later requests for "read" fetch it
 * after the set number of polls. The setters and the serving thread share this state under m_,
 * while the calibrator hooks run outside that lock. The destructor stops the thread before the
 * socket goes.
 */
#include "sim/SimulatedStation.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/LocalDde.h"
#include "sim/SimulatedUnit.h"

namespace gsim {

namespace {
std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", v);
  return b;
}
}  // namespace

SimulatedStation::SimulatedStation(std::string socketPath) : path_(std::move(socketPath)) {
  if (!ListenOn()) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  thread_ = std::thread([this] { Serve(); });
}

bool SimulatedStation::ListenOn() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
  // A folder made here is private to the user; one found is checked.
  if (!dir.empty() && std::filesystem::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
  // Judged before the unlink and bind below, so in a refused folder no file is removed or made.
  problem_ = platform::StationFolderProblem(path_);
  if (!problem_.empty()) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The ending NUL must fit as well: with the 108 bytes Linux gives sun_path, the longest path has
  // 107.
  if (path_.size() >= sizeof addr.sun_path) {
    problem_ = "the socket path is too long: " + path_;
    return false;
  }
  ::unlink(path_.c_str());
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) {
    problem_ = "no socket at " + path_ + " (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

SimulatedStation::~SimulatedStation() {
  {
    // Set under m_ so that a Send about to wait on stopped_ cannot miss the wake. The join comes
    // before the close because Serve still polls fd_.
    std::lock_guard<std::mutex> l(m_);
    stop_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

void SimulatedStation::SetProcessingPolls(int n) {
  std::lock_guard<std::mutex> l(m_);
  processingPolls_ = n;
}
void SimulatedStation::SetFaults(Faults f) {
  std::lock_guard<std::mutex> l(m_);
  faults_ = f;
}
// Answer writes these values into read_ at the poke, so a reply already waiting keeps the old
// ones.
void SimulatedStation::SetFraAnswer(double magnitude, double phase) {
  std::lock_guard<std::mutex> l(m_);
  mag_ = magnitude;
  phase_ = phase;
}
void SimulatedStation::SetTrueOutput(std::function<double(double)> f) {
  std::lock_guard<std::mutex> l(m_);
  trueOutput_ = std::move(f);
}
void SimulatedStation::SetCalibratorHook(std::function<void(bool, double)> f) {
  std::lock_guard<std::mutex> l(m_);
  calHook_ = std::move(f);
}
void SimulatedStation::SetCalibratorReleaseHook(std::function<void()> f) {
  std::lock_guard<std::mutex> l(m_);
  releaseHook_ = std::move(f);
}
std::string SimulatedStation::SetupItem() const {
  std::lock_guard<std::mutex> l(m_);
  return setup_;
}

void SimulatedStation::Serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    platform::LocalSocket c(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (c.fd() < 0) continue;
    c.SetTimeLimitMs(2000);
    Handle(c);
  }
}

void SimulatedStation::Handle(platform::LocalSocket& c) {
  std::string line;
  if (!c.ReadLine(line)) return;
  // "POKE app topic item len" or "REQUEST app topic item"
  std::vector<std::string> w;
  size_t pos = 0;
  while (pos <= line.size()) {
    size_t sp = line.find(' ', pos);
    w.push_back(line.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos));
    if (sp == std::string::npos) break;
    pos = sp + 1;
  }
  if (w.size() == 5 && w[0] == "POKE" && w[3] == "setup") {
    size_t len = 0;
    std::string data;
    if (!platform::ParseWireLength(w[4], platform::LocalDde::kMaxText, len) || !c.ReadExactly(len, data)) {
      Send(c, "ERROR bad length\n");
      return;
    }
    // The hook is copied under m_ and called after its release, so it may use the station's own
    // methods. "OK" follows the hook, so the program goes on with the calibrator already set.
    std::function<void(bool, double)> hook;
    bool voltage = false;
    double value = 0;
    {
      std::lock_guard<std::mutex> l(m_);
      setup_ = data;
      if (data == "null" || data.empty()) {
        read_.clear();
      } else {
        read_ = Answer(data);
        // With processingPolls_ at 2, two reads get "processing" and the third gets the reply.
        pending_ = processingPolls_;
        if (data.rfind("caldcv ", 0) == 0 || data.rfind("caldci ", 0) == 0) {
          // Answer has just stored calValue_, so this must come after it. Character 5 is the last
          // letter of "caldcv" or "caldci".
          hook = calHook_;
          voltage = data[5] == 'v';
          value = calValue_;
        }
      }
    }
    if (hook) hook(voltage, value);
    Send(c, "OK\n");
    return;
  }
  if (w.size() == 3 && w[0] == "TERMINATE") {
    // The program has left the conversation: the station takes its
    // calibrator off the channel and forgets the last request.
    std::function<void()> release;
    {
      std::lock_guard<std::mutex> l(m_);
      setup_.clear();
      read_.clear();
      pending_ = 0;
      release = releaseHook_;
    }
    if (release) release();
    Send(c, "OK\n");
    return;
  }
  if (w.size() == 4 && w[0] == "REQUEST" && w[3] == "read") {
    ++requests_;
    std::string out;
    {
      std::lock_guard<std::mutex> l(m_);
      if (faults_.neverReady || pending_ > 0) {
        if (pending_ > 0) --pending_;
        out = "processing";
      } else {
        out = read_;
      }
    }
    // No line end follows the text, so the length tells the reader where it stops: "cal ok" goes
    // as "DATA 6", a newline and those six bytes.
    Send(c, "DATA " + std::to_string(out.size()) + "\n" + out);
    return;
  }
  Send(c, "ERROR unknown item\n");
}

void SimulatedStation::Send(platform::LocalSocket& c, const std::string& answer) {
  std::unique_lock<std::mutex> l(m_);
  if (faults_.holdAnswers) {
    // Turning holdAnswers off does not free an answer already held here; the stop does.
    stopped_.wait(l, [this] { return stop_.load(); });
    return;
  }
  const int trickleMs = faults_.trickleMs;
  if (trickleMs <= 0) {
    l.unlock();
    c.SendAll(answer);
    return;
  }
  for (char ch : answer) {
    // The wait comes before each byte: the 13 bytes of the "cal ok" reply take at least 1.3 s at
    // 100 ms. m_ is free during the wait and the send, so the setters still work.
    if (stopped_.wait_for(l, std::chrono::milliseconds(trickleMs), [this] { return stop_.load(); })) return;
    l.unlock();
    if (!c.SendAll(std::string(1, ch))) return;  // the program gave up the transfer
    l.lock();
  }
}

// Called with m_ held.
std::string SimulatedStation::Answer(const std::string& request) {
  if (request.rfind("caldcv ", 0) == 0 || request.rfind("caldci ", 0) == 0) {
    calValue_ = std::strtod(request.c_str() + 7, nullptr);
    return faults_.wrongCase ? "Cal OK" : "cal ok";
  }
  if (request == "dvm dc" || request == "dvm ac") {
    // trueOutput_ runs with m_ held and must not call the station. One that adds 1 % turns a
    // setting of 5 into "dvm dc 5.05".
    double v = trueOutput_ ? trueOutput_(calValue_) : calValue_;
    return request + " " + Num(v);
  }
  if (request.rfind("fra ", 0) == 0) return "mag " + Num(mag_) + " phase " + Num(phase_);
  return "error unknown request";
}

// Both hooks keep a reference to the unit and run on the station's thread, so the unit must
// outlive the station or have its hooks replaced first.
void ConnectCalibrator(SimulatedStation& station, SimulatedUnit& unit, int channel) {
  station.SetCalibratorHook([&unit, channel](bool voltage, double value) {
    unit.Schedules().WireCalibrator(channel, CalibratorCell(voltage, value));
  });
  station.SetCalibratorReleaseHook([&unit, channel] { unit.Schedules().UnwireCalibrator(channel); });
}

}  // namespace gsim
