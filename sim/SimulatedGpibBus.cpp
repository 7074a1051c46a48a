/*
 * Answers GPIB driver calls in memory, from tables of boards, devices and descriptors. Find and
 * Dev hand out descriptor numbers from one counter; the other descriptor calls look the number up
 * and, where they act on a device, find it by the address the descriptor holds. Write gathers
 * bytes until a message ends, Deliver turns that message into queued replies, and Read and
 * SerialPoll work from the same queue. One non-recursive mutex guards all the tables: the public
 * calls take it, and the private helpers rely on it being held, so a helper must not call a public
 * method.
 */
#include "sim/SimulatedGpibBus.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "sim/SimulatedFra.h"
#include "sim/SimulatedGpibFra.h"
#include "sim/SimulatedUnit.h"

namespace gsim {

using platform::gpib::CallResult;
namespace gp = platform::gpib;

namespace {

// Boards are numbered 0 to 3. Dev checks this bound before it looks a board up.
constexpr int kBoards = 4;
// Primary address 31 is not usable on GPIB, since its codes mean unlisten and untalk.
constexpr int kMaxPad = 30;

// CMPL is set on success and failure alike, so callers must test ERR. `extra` adds bits such as
// END or CIC.
CallResult Ok(long count = 0, int extra = 0) { return CallResult{gp::CMPL | extra, 0, count}; }
CallResult Fail(int err, long count = 0) { return CallResult{gp::ERR | gp::CMPL, err, count}; }
// The count may be above zero: a read cut short reports the bytes that went over before the
// time-out.
CallResult TimedOut(long count = 0) { return CallResult{gp::ERR | gp::TIMO | gp::CMPL, gp::EABO, count}; }

// Covers the faults that move no data. Write and Read handle PartialWrite and PartialTimeout
// themselves; either one queued for a different kind of call lands in the default branch and
// becomes a plain time-out.
CallResult FaultResult(GpibFault f) {
  switch (f) {
    case GpibFault::NoListener: return Fail(gp::ENOL);
    case GpibFault::BusError: return Fail(gp::EBUS);
    case GpibFault::DriverError: return Fail(gp::EDVR);
    default: return TimedOut();
  }
}

// Uses up one injected fault, oldest first. nullopt means none is queued and the call goes on
// normally.
template <class T>
std::optional<T> TakeFront(std::vector<T>& v) {
  if (v.empty()) return std::nullopt;
  T f = v.front();
  v.erase(v.begin());
  return f;
}

}  // namespace

SimulatedGpibBus::SimulatedGpibBus() {
  // The board entries are made here. Later uses of boards_[...] come after a check that the board
  // exists, so no call adds a fifth one.
  for (int b = 0; b < kBoards; ++b) boards_[b] = Board{};
}

// Dropping 50000 lines at once, instead of one per call, avoids shifting the whole vector on each
// new line once the log is full.
void SimulatedGpibBus::Log(std::string line) {
  if (log_.size() >= 100000) log_.erase(log_.begin(), log_.begin() + 50000);  // a long run keeps the recent half
  log_.push_back(std::move(line));
}

// The pointer stays good while the device is in the map, so use it only under the lock:
// RemoveDevice may erase the entry afterwards.
SimulatedGpibBus::Device* SimulatedGpibBus::DeviceAt(int board, int pad) {
  auto it = devices_.find({board, pad});
  return it == devices_.end() ? nullptr : &it->second;
}

const SimulatedGpibBus::Device* SimulatedGpibBus::DeviceAt(int board, int pad) const {
  auto it = devices_.find({board, pad});
  return it == devices_.end() ? nullptr : &it->second;
}

// nullptr means the number was never given out or has been taken off line. Online erases the
// entry, after which the pointer dangles.
SimulatedGpibBus::Descriptor* SimulatedGpibBus::Desc(int ud) {
  auto it = descriptors_.find(ud);
  return it == descriptors_.end() ? nullptr : &it->second;
}

bool SimulatedGpibBus::BoardPresent(int board) const {
  auto it = boards_.find(board);
  return it != boards_.end() && it->second.present;
}

// Starts from a fresh Device, so replies, faults and status byte of an earlier device at this
// place go with it. Open descriptors hold only the address and reach the new device from then on.
void SimulatedGpibBus::AddUnit(int board, int pad, std::shared_ptr<SimulatedUnit> unit) {
  std::lock_guard<std::mutex> g(m_);
  Device d;
  d.unit = std::move(unit);
  devices_[{board, pad}] = std::move(d);
}

void SimulatedGpibBus::AddFra(int board, int pad, std::shared_ptr<SimulatedFra> fra) {
  std::lock_guard<std::mutex> g(m_);
  Device d;
  d.fra = std::move(fra);
  devices_[{board, pad}] = std::move(d);
}

void SimulatedGpibBus::AddGpibFra(int board, int pad, std::shared_ptr<SimulatedGpibFra> fra) {
  std::lock_guard<std::mutex> g(m_);
  Device d;
  d.analyser = std::move(fra);
  devices_[{board, pad}] = std::move(d);
}

void SimulatedGpibBus::AddTextDevice(int board, int pad, std::string identity, TextHandler handler) {
  std::lock_guard<std::mutex> g(m_);
  Device d;
  d.identity = std::move(identity);
  d.handler = std::move(handler);
  devices_[{board, pad}] = std::move(d);
}

// Descriptors for the place stay open: a later Write on one gives ENOL, and Read and SerialPoll
// time out.
void SimulatedGpibBus::RemoveDevice(int board, int pad) {
  std::lock_guard<std::mutex> g(m_);
  devices_.erase({board, pad});
}

// Devices and descriptors are kept while the board is away, so I/O works again with the same
// descriptors once it returns.
void SimulatedGpibBus::SetBoardPresent(int board, bool present) {
  std::lock_guard<std::mutex> g(m_);
  auto it = boards_.find(board);
  if (it != boards_.end()) it->second.present = present;
}

void SimulatedGpibBus::SetStatusByte(int board, int pad, uint8_t statusByte) {
  std::lock_guard<std::mutex> g(m_);
  if (Device* d = DeviceAt(board, pad)) d->statusByte = statusByte;
}

void SimulatedGpibBus::QueueReply(int board, int pad, std::string message) {
  std::lock_guard<std::mutex> g(m_);
  if (Device* d = DeviceAt(board, pad)) d->output.push_back(std::move(message));
}

// The record of received messages and the queued faults are kept.
void SimulatedGpibBus::ClearDevice(int board, int pad) {
  std::lock_guard<std::mutex> g(m_);
  if (Device* d = DeviceAt(board, pad)) {
    d->input.clear();
    d->output.clear();
  }
}

// Faults are appended, so different kinds can be lined up in order. They live in the device: with
// none at the address the call does nothing, so add the device first.
void SimulatedGpibBus::InjectWriteFault(int board, int pad, GpibFault fault, int times) {
  std::lock_guard<std::mutex> g(m_);
  if (Device* d = DeviceAt(board, pad))
    for (int i = 0; i < times; ++i) d->writeFaults.push_back(fault);
}

void SimulatedGpibBus::InjectReadFault(int board, int pad, GpibFault fault, int times) {
  std::lock_guard<std::mutex> g(m_);
  if (Device* d = DeviceAt(board, pad))
    for (int i = 0; i < times; ++i) d->readFaults.push_back(fault);
}

// Each kind of call has its own queue, so a fault for Listeners waits for Listeners whatever other
// calls come between.
void SimulatedGpibBus::InjectBoardFault(int board, GpibBoardCall call, int error, int times) {
  std::lock_guard<std::mutex> g(m_);
  auto it = boards_.find(board);
  if (it == boards_.end()) return;
  for (int i = 0; i < times; ++i) it->second.faults[call].push_back(error);
}

void SimulatedGpibBus::InjectPollFault(int board, int pad, GpibFault fault, int times) {
  std::lock_guard<std::mutex> g(m_);
  if (Device* d = DeviceAt(board, pad))
    for (int i = 0; i < times; ++i) d->pollFaults.push_back(fault);
}

// Kept by address outside Device because ibdev succeeds without a device there. These faults can
// be set before a device is added, and they outlive its replacement.
void SimulatedGpibBus::InjectDeviceOpenFault(int board, int pad, int error, int times) {
  std::lock_guard<std::mutex> g(m_);
  for (int i = 0; i < times; ++i) openFaults_[{board, pad}].push_back(error);
}

std::vector<std::string> SimulatedGpibBus::Messages(int board, int pad) const {
  std::lock_guard<std::mutex> g(m_);
  const Device* d = DeviceAt(board, pad);
  return d ? d->received : std::vector<std::string>{};
}

void SimulatedGpibBus::ClearMessages(int board, int pad) {
  std::lock_guard<std::mutex> g(m_);
  if (Device* d = DeviceAt(board, pad)) d->received.clear();
}

// Counts by the address a descriptor has now, so one moved by PrimaryAddress counts at its new
// place.
size_t SimulatedGpibBus::OpenDescriptors(int board, int pad) const {
  std::lock_guard<std::mutex> g(m_);
  return static_cast<size_t>(std::count_if(descriptors_.begin(), descriptors_.end(), [&](const auto& e) {
    return !e.second.isBoard && e.second.board == board && e.second.pad == pad;
  }));
}

std::vector<std::string> SimulatedGpibBus::CallLog() const {
  std::lock_guard<std::mutex> g(m_);
  return log_;
}

void SimulatedGpibBus::ClearCallLog() {
  std::lock_guard<std::mutex> g(m_);
  log_.clear();
}

bool SimulatedGpibBus::RemoteEnabled(int board) const {
  std::lock_guard<std::mutex> g(m_);
  auto it = boards_.find(board);
  return it != boards_.end() && it->second.remote;
}

bool SimulatedGpibBus::RemoteLocked(int board, int pad) const {
  std::lock_guard<std::mutex> g(m_);
  const Device* d = DeviceAt(board, pad);
  return d && d->locked;
}

std::optional<int> SimulatedGpibBus::TakeBoardFault(int board, GpibBoardCall call) {
  auto it = boards_.find(board);
  if (it == boards_.end()) return std::nullopt;
  return TakeFront(it->second.faults[call]);
}

// The fault is taken last, so a call that fails for an unknown descriptor or absent board does not
// use it up. nullopt also proves that the descriptor exists, which is why callers use Desc(ud)
// without a null check. Whether it is a board's descriptor is left to them.
std::optional<CallResult> SimulatedGpibBus::BoardCallRefused(int ud, GpibBoardCall call) {
  Descriptor* d = Desc(ud);
  if (!d) return Fail(gp::EDVR);
  if (!BoardPresent(d->board)) return Fail(gp::ENEB);
  if (auto err = TakeBoardFault(d->board, call)) return Fail(*err);
  return std::nullopt;
}

// An analyser's result falls due with time, not through a bus call, so Deliver, Read and
// SerialPoll each call this before they rely on the queue.
void SimulatedGpibBus::CollectResults(Device& d) {
  if (!d.analyser) return;
  while (auto result = d.analyser->TakeDueResult()) d.output.push_back(std::move(*result));
}

void SimulatedGpibBus::Deliver(Device& d, std::string message, int ud) {
  // Recorded before the device answers, so messages that get no reply show up in Messages too.
  d.received.push_back(message);
  if (d.analyser) {
    // Results already due go into the queue ahead of the reply to this message.
    CollectResults(d);
    if (auto reply = d.analyser->Message(ud, message)) d.output.push_back(std::move(*reply));
    return;
  }
  if (d.unit) {
    std::string reply = d.unit->Answer(message);
    // "00:ABCD" is queued as "00:" and then "ABCD", which takes two reads. The length test keeps
    // substr(3) in range; a shorter reply goes out whole.
    if (message.find("GR") != std::string::npos && reply.size() >= 3) {
      // A reading request is answered in two messages: the result code, then the words.
      d.output.push_back(reply.substr(0, 3));
      d.output.push_back(reply.substr(3));
    } else {
      d.output.push_back(std::move(reply));
    }
    return;
  }
  if (d.fra) {
    for (auto& packet : d.fra->Answer(message)) d.output.push_back(std::move(packet));
    return;
  }
  // The handler comes first, so it can answer "*IDN?" itself; the built-in identity is used only
  // when it returns nullopt or there is no handler.
  std::optional<std::string> reply;
  if (d.handler) reply = d.handler(message);
  if (!reply) {
    // Trims a copy, so "*IDN?;\r\n" matches while the recorded message keeps its ending.
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ';')) text.pop_back();
    if (text == "*IDN?") reply = d.identity;
  }
  if (reply) d.output.push_back(std::move(*reply));
}

