/*
 * Plays chamber controllers behind a pseudo-terminal, one thread to a simulator. The thread
 * gathers bytes from the master side and hands them to the derived class's Consume, which cuts off
 * one request, takes the next queued fault, moves the chamber on by the time passed and sends a
 * reply or none. One mutex guards the shared state; the thread holds it through Consume, so the
 * helpers called there do not lock it again. Derived constructors start the thread once their
 * first device is in place, and derived destructors stop it before their own members go.
 */
#include "ChamberSim.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace gsim {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The Modbus RTU checksum, worked bit by bit from the low end. The bytes 01 03 00 00 00 01 give
// 0x0A84, which AppendCrc puts on the line as 84 0A.
uint16_t Crc16(const uint8_t* d, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= d[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

void AppendCrc(std::string& frame) {
  uint16_t crc = Crc16(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
  frame += static_cast<char>(crc & 0xFF);
  frame += static_cast<char>(crc >> 8);
}

void Word(std::string& s, uint16_t w) {
  s += static_cast<char>(w >> 8);
  s += static_cast<char>(w & 0xFF);
}

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Moves the value towards the target without overshooting. From 20 to 25 at 2 per second, 1.5 s
// gives 23, and another 1.5 s reaches past the remaining 2 and returns 25. A rate of zero or less
// jumps at once.
float Approach(float value, float target, float rate, double seconds) {
  if (rate <= 0) return target;
  double step = rate * seconds;
  if (std::fabs(target - value) <= step) return target;
  return static_cast<float>(value + (target > value ? step : -step));
}

std::string Printable(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c == '\r') o += "\\r";
    else if (c == '\n') o += "\\n";
    else if (c < 0x20 || c >= 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      o += b;
    } else o += static_cast<char>(c);
  }
  return o;
}

}  // namespace

std::string HexBytes(const std::string& bytes) {
  std::string o;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    if (!o.empty()) o += ' ';
    o += b;
  }
  return o;
}

