/*
 * Plays the far end of a serial line: cuts incoming bytes into lines, answers monitor commands,
 * and between "ed" and "b" checks S-records and stores their data. Consume hands one line at a
 * time to Line, which passes records to Record while recording. The public setters and getters
 * lock mu_, and the getters return copies.
 */
#include "sim/BootMonitorSim.h"

namespace gsim {

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

BootMonitorSim::BootMonitorSim() { Start(); }

// Stops here and not in the base: by the time a base destructor runs, the Consume override and the
// members it fills are gone.
BootMonitorSim::~BootMonitorSim() { Stop(); }

void BootMonitorSim::SetFcleanRequired(bool required) {
  std::lock_guard<std::mutex> lk(mu_);
  fcleanRequired_ = required;
}

void BootMonitorSim::SetBootLines(std::vector<std::string> lines) {
  std::lock_guard<std::mutex> lk(mu_);
  bootLines_ = std::move(lines);
}

void BootMonitorSim::SetFault(const std::string& command, BootMonitorFault fault) {
  std::lock_guard<std::mutex> lk(mu_);
  faults_[command] = fault;
}

std::map<uint32_t, uint8_t> BootMonitorSim::Memory() const {
  std::lock_guard<std::mutex> lk(mu_);
  return memory_;
}

int BootMonitorSim::BadRecords() const {
  std::lock_guard<std::mutex> lk(mu_);
  return bad_;
}

int BootMonitorSim::GoodRecords() const {
  std::lock_guard<std::mutex> lk(mu_);
  return good_;
}

std::vector<std::string> BootMonitorSim::RawLines() const {
  std::lock_guard<std::mutex> lk(mu_);
  return raw_;
}

BootMonitorFault BootMonitorSim::FaultFor(const std::string& command) const {
  auto it = faults_.find(command);
  return it == faults_.end() ? BootMonitorFault::None : it->second;
}

// Takes at most one line per call and returns the bytes used, ending included; 0 means no complete
// line yet.
size_t BootMonitorSim::Consume(const std::vector<uint8_t>& input) {
  for (size_t i = 0; i < input.size(); ++i) {
    size_t endLength = 0;
    if (input[i] == '\n') {
      endLength = 1;
    } else if (input[i] == '\r') {
      // A CR as the last byte waits for the next one, so a CR LF split over two reads is not taken
      // as two endings.
      if (i + 1 == input.size()) return 0;  // an LF may follow
      endLength = input[i + 1] == '\n' ? 2 : 1;
    } else {
      continue;
    }
    const std::string text(input.begin(), input.begin() + static_cast<long>(i));
    raw_.emplace_back(input.begin(), input.begin() + static_cast<long>(i + endLength));
    Log("line: " + text);
    Line(text);
    return i + endLength;
  }
  return 0;
}

void BootMonitorSim::Line(const std::string& text) {
  // Other lines still reach the commands below while recording, which is how "b" gets through.
  if (recording_ && !text.empty() && text[0] == 'S') {
    Record(text);
    return;
  }
  if (text.empty()) return;
  const BootMonitorFault fault = FaultFor(text);
  auto reply = [&](const std::string& body, const std::string& end) {
    if (fault == BootMonitorFault::Silence) return;
    Send(fault == BootMonitorFault::NoEnd ? body : body + end, ChamberFault::None);
  };
  if (text == "!Q") {
    reply("Boot monitor 7350 v2.1\r\n" + std::string(fcleanRequired_ ? "FCLEAN required\r\n" : ""), "~");
  } else if (text == "goram") {
    reply("OK\r\n", "~");
  } else if (text == "fclean") {
    // With a fault set nothing is erased, so the unit still asks for FCLEAN afterwards.
    if (fault == BootMonitorFault::None) {
      memory_.clear();
      fcleanRequired_ = false;
    }
    reply("OK\r\n", "~");
  } else if (text == "ed") {
    recording_ = true;
  } else if (text == "b") {
    recording_ = false;
    if (fault == BootMonitorFault::Silence) return;
    if (fault == BootMonitorFault::NoEnd) {
      Send("Running main a\r\n", ChamberFault::None);
      return;
    }
    std::string out = "Running main app\r\n";
    for (const std::string& l : bootLines_) out += l + "\r\n";
    Send(out, ChamberFault::None);
  } else if (recording_) {
    // Unknown lines count as bad while recording and are ignored otherwise.
    ++bad_;
  }
}

// Example: "S1051000AABB85" has count 5 (two address, two data, one checksum byte); 05+10+00+AA+BB
// is 17A hex, whose inverted low byte is 85, so AA goes to 1000 and BB to 1001.
void BootMonitorSim::Record(const std::string& text) {
  auto bad = [&] { ++bad_; };
  if (text.size() < 4 || (text.size() % 2) != 0) return bad();
  int addressBytes = 0;
  switch (text[1]) {
    case '0': case '1': case '5': case '9': addressBytes = 2; break;
    case '2': case '6': case '8': addressBytes = 3; break;
    case '3': case '7': addressBytes = 4; break;
    default: return bad();
  }
  std::vector<int> bytes;
  for (size_t i = 2; i + 1 < text.size(); i += 2) {
    const int hi = Hex(text[i]);
    const int lo = Hex(text[i + 1]);
    if (hi < 0 || lo < 0) return bad();
    bytes.push_back(hi * 16 + lo);
  }
  // The count byte covers everything after itself, and must leave room for the address and
  // checksum.
  if (bytes.empty() || static_cast<size_t>(bytes[0]) + 1 != bytes.size() || bytes[0] < addressBytes + 1)
    return bad();
  int sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
  if (((~sum) & 0xFF) != bytes.back()) return bad();
  ++good_;
  // Header, count and end records are good but carry nothing to store.
  if (text[1] < '1' || text[1] > '3') return;
  uint32_t address = 0;
  for (int i = 0; i < addressBytes; ++i) address = (address << 8) | static_cast<uint32_t>(bytes[1 + static_cast<size_t>(i)]);
  for (size_t i = 1 + static_cast<size_t>(addressBytes); i + 1 < bytes.size(); ++i)
    memory_[address++] = static_cast<uint8_t>(bytes[i]);
}

}  // namespace gsim