// Driver calls ----------------------------------------------------------------

int SimulatedGpibBus::Find(const std::string& name, CallResult& r) {
  std::lock_guard<std::mutex> g(m_);
  int board = -1;
  for (int b = 0; b < kBoards; ++b) {
    std::string n = gp::BoardName(b);
    // The size test comes first because std::equal is given no end for the second string. Only the
    // caller's letters are raised to upper case.
    if (name.size() == n.size() && std::equal(name.begin(), name.end(), n.begin(), [](char a, char c) {
          return std::toupper(static_cast<unsigned char>(a)) == c;
        }))
      board = b;
  }
  int ud = -1;
  if (board < 0 || !BoardPresent(board)) {
    r = Fail(gp::ENEB);
  } else if (auto err = TakeBoardFault(board, GpibBoardCall::Find)) {
    r = Fail(*err);
  } else {
    Board& b = boards_[board];
    // A board has one descriptor at a time: a repeated Find returns the same number until Online
    // takes it off line, and then a new one is made.
    if (b.ud < 0 || !Desc(b.ud)) {
      b.ud = nextUd_++;
      descriptors_[b.ud] = Descriptor{board, 0, true, 1};
    }
    ud = b.ud;
    r = Ok(0, gp::CIC);
  }
  Log("ibfind " + name + " -> " + std::to_string(ud));
  return ud;
}