PtyPeer::PtyPeer() {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
  slavePath_ = name;
  termios t{};
  // Without raw mode the terminal layer would echo replies back to the simulator, change carriage
  // returns and act on control bytes inside Modbus frames.
  if (::tcgetattr(slave_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

PtyPeer::~PtyPeer() {
  // Has nothing left to do when the derived destructor has stopped the thread, which it must: Run
  // calls the virtual Consume, and the derived part is gone by now.
  Stop();
  for (int fd : {master_, slave_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
}

void PtyPeer::Start() {
  if (master_ >= 0 && wake_[0] >= 0) thread_ = std::thread([this] { Run(); });
}

// One byte in the pipe ends Run's poll, and Run returns. Call it without holding mu_, since the
// thread being joined may be waiting for it.
void PtyPeer::Stop() {
  if (!thread_.joinable()) return;
  char c = 'x';
  (void)!::write(wake_[1], &c, 1);
  thread_.join();
}

// The callback runs with mu_ held, so it must not call methods that lock mu_, such as LogLines or
// Requests.
void PtyPeer::SetLog(std::function<void(const std::string&)> log) {
  std::lock_guard<std::mutex> lk(mu_);
  log_ = std::move(log);
}

void PtyPeer::QueueFault(ChamberFault fault, int times) {
  std::lock_guard<std::mutex> lk(mu_);
  for (int i = 0; i < times; ++i) faults_.push_back(fault);
}

void PtyPeer::SetLateDelayMs(int ms) {
  std::lock_guard<std::mutex> lk(mu_);
  lateMs_ = ms;
}

int PtyPeer::Requests() const {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}

int PtyPeer::LateRepliesSent() const {
  std::lock_guard<std::mutex> lk(mu_);
  return lateSent_;
}

std::vector<std::string> PtyPeer::LogLines() const {
  std::lock_guard<std::mutex> lk(mu_);
  return lines_;
}

ChamberFault PtyPeer::NextFault() {
  ++requests_;
  if (faults_.empty()) return ChamberFault::None;
  ChamberFault f = faults_.front();
  faults_.pop_front();
  return f;
}

void PtyPeer::Log(const std::string& line) {
  lines_.push_back(line);
  if (log_) log_(line);
}

void PtyPeer::Send(const std::string& bytes, ChamberFault fault) {
  if (fault == ChamberFault::Silence || bytes.empty()) {
    Log("reply: (none)");
    return;
  }
  // Only queued here: Run sends the bytes when they fall due, and other requests are answered in
  // the meantime.
  if (fault == ChamberFault::LateReply) {
    pending_.push_back({NowMs() + lateMs_, bytes});
    Log("reply (late, in " + std::to_string(lateMs_) + " ms): " + HexBytes(bytes));
    return;
  }
  // The master does not block, so a write may take only part of the bytes. A full buffer is waited
  // on and tried again; another error drops the rest.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      break;
    }
  }
}

void PtyPeer::Run() {
  for (;;) {
    // -1 lets poll sleep until something arrives. Late replies shorten it to the nearest due time:
    // with 400 ms and 1500 ms left it sleeps 400.
    int timeout = -1;
    {
      std::lock_guard<std::mutex> lk(mu_);
      int64_t now = NowMs();
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->dueMs <= now) {
          std::string bytes = it->bytes;
          it = pending_.erase(it);
          // Sent with None, as LateReply would put it back into pending_, the very list being
          // walked.
          Send(bytes, ChamberFault::None);
          ++lateSent_;
        } else {
          int64_t left = it->dueMs - now;
          if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
          ++it;
        }
      }
    }
    pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int rc = ::poll(p, 2, timeout);
    if (rc < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (p[0].revents & POLLIN) {
      uint8_t buf[512];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        std::lock_guard<std::mutex> lk(mu_);
        input_.insert(input_.end(), buf, buf + n);
        // One read can bring several requests or part of one: whole ones are served, and the rest
        // stays in input_.
        for (;;) {
          size_t used = Consume(input_);
          if (used == 0) break;
          input_.erase(input_.begin(), input_.begin() + static_cast<long>(std::min(used, input_.size())));
          if (input_.empty()) break;
        }
      }
    } else if (p[0].revents & (POLLHUP | POLLERR)) {
      // No slave open: wait a little rather than spin on the hang-up.
      ::poll(nullptr, 0, 20);
    }
  }
}

// ---------------------------------------------------------------- Kestrova

KestrovaSim::KestrovaSim() : KestrovaSim(Controller{}, 1) {}

KestrovaSim::KestrovaSim(Controller first, int address) {
  AddController(address, first);
  Start();
}

KestrovaSim::~KestrovaSim() { Stop(); }

void KestrovaSim::AddController(int address, Controller c) {
  std::lock_guard<std::mutex> lk(mu_);
  State s;
  s.c = c;
  Init(s);
  slaves_[address] = s;
}

namespace {
struct SimMap {
  uint16_t control, sample, tune, units;
};
// One-loop controllers have control and sample at the same register. Init and Update write sample
// last, so the driver reads the temperature there with sampleOffset added.
SimMap MapOf(uint16_t identity) {
  if (KestrovaSim::TwoLoop(identity)) return {34306, 32770, 3072, 10369};
  return {32770, 32770, 270, 516};
}
// The high word goes into the first register: 100.0f is 0x42C80000, stored as 0x42C8 and then
// 0x0000.
void PutFloat(std::map<uint16_t, uint16_t>& regs, uint16_t reg, float v) {
  uint32_t u = Bits(v);
  regs[reg] = static_cast<uint16_t>(u >> 16);
  regs[static_cast<uint16_t>(reg + 1)] = static_cast<uint16_t>(u & 0xFFFF);
}
float GetFloat(const std::map<uint16_t, uint16_t>& regs, uint16_t reg) {
  auto at = [&](uint16_t r) -> uint32_t {
    auto it = regs.find(r);
    return it == regs.end() ? 0u : it->second;
  };
  return FromBits(at(reg) << 16 | at(static_cast<uint16_t>(reg + 1)));
}
}  // namespace

void KestrovaSim::Init(State& s) {
  SimMap m = MapOf(s.c.identity);
  s.regs[122] = s.c.identity;
  s.regs[273] = s.c.manual;
  s.regs[m.units] = s.c.units;
  PutFloat(s.regs, 32830, 0.0f);    // manual output lower bound
  PutFloat(s.regs, 32828, 100.0f);  // upper bound
  PutFloat(s.regs, 32838, 5.0f);    // held-back value
  PutFloat(s.regs, 32772, s.c.temperature);
  PutFloat(s.regs, m.control, s.c.temperature);
  PutFloat(s.regs, m.sample, s.c.temperature + s.c.sampleOffset);
  s.lastUpdateMs = NowMs();
}

// Runs when a request is handled, not on a timer, and steps by the time since the last run.
// Between requests, Register and Float therefore show a chamber standing still.
void KestrovaSim::Update(State& s) {
  SimMap m = MapOf(s.c.identity);
  int64_t now = NowMs();
  double seconds = (now - s.lastUpdateMs) / 1000.0;
  s.lastUpdateMs = now;
  s.c.temperature = Approach(s.c.temperature, GetFloat(s.regs, 32772), s.c.ratePerSecond, seconds);
  PutFloat(s.regs, m.control, s.c.temperature);
  PutFloat(s.regs, m.sample, s.c.temperature + s.c.sampleOffset);
}

uint16_t KestrovaSim::Register(int address, uint16_t reg) const {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = slaves_.find(address);
  if (it == slaves_.end()) return 0;
  auto r = it->second.regs.find(reg);
  return r == it->second.regs.end() ? 0 : r->second;
}

void KestrovaSim::SetRegister(int address, uint16_t reg, uint16_t value) {
  std::lock_guard<std::mutex> lk(mu_);
  slaves_[address].regs[reg] = value;
}

float KestrovaSim::Float(int address, uint16_t reg) const {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = slaves_.find(address);
  return it == slaves_.end() ? 0.0f : GetFloat(it->second.regs, reg);
}

void KestrovaSim::SetFloat(int address, uint16_t reg, float value) {
  std::lock_guard<std::mutex> lk(mu_);
  PutFloat(slaves_[address].regs, reg, value);
}

void KestrovaSim::SetTemperature(int address, float value) {
  std::lock_guard<std::mutex> lk(mu_);
  State& s = slaves_[address];
  s.c.temperature = value;
  SimMap m = MapOf(s.c.identity);
  PutFloat(s.regs, m.control, value);
  PutFloat(s.regs, m.sample, value + s.c.sampleOffset);
  // The set point moves along, or the next Update would start back towards the old one.
  PutFloat(s.regs, 32772, value);
}

std::vector<KestrovaSim::Write> KestrovaSim::Writes() const {
  std::lock_guard<std::mutex> lk(mu_);
  return writes_;
}

// Finds a frame's end by its length, not by pauses on the line. A read is 8 bytes; a write is 9
// plus its byte count, so two registers make 13. A write too short to show that count waits for
// more.
size_t KestrovaSim::Consume(const std::vector<uint8_t>& in) {
  if (in.size() < 2) return 0;
  size_t need;
  if (in[1] == 3) need = 8;
  else if (in[1] == 16) need = in.size() >= 7 ? 9u + in[6] : 7u;
  else {
    // Another function code gives no length to go by, so the whole buffer is dropped, without
    // counting a request.
    Log("request (not understood): " + HexBytes(std::string(in.begin(), in.end())));
    return in.size();
  }
  if (in.size() < need) return 0;
  std::vector<uint8_t> frame(in.begin(), in.begin() + static_cast<long>(need));
  std::string raw(frame.begin(), frame.end());
  // Taken before the checks below, so a request with a bad CRC or an unknown address uses up a
  // fault too.
  ChamberFault fault = NextFault();
  Log("request: " + HexBytes(raw));
  uint16_t crc = Crc16(frame.data(), need - 2);
  if (frame[need - 2] != (crc & 0xFF) || frame[need - 1] != (crc >> 8)) {
    Log("reply: (none, bad CRC in the request)");
    return need;
  }
  auto it = slaves_.find(frame[0]);
  if (it == slaves_.end()) {
    Log("reply: (none, no slave at this address)");
    return need;
  }
  std::string reply = Handle(it->second, frame[0], frame, fault);
  if (fault != ChamberFault::Silence && fault != ChamberFault::LateReply) Log("reply: " + HexBytes(reply));
  Send(reply, fault);
  return need;
}

std::string KestrovaSim::Handle(State& s, uint8_t address, const std::vector<uint8_t>& f, ChamberFault fault) {
  SimMap m = MapOf(s.c.identity);
  Update(s);
  const uint8_t function = f[1];
  const uint16_t first = static_cast<uint16_t>(f[2] << 8 | f[3]);
  uint16_t count = static_cast<uint16_t>(f[4] << 8 | f[5]);
  std::string r;
  r += static_cast<char>(address);
  // Returns before the registers are read or written, as Garbage does below, so a write answered
  // this way is not stored. Function 3 comes back as 0x83, 16 as 0x90.
  if (fault == ChamberFault::Exception) {
    r += static_cast<char>(function | 0x80);
    r += static_cast<char>(0x02);
    AppendCrc(r);
    return r;
  }
  // The length is given because the bytes hold a zero, where a plain C string would end.
  if (fault == ChamberFault::Garbage) return std::string("\xFF\x00\x55\xAA\x13\x11\x0D", 7);
  if (function == 3) {
    if (fault == ChamberFault::ShortByteCount && count > 1) --count;
    r += static_cast<char>(fault == ChamberFault::OtherFunction ? 4 : 3);
    r += static_cast<char>(2 * count);
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t reg = static_cast<uint16_t>(first + i);
      uint16_t v = s.regs[reg];
      // With tunePolls 3, three reads after a start give the written value; the fourth gives 0 and
      // clears the register.
      if (reg == m.tune) {
        if (s.tuneLeft > 0) --s.tuneLeft;
        else v = s.regs[reg] = 0;
      }
      Word(r, v);
    }
  } else {
    std::vector<uint16_t> words;
    for (uint16_t i = 0; i < count && 7u + 2u * i + 1 < f.size(); ++i)
      words.push_back(static_cast<uint16_t>(f[7 + 2 * i] << 8 | f[8 + 2 * i]));
    // Faults that reach this point spoil only the reply: the write is recorded and stored, so a
    // driver's retry is listed again.
    writes_.push_back({address, first, words});
    for (size_t i = 0; i < words.size(); ++i) s.regs[static_cast<uint16_t>(first + i)] = words[i];
    if (first == m.tune) s.tuneLeft = words.empty() || words[0] == 0 ? 0 : s.c.tunePolls;
    // Update has just brought the chamber up to now under the old set point; the ramp to the new
    // one starts here.
    if (first == 32772) s.lastUpdateMs = NowMs();
    r += static_cast<char>(fault == ChamberFault::OtherFunction ? 6 : 16);
    Word(r, first);
    Word(r, fault == ChamberFault::ShortByteCount ? static_cast<uint16_t>(count - 1) : count);
  }
  // Changed before the CRC is added, so the CRC fits and only the address is wrong. BadCrc spoils
  // the finished frame instead.
  if (fault == ChamberFault::OtherAddress) r[0] = static_cast<char>(address + 1);
  AppendCrc(r);
  if (fault == ChamberFault::BadCrc) r.back() = static_cast<char>(r.back() ^ 0x5A);
  return r;
}

