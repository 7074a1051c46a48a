/*
 * Plays a frequency response analyser that takes text commands over TCP and answers with binary
 * packets computed from a cell model. Run, handed to listener_ by Start, accepts connections,
 * gathers their bytes into payloads and passes these to OnPayload, which splits them into
 * commands, updates the settings and queues replies. An "SI" command calls Measure, which uses the
 * frequency, mode and inputs set by the commands before it. Packets carry a due time and a held
 * flag, and Run sends them when both allow. The setters take the same mutex as OnPayload, so a
 * change made through them falls between payloads, not inside one.
 */
#include "sim/SimulatedFra.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/Loopback.h"
#include "sim/SimulatedUnit.h"

namespace gsim {
namespace {

template <class T>
void Put(std::string& b, T v) {
  // Copies the value's bytes in the byte order of the host.
  b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::string Response(uint32_t code, const std::string& text) {
  std::string b;
  Put<uint32_t>(b, 0x00010000u | code);
  Put<uint32_t>(b, 0);
  // Longer text is cut and shorter text padded with zeros, so each response has the same size and
  // its text ends in at least one zero byte.
  std::string t = text.substr(0, kReplyTextChars);
  t.resize(kReplyTextChars + 1, '\0');
  return b + t;
}

// Windows file time of now: 100 ns units since 1601, UTC.
uint64_t FileTimeNow() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Whole seconds and the remainder are scaled apart. For 1500000250 ns after 1970 the seconds
  // give 11644473601 * 10000000 and the remainder adds 5000002.
  return (static_cast<uint64_t>(ns / 1000000000) + 11644473600ull) * 10000000ull +
         static_cast<uint64_t>((ns % 1000000000) / 100);
}

}  // namespace

SimulatedFra::SimulatedFra() : SimulatedFra(Config{}) {}
SimulatedFra::SimulatedFra(Config config) : config_(std::move(config)) {}
// The callback given to listener_ captures this, so the loop has to end before the members go
// away.
SimulatedFra::~SimulatedFra() { Stop(); }

bool SimulatedFra::Start() { return listener_.Start(config_.port, "galvora-simfra", [this] { Run(); }); }

void SimulatedFra::Stop() { listener_.Stop(); }

void SimulatedFra::SetCell(const CellModel& cell) { std::lock_guard<std::mutex> g(m_); cell_ = cell; }
CellModel SimulatedFra::Cell() const { std::lock_guard<std::mutex> g(m_); return cell_; }
void SimulatedFra::SetCurrentAmplitude(double a) { std::lock_guard<std::mutex> g(m_); currentAmplitude_ = a; }
void SimulatedFra::SetSilent(bool s) { std::lock_guard<std::mutex> g(m_); silent_ = s; }
void SimulatedFra::SetSilentAfterMeasurements(int n) { std::lock_guard<std::mutex> g(m_); silentAfter_ = n; }
void SimulatedFra::SetPacketDelayMs(int64_t ms) { std::lock_guard<std::mutex> g(m_); delayMs_ = ms; }
void SimulatedFra::SetExtraStatusBits(uint32_t bits) { std::lock_guard<std::mutex> g(m_); extraStatus_ = bits; }
void SimulatedFra::SetPacketLengthError(int bytes) { std::lock_guard<std::mutex> g(m_); lengthError_ = bytes; }
void SimulatedFra::FailNextAcknowledgements(int n) { std::lock_guard<std::mutex> g(m_); failAcks_ = n; }
void SimulatedFra::HoldPacketsAfterMeasurements(int n) { std::lock_guard<std::mutex> g(m_); holdAfter_ = n; }

void SimulatedFra::ReleaseHeldPackets() {
  {
    std::lock_guard<std::mutex> g(m_);
    // -1 disarms the countdown; 0 would make the next "SI" hold its packets again.
    holdAfter_ = -1;
    holding_ = false;
  }
  listener_.Wake();  // the loop sends what it kept back
}
std::vector<std::string> SimulatedFra::Commands() const { std::lock_guard<std::mutex> g(m_); return commands_; }
void SimulatedFra::ClearCommands() { std::lock_guard<std::mutex> g(m_); commands_.clear(); }
std::vector<double> SimulatedFra::MeasuredFrequencies() const { std::lock_guard<std::mutex> g(m_); return measured_; }

std::string SimulatedFra::Query(const std::string& c, uint32_t& code) const {
  // 256 marks an answered query. One that matches nothing below, such as "SV" without a digit from
  // 0 to 2, is echoed with 257.
  code = 256;
  const std::string tag = c.substr(0, 2);
  char buf[64];
  if (tag == "ID") return "ID" + config_.identity;
  if (tag == "SV" && c.size() >= 3 && c[2] >= '0' && c[2] <= '2')
    return std::string("SV") + c[2] + "," + config_.versions[c[2] - '0'];
  if (tag == "PC") return "PC" + config_.calibPlace;
  if (tag == "KD") return "KD" + config_.calibDate;
  if (tag == "CN") return "CN" + std::to_string(config_.channels);
  if (tag == "FL") {
    std::snprintf(buf, sizeof buf, "FL%.0f", config_.frequencyLimit);
    return buf;
  }
  if (tag == "SL") return "SL" + std::to_string(config_.slot);
  if (tag == "HR") return "HR" + std::to_string(config_.hardwareRevision);
  if (tag == "ST") return holding_ ? "ST4" : "ST0";  // 4: busy measuring
  code = 257;
  return c;
}

void SimulatedFra::Measure(std::vector<Pending>& out, int64_t now) {
  // Called under the lock.
  std::vector<int> inputs;
  for (int i = 1; i < 6; ++i)
    if (inputs_[i]) inputs.push_back(i);
  // Recorded even when no input is on, in which case no packet follows.
  measured_.push_back(frequency_);
  const bool fft = mode_ == 1;
  const int n = fft ? std::clamp(fft_, 1, 12) : 0;
  // Values per block. Outside FFT mode there are two, a zero at index 0 and the measured one at
  // index 1. In FFT mode n = 1 gives 1 and n = 12 gives 2048.
  const size_t count = n == 0 ? 2 : size_t{1} << (n - 1);
  const uint64_t stamp = FileTimeNow();
  for (size_t k = 0; k < inputs.size(); ++k) {
    const int input = inputs[k];
    // Auxiliary inputs see half of the cell.
    const double share = input == 1 ? 1.0 : 0.5;
    std::string b;
    Put<uint32_t>(b, 1000u + static_cast<uint32_t>(n));
    Put<uint32_t>(b, 0);
    Put<double>(b, frequency_);
    Put<uint32_t>(b, 0);
    // Bit 0 marks the last packet of a measurement, the one for the highest input switched on.
    uint32_t status = extraStatus_ | (k + 1 == inputs.size() ? 1u : 0u);
    Put<uint32_t>(b, status);
    Put<uint64_t>(b, stamp);
    // Index i stands for i times the set frequency, with zero at index 0. For an impedance of 10
    // and an amplitude of 0.1, input 1 gets voltage -1 and current -0.1, whose quotient is 10
    // again; the other inputs get -0.5 and so show 5.
    auto value = [&](size_t i, bool voltage) {
      if (i == 0) return std::complex<double>();
      const double f = frequency_ * static_cast<double>(i);
      // The analyser reports the phasors with the sign the engine takes off.
      const std::complex<double> current(currentAmplitude_, 0.0);
      return voltage ? -(cell_.Impedance(f) * share * current) : -current;
    };
    const std::complex<double> v1 = value(1, true);
    // The current block comes first, with input number 0, then the voltage block. Outside FFT mode
    // the packet has 32 bytes of header and two blocks of 28, 88 in all.
    for (int block = 0; block < 2; ++block) {
      const bool voltage = block == 1;
      Put<int32_t>(b, voltage ? input : 0);
      Put<int32_t>(b, voltage ? voltageRange_ : currentRange_);
      Put<float>(b, static_cast<float>(voltage ? std::abs(v1) : currentAmplitude_));
      for (size_t i = 0; i < count; ++i) {
        const std::complex<double> v = fft || i == 1 ? value(i, voltage) : std::complex<double>();
        Put<float>(b, static_cast<float>(v.real()));
        Put<float>(b, static_cast<float>(v.imag()));
      }
    }
    // A negative error cuts bytes off the end, at most down to an empty packet; a positive one
    // appends zeros.
    if (lengthError_ < 0) b.resize(b.size() - std::min<size_t>(b.size(), static_cast<size_t>(-lengthError_)));
    else b.append(static_cast<size_t>(lengthError_), '\0');
    // The held flag is fixed now, so packets queued before holding began still go out.
    out.push_back(Pending{now + delayMs_, std::move(b), holding_});
  }
}

void SimulatedFra::OnPayload(const std::string& payload, std::vector<Pending>& out) {
  std::lock_guard<std::mutex> g(m_);
  const int64_t now = SimulatedUnit::NowMs();
  size_t pos = 0;
  while (pos < payload.size()) {
    size_t end = payload.find(';', pos);
    // The last command is taken even without a closing semicolon.
    std::string c = payload.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? payload.size() : end + 1;
    while (!c.empty() && c.front() == ' ') c.erase(c.begin());
    if (c.empty()) continue;
    // Recorded before the silent check, so Commands() also lists what gets no answer. While
    // silent, settings such as "FR" are not applied either.
    commands_.push_back(c);
    if (silent_) continue;
    const std::string tag = c.substr(0, 2);
    // Tested first, so a question mark makes a query of any mnemonic, including "DT" and "SI".
    if (c.find('?') != std::string::npos) {
      uint32_t code = 256;
      std::string text = Query(c.substr(0, c.find('?')), code);
      out.push_back(Pending{now, Response(code, text)});
    } else if (c == "BK!" || c == "BM!") {
      out.push_back(Pending{now, Response(512, c)});
    } else if (tag == "DT") {
      // After FailNextAcknowledgements(2), two "DT" commands get 104 and the third gets 107.
      const bool fail = failAcks_ > 0;
      if (fail) --failAcks_;
      out.push_back(Pending{now, Response(fail ? 104 : 107, c)});
    } else if (tag == "SI") {
      ++measures_;
      // With a count of 2, two measurements are answered and the third switches the unit to
      // silent. A negative count leaves this off.
      if (silentAfter_ == 0) {
        silent_ = true;
        continue;
      }
      if (silentAfter_ > 0) --silentAfter_;
      // Set before Measure runs, so the measurement that finds the count at 0 is itself held.
      if (holdAfter_ == 0) holding_ = true;
      else if (holdAfter_ > 0) --holdAfter_;
      Measure(out, now);
    } else if (tag == "FR") {
      frequency_ = std::atof(c.c_str() + 2);
    } else if (tag == "MO") {
      mode_ = std::atoi(c.c_str() + 2);
    } else if (tag == "FT") {
      fft_ = std::atoi(c.c_str() + 2);
    } else if (tag == "CI") {
      int input = 0, on = 0;
      // Both numbers must be readable and the input within 1 to 5, the range Measure walks
      // through; otherwise the command changes nothing.
      if (std::sscanf(c.c_str() + 2, "%d,%d", &input, &on) == 2 && input >= 1 && input <= 5) inputs_[input] = on != 0;
    }
  }
}

// Handles a payload without a socket. It returns the packets at once and unframed, whatever their
// due time or held flag.
std::vector<std::string> SimulatedFra::Answer(const std::string& payload) {
  std::vector<Pending> out;
  OnPayload(payload, out);
  std::vector<std::string> packets;
  for (auto& p : out) packets.push_back(std::move(p.frame));
  return packets;
}

void SimulatedFra::Run() {
  struct Conn {
    int fd;
    std::vector<unsigned char> buf;
  };
  struct Due {
    int64_t due;
    int fd;
    std::string frame;
    bool held;
  };
  std::vector<Conn> conns;
  std::vector<Due> due;
  std::vector<pollfd> fds;
  while (!listener_.Stopping()) {
    // -1 lets poll wait without limit. Packets due in 50 and 20 ms bring it down to 20, while held
    // ones do not count.
    int timeout = -1;
    const int64_t now = SimulatedUnit::NowMs();
    const bool holding = holding_;
    for (auto it = due.begin(); it != due.end();) {
      if (it->held && holding) {
        ++it;  // kept back until ReleaseHeldPackets wakes the loop
      } else if (it->due <= now) {
        size_t off = 0;
        while (off < it->frame.size()) {
          // send may take only part of a frame, hence the offset. MSG_NOSIGNAL turns a connection
          // closed by the peer into an error instead of a signal that could end the process.
          ssize_t n = ::send(it->fd, it->frame.data() + off, it->frame.size() - off, MSG_NOSIGNAL);
          if (n > 0) off += static_cast<size_t>(n);
          else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{it->fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
          } else break;
        }
        it = due.erase(it);
      } else {
        const int wait = static_cast<int>(it->due - now);
        timeout = timeout < 0 ? wait : std::min(timeout, wait);
        ++it;
      }
    }
    fds.clear();
    // The wake pipe and the listening socket keep places 0 and 1; connections start at 2.
    fds.push_back(pollfd{listener_.WakeFd(), POLLIN, 0});
    fds.push_back(pollfd{listener_.ListenFd(), POLLIN, 0});
    for (auto& c : conns) fds.push_back(pollfd{c.fd, POLLIN, 0});
    // On a timeout or an interrupted wait, the next round looks at the due packets and at Stopping
    // again.
    if (::poll(fds.data(), fds.size(), timeout) <= 0) continue;
    // Unread bytes in the pipe would make each following poll return at once.
    if (fds[0].revents) DrainWakePipe(listener_.WakeFd());
    if (fds[1].revents & POLLIN) {
      const int fd = AcceptWithoutDelay(listener_.ListenFd());
      if (fd >= 0) conns.push_back(Conn{fd, {}});
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      // Looked up by descriptor, because erasing a connection shifts the others and the positions
      // in fds no longer match.
      auto conn = std::find_if(conns.begin(), conns.end(), [fd](const Conn& c) { return c.fd == fd; });
      if (conn == conns.end()) continue;
      unsigned char buf[65536];
      ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      if (r <= 0) {
        ::close(fd);
        // The system may give the same descriptor number to the next connection, which would then
        // receive packets meant for this one.
        due.erase(std::remove_if(due.begin(), due.end(), [fd](const Due& d) { return d.fd == fd; }), due.end());
        conns.erase(conn);
        continue;
      }
      conn->buf.insert(conn->buf.end(), buf, buf + r);
      // TCP keeps no message bounds: one recv may bring part of a frame or several, so bytes
      // gather per connection.
      for (const std::string& payload : TakeFrames(conn->buf)) {
        std::vector<Pending> out;
        OnPayload(payload, out);
        // Framing is added here. Packets due now leave at the top of the next round.
        for (auto& p : out) due.push_back(Due{p.due, fd, SimulatedUnit::PackFrame(p.frame), p.held});
      }
    }
  }
  for (auto& c : conns) ::close(c.fd);
}

void AttachImpedanceHandling(SimulatedUnit& unit) {
  // The handler only adds side effects, since each path returns nullopt. "ST" releases the
  // channel's hold, and "RI3" injects a header with value 3; "RI0" injects none.
  unit.SetCommandHandler([&unit](int channel, const std::string& command) -> std::optional<std::string> {
    if (channel < 1 || channel > 8) return std::nullopt;
    auto stream = unit.Stream(channel);
    if (!stream) return std::nullopt;
    if (command == "ST") stream->ReleaseHold();
    else if (command.size() == 3 && command[0] == 'R' && command[1] == 'I' && command[2] >= '1' && command[2] <= '6')
      stream->InjectHeader(0x1B, static_cast<uint8_t>(command[2] - '0'));
    return std::nullopt;  // the unit's own answer
  });
}

}  // namespace gsim