// An address with no device still gets a descriptor; the absence shows at the first Write, as
// ENOL. `tmo` is only checked for range.
int SimulatedGpibBus::Dev(int board, int pad, int sad, int tmo, int eot, int /*eos*/, CallResult& r) {
  std::lock_guard<std::mutex> g(m_);
  int ud = -1;
  if (board < 0 || board >= kBoards || !BoardPresent(board)) {
    r = Fail(gp::ENEB);
  } else if (pad < 0 || pad > kMaxPad || sad != 0 || tmo < gp::TNONE || tmo > 17) {
    r = Fail(gp::EARG);
  } else if (auto err = TakeFront(openFaults_[{board, pad}])) {
    r = Fail(*err);
  } else {
    ud = nextUd_++;
    descriptors_[ud] = Descriptor{board, pad, false, eot ? 1 : 0};
    r = Ok();
  }
  Log("ibdev " + std::to_string(board) + " " + std::to_string(pad) + " -> " + std::to_string(ud));
  return ud;
}

CallResult SimulatedGpibBus::Write(int ud, const void* bytes, long count) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibwrt " + std::to_string(ud) + " " + std::to_string(count));
  Descriptor* desc = Desc(ud);
  if (!desc || desc->isBoard) return Fail(gp::EDVR);
  if (!BoardPresent(desc->board)) return Fail(gp::ENEB);
  if (count < 0 || (!bytes && count > 0)) return Fail(gp::EARG);
  Device* d = DeviceAt(desc->board, desc->pad);
  // Tested before a fault is taken, so queued write faults wait until a device is listening.
  if (!d || (d->analyser && !d->analyser->Listening())) return Fail(gp::ENOL);
  long n = count;
  if (auto fault = TakeFront(d->writeFaults)) {
    if (*fault != GpibFault::PartialWrite) return FaultResult(*fault);
    // Of 5 bytes 2 go over. A single byte cannot be halved, so it goes whole and can still end the
    // message.
    n = count > 1 ? count / 2 : count;
  }
  // Bytes add up across calls: if 2 of "ABCD" went over, writing "CD" next completes the message.
  // With EOI off nothing is delivered until a full write with EOI on.
  d->input.append(static_cast<const char*>(bytes), static_cast<size_t>(n));
  // EOI goes with the call's last byte: a write cut short leaves the message open.
  if (n == count && desc->eot) Deliver(*d, std::exchange(d->input, std::string()), ud);
  return Ok(n);
}