// ----------------------------------------------------------------- Polvenn

PolvennSim::PolvennSim() : PolvennSim(Chamber{}, 1) {}

PolvennSim::PolvennSim(Chamber first, int address) {
  AddChamber(address, first);
  Start();
}

PolvennSim::~PolvennSim() { Stop(); }

void PolvennSim::AddChamber(int address, Chamber c) {
  std::lock_guard<std::mutex> lk(mu_);
  chambers_[address] = {c, NowMs()};
}

PolvennSim::Chamber PolvennSim::Get(int address) const {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = chambers_.find(address);
  return it == chambers_.end() ? Chamber{} : it->second.c;
}

void PolvennSim::LoseSetPoint(int address, float celsius) {
  std::lock_guard<std::mutex> lk(mu_);
  chambers_[address].c.temperatureSetPoint = celsius;
}

std::vector<std::string> PolvennSim::Commands() const {
  std::lock_guard<std::mutex> lk(mu_);
  return commands_;
}

void PolvennSim::Update(State& s) {
  int64_t now = NowMs();
  double seconds = (now - s.lastUpdateMs) / 1000.0;
  s.lastUpdateMs = now;
  s.c.temperature = Approach(s.c.temperature, s.c.temperatureSetPoint, s.c.ratePerSecond, seconds);
  if (s.c.hasHumidity) s.c.humidity = Approach(s.c.humidity, s.c.humiditySetPoint, s.c.ratePerSecond, seconds);
}