CallResult SimulatedGpibBus::Read(int ud, void* buffer, long count) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibrd " + std::to_string(ud) + " " + std::to_string(count));
  Descriptor* desc = Desc(ud);
  if (!desc || desc->isBoard) return Fail(gp::EDVR);
  if (!BoardPresent(desc->board)) return Fail(gp::ENEB);
  if (count < 0 || (!buffer && count > 0)) return Fail(gp::EARG);
  Device* d = DeviceAt(desc->board, desc->pad);
  if (!d) return TimedOut();
  CollectResults(*d);
  bool cutShort = false;
  // Taken before the queue is looked at, so a read fault is used up even when no reply waits.
  if (auto fault = TakeFront(d->readFaults)) {
    if (*fault != GpibFault::PartialTimeout) return FaultResult(*fault);
    cutShort = true;
  }
  if (d->output.empty()) return TimedOut();
  std::string& front = d->output.front();
  size_t n = std::min(front.size(), static_cast<size_t>(count));
  // A 7-byte reply gives 3 bytes and the time-out; the other 4 stay at the front for the next
  // read.
  if (cutShort) n = std::min(n, front.size() / 2);
  std::memcpy(buffer, front.data(), n);
  front.erase(0, n);
  if (cutShort) return TimedOut(static_cast<long>(n));
  // A read never runs into the next message. A 10-byte reply read with a 4-byte buffer comes as 4,
  // 4 and 2 bytes, and only the last read carries END.
  if (front.empty()) {
    d->output.erase(d->output.begin());
    return Ok(static_cast<long>(n), gp::END);
  }
  return Ok(static_cast<long>(n));  // the caller's buffer was full: the rest waits
}

CallResult SimulatedGpibBus::SerialPoll(int ud, char* statusByte) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibrsp " + std::to_string(ud));
  Descriptor* desc = Desc(ud);
  if (!desc || desc->isBoard) return Fail(gp::EDVR);
  if (!BoardPresent(desc->board)) return Fail(gp::ENEB);
  Device* d = DeviceAt(desc->board, desc->pad);
  if (!d) return TimedOut();
  if (auto fault = TakeFront(d->pollFaults)) return FaultResult(*fault);
  CollectResults(*d);
  // An analyser shows its own completion bit while a result waits (a poll
  // clears nothing); other devices show 0x10 while a reply waits.
  const int waiting = d->analyser ? d->analyser->CompletionBit() : 0x10;
  // A text device with status byte 0x40 and a reply waiting shows 0x50. With a null pointer the
  // poll still succeeds.
  if (statusByte) *statusByte = static_cast<char>(d->statusByte | (d->output.empty() ? 0 : waiting));
  return Ok();
}

CallResult SimulatedGpibBus::Clear(int ud) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibclr " + std::to_string(ud));
  Descriptor* desc = Desc(ud);
  if (!desc || desc->isBoard) return Fail(gp::EDVR);
  if (!BoardPresent(desc->board)) return Fail(gp::ENEB);
  Device* d = DeviceAt(desc->board, desc->pad);
  if (!d) return Fail(gp::ENOL);
  d->input.clear();
  d->output.clear();
  return Ok();
}

// Drops half-written messages on all devices of this board, but replies waiting to be read stay,
// unlike with Clear.
CallResult SimulatedGpibBus::InterfaceClear(int ud) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibsic " + std::to_string(ud));
  if (auto refused = BoardCallRefused(ud, GpibBoardCall::InterfaceClear)) return *refused;
  Descriptor* desc = Desc(ud);
  if (!desc->isBoard) return Fail(gp::EARG);
  for (auto& [place, d] : devices_)
    if (place.first == desc->board) d.input.clear();
  return Ok(0, gp::CIC);
}