// A request ends at a carriage return. Without one the bytes wait, but more than 512 of them are
// dropped, so noise does not pile up.
size_t PolvennSim::Consume(const std::vector<uint8_t>& in) {
  size_t cr = 0;
  while (cr < in.size() && in[cr] != '\r') ++cr;
  if (cr == in.size()) return in.size() > 512 ? in.size() : 0;
  std::string line(in.begin(), in.begin() + static_cast<long>(cr));
  ChamberFault fault = NextFault();
  Log("request: " + Printable(line + "\r"));
  if (line.size() < 4 || line[0] != '$') {
    Log("reply: (none, not understood)");
    return cr + 1;
  }
  int address = std::atoi(line.substr(1, 2).c_str());
  auto it = chambers_.find(address);
  if (it == chambers_.end()) {
    Log("reply: (none, no chamber at this address)");
    return cr + 1;
  }
  State& s = it->second;
  Update(s);
  char command = line[3];
  std::string reply;
  if (command == 'I') {
    char buf[128];
    if (fault == ChamberFault::FewNumbers) {
      std::snprintf(buf, sizeof buf, "%06.1f %06.1f %06.1f\r", static_cast<double>(s.c.temperatureSetPoint),
                    static_cast<double>(s.c.temperature), static_cast<double>(s.c.humiditySetPoint));
    } else if (s.c.hasHumidity) {
      std::snprintf(buf, sizeof buf,
                    "%06.1f %06.1f %06.1f %06.1f 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 0000.0 "
                    "0101100000000000\r",
                    static_cast<double>(s.c.temperatureSetPoint), static_cast<double>(s.c.temperature),
                    static_cast<double>(s.c.humiditySetPoint), static_cast<double>(s.c.humidity));
    } else {
      std::snprintf(buf, sizeof buf, "%06.1f %06.1f 0000.0 0000.0 0000.0 0000.0 0000.0 0101000000000000\r",
                    static_cast<double>(s.c.temperatureSetPoint), static_cast<double>(s.c.temperature));
    }
    reply = buf;
    // The carriage return comes off first and goes back last, so the length includes it. A
    // temperature-only line has 66 characters; replyLength 70 adds four blanks.
    if (s.c.replyLength > 0 && fault != ChamberFault::FewNumbers) {
      reply.pop_back();
      reply.resize(static_cast<size_t>(s.c.replyLength - 1), ' ');
      reply += '\r';
    }
  } else if (command == 'E') {
    commands_.push_back(line + "\r");
    std::istringstream is(line.substr(4));
    is.imbue(std::locale::classic());
    std::vector<double> values;
    std::string token;
    while (is >> token) {
      // A field of sixteen 0s and 1s ends the numbers; without this test it would be read as one
      // more value.
      if (token.size() == 16 && token.find_first_not_of("01") == std::string::npos) break;
      values.push_back(std::strtod(token.c_str(), nullptr));
    }
    if (!values.empty()) s.c.temperatureSetPoint = static_cast<float>(values[0]);
    // The second number counts as humidity only in a line with at least eight; a shorter one sets
    // the temperature alone.
    if (s.c.hasHumidity && values.size() >= 8) s.c.humiditySetPoint = static_cast<float>(values[1]);
    reply = line + "\r0\r";
  } else {
    Log("reply: (none, not understood)");
    return cr + 1;
  }
  // A set point has been taken by now, so Garbage spoils only the answer. The Modbus faults change
  // nothing here.
  if (fault == ChamberFault::Garbage) reply = "\x01\x7F#garbage\r";
  if (fault != ChamberFault::Silence && fault != ChamberFault::LateReply) Log("reply: " + Printable(reply));
  Send(reply, fault);
  return cr + 1;
}

}  // namespace gsim