CallResult SimulatedGpibBus::RemoteEnable(int ud, int value) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibsre " + std::to_string(ud) + " " + std::to_string(value));
  if (auto refused = BoardCallRefused(ud, GpibBoardCall::RemoteEnable)) return *refused;
  Descriptor* desc = Desc(ud);
  if (!desc->isBoard) return Fail(gp::EARG);
  boards_[desc->board].remote = value != 0;
  return Ok(0, gp::CIC);
}

CallResult SimulatedGpibBus::Listeners(int ud, int pad, int sad, short* listening) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibln " + std::to_string(ud) + " " + std::to_string(pad));
  // Zeroed before any check, so a refused call reads as no listener.
  if (listening) *listening = 0;
  if (auto refused = BoardCallRefused(ud, GpibBoardCall::Listeners)) return *refused;
  if (pad < 0 || pad > kMaxPad || !listening) return Fail(gp::EARG);
  Descriptor* desc = Desc(ud);
  const Device* d = DeviceAt(desc->board, pad);
  *listening = (sad == 0 && d && (!d->analyser || d->analyser->Listening())) ? 1 : 0;
  return Ok();
}

// Later calls on a device descriptor go to the device at the new address. On a board descriptor
// the address is checked but changes nothing.
CallResult SimulatedGpibBus::PrimaryAddress(int ud, int pad) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibpad " + std::to_string(ud) + " " + std::to_string(pad));
  if (auto refused = BoardCallRefused(ud, GpibBoardCall::PrimaryAddress)) return *refused;
  if (pad < 0 || pad > kMaxPad) return Fail(gp::EARG);
  Descriptor* desc = Desc(ud);
  if (!desc->isBoard) desc->pad = pad;
  return Ok();
}

CallResult SimulatedGpibBus::EndOnWrite(int ud, int value) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibeot " + std::to_string(ud) + " " + std::to_string(value));
  Descriptor* desc = Desc(ud);
  if (!desc) return Fail(gp::EDVR);
  // Stored as 0 or 1 for Write, while an analyser is told the value as passed.
  desc->eot = value ? 1 : 0;
  if (Device* d = DeviceAt(desc->board, desc->pad); d && !desc->isBoard && d->analyser)
    d->analyser->NoteEndOnWrite(ud, value);
  return Ok();
}

CallResult SimulatedGpibBus::Online(int ud, int value) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibonl " + std::to_string(ud) + " " + std::to_string(value));
  Descriptor* desc = Desc(ud);
  if (!desc) return Fail(gp::EDVR);
  if (value == 0) {
    // Must come before the erase, which destroys what `desc` points to. Clearing the number makes
    // the next Find open a new descriptor.
    if (desc->isBoard) boards_[desc->board].ud = -1;
    descriptors_.erase(ud);
  }
  return Ok();
}

// The code is checked but not stored, since no call here waits.
CallResult SimulatedGpibBus::Timeout(int ud, int code) {
  std::lock_guard<std::mutex> g(m_);
  Log("ibtmo " + std::to_string(ud) + " " + std::to_string(code));
  if (!Desc(ud)) return Fail(gp::EDVR);
  if (code < gp::TNONE || code > 17) return Fail(gp::EARG);
  return Ok();
}

// Takes a board number, not a descriptor. The list is worked through in order: at the first
// address without a device it stops with ENOL, leaving earlier devices locked and remote enable
// on. An entry of 0x0105 selects primary address 5.
CallResult SimulatedGpibBus::RemoteWithLockout(int board, const std::vector<gp::Addr4882_t>& list) {
  std::lock_guard<std::mutex> g(m_);
  Log("SetRWLS " + std::to_string(board) + " " + std::to_string(list.size()));
  if (!BoardPresent(board)) return Fail(gp::ENEB);
  boards_[board].remote = true;
  for (gp::Addr4882_t a : list) {
    // The low byte holds the primary address, the high byte the secondary.
    Device* d = DeviceAt(board, a & 0xFF);
    if (!d) return Fail(gp::ENOL);
    d->locked = true;
    if (d->analyser) d->analyser->NoteLockout();
  }
  return Ok();
}

}  // namespace gsim
