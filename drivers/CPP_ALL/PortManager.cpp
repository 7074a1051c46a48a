/*
 * Moves bytes between a driver and its serial ports, with one selected port and one reply buffer
 * shared by all slots. OpenPort selects a port it newly opens, and UsePort changes the selection
 * later. Transact collects a binary reply for CopyReply to fetch, while Send is followed by
 * ReadReply, which hands the line over itself. Both reply paths refill the same buffer, so a reply
 * must be copied before the next one is collected.
 */
#include "PortManager.h"

#include <cstring>
#include <poll.h>

namespace tc {
namespace {

// One per library: a nested transfer is refused rather than interleaving
// bytes on the line.
bool gTransferInProgress = false;

// Only the instance that found the flag clear owns it; a refused nested one must leave it set when
// destroyed, or the outer transfer would lose its guard.
class TransferFlag {
 public:
  TransferFlag() : taken_(!gTransferInProgress) {
    if (taken_) gTransferInProgress = true;
  }
  ~TransferFlag() {
    if (taken_) gTransferInProgress = false;
  }
  bool Taken() const { return taken_; }

 private:
  bool taken_;
};

}  // namespace

PortManager::~PortManager() {
  for (int i = 0; i < kPorts; ++i) ClosePort(i);
}

void PortManager::SetLineKind(int flag) {
  if (flag == 0 || flag == 1) lineKind_ = flag;
}

void PortManager::UsePort(int index) {
  if (index >= -1 && index < kPorts) current_ = index;
}

void PortManager::SetBaudRate(long baud) {
  switch (baud) {
    case 1200: case 2400: case 4800: case 9600: case 19200: case 28800: case 152000:
      baud_ = baud;
      break;
    default:
      break;
  }
}

// An already open port returns 0 with its line settings and the current port unchanged, so UsePort
// must select it. The unsigned comparison also rejects negative indexes, since -1 becomes a huge
// value.
int PortManager::OpenPort(int index) {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(kPorts)) return kTransferPortNotOpen;
  Slot& s = slots_[static_cast<size_t>(index)];
  if (s.open) return 0;
  auto port = std::make_unique<Win32CommPort>(index, 4096, 2048);
  auto link = std::make_unique<CommLink>(*port);
  if (port->TakeError() != 0) {
    link.reset();
    port.reset();
    current_ = -1;
    return kPortOpenFailed;
  }
  s.port = std::move(port);
  s.link = std::move(link);
  s.open = true;
  current_ = index;
  s.settings = std::make_unique<LineSettings>(*s.port);
  s.settings->Apply(baud_, 'N', 8, 1);
  return 0;
}

void PortManager::ClosePort(int index) {
  if (index < 0 || index >= kPorts) return;
  Slot& s = slots_[static_cast<size_t>(index)];
  if (!s.open) return;
  // The settings and the link were built on the port object, so they go before it.
  s.settings.reset();
  s.link.reset();
  s.port.reset();
  s.open = false;
  // Closing an open port clears the selection even when another port was current.
  current_ = -1;
}

PortManager::Slot* PortManager::Current() {
  if (current_ < 0 || current_ >= kPorts) return nullptr;
  Slot& s = slots_[static_cast<size_t>(current_)];
  return s.open ? &s : nullptr;
}

int PortManager::SendBytes(const uint8_t* data, int length) {
  Slot* s = Current();
  if (!s) return kTransferPortNotOpen;
  if (!data || length <= 0 || length > kMaxRequest) return kTransferBadLength;
  s->port->Flush(0, 0);
  s->port->TakeError();
  int taken = s->port->WriteBlock(data, length);
  return taken == length ? 0 : kTransferShortWrite;
}

// The count is reset before sending, so a failed send leaves nothing for CopyReply, whereas a busy
// refusal keeps the outer transfer's bytes. When time runs out, a partial reply still yields
// kTransferOk.
int PortManager::Transact(const uint8_t* request, int length, int timeoutMs) {
  TransferFlag flag;
  if (!flag.Taken()) return kTransferBusy;
  replyCount_ = 0;
  int rc = SendBytes(request, length);
  if (rc != 0) return rc;
  Slot* s = Current();
  const int64_t start = MonotonicMs();
  for (;;) {
    if (replyCount_ < kReplyBuffer) {
      int n = s->port->ReadBlock(reply_.data() + replyCount_, kReplyBuffer - replyCount_);
      replyCount_ += n;
      if (n > 0 && whole_ && whole_(reply_.data(), replyCount_)) break;
    }
    // Measured from the start, so bytes trickling in do not extend the limit: 300 ms into 1000
    // leaves 700.
    int64_t left = timeoutMs - (MonotonicMs() - start);
    if (left <= 0) break;
    // A full buffer takes nothing more: the rest of the time is waited out.
    if (replyCount_ >= kReplyBuffer) {
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, static_cast<int>(left));
      break;
    }
    s->port->WaitForInput(static_cast<int>(left));
  }
  return replyCount_ == 0 ? kTransferNoReply : kTransferOk;
}

void PortManager::CopyReply(uint8_t* buffer, int& capacity) const {
  if (!buffer || capacity <= 0) return;
  if (capacity < replyCount_) {
    buffer[0] = 0;
    capacity = 0;
    return;
  }
  std::memcpy(buffer, reply_.data(), static_cast<size_t>(replyCount_));
  capacity = replyCount_;
}

int PortManager::Send(const char* command, int length) {
  TransferFlag flag;
  if (!flag.Taken()) return kTransferBusy;
  return SendBytes(reinterpret_cast<const uint8_t*>(command), length);
}

int PortManager::ReadReply(char* buffer, int& capacity, int timeoutMs) {
  if (!buffer || capacity <= 0) return kTransferNoBuffer;
  Slot* s = Current();
  if (!s) return kTransferPortNotOpen;
  replyCount_ = 0;
  const int64_t start = MonotonicMs();
  bool complete = false;
  while (!complete) {
    int b = s->port->ReadByte();
    if (b >= 0) {
      // Tested before the byte is stored: with capacity 10, the tenth byte finds a count of 9, is
      // kept and ends the line. A zero byte is stored but not counted, so the next byte overwrites
      // it.
      bool full = replyCount_ >= capacity - 1;
      reply_[static_cast<size_t>(replyCount_)] = static_cast<uint8_t>(b);
      if (b != 0) ++replyCount_;
      complete = b == '\r' || full || replyCount_ >= kReplyBuffer;
      continue;
    }
    int64_t left = timeoutMs - (MonotonicMs() - start);
    if (left <= 0) break;
    s->port->WaitForInput(static_cast<int>(left));
  }
  if (replyCount_ == 0) return kTransferNoReply;
  if (capacity < replyCount_) {
    buffer[0] = 0;
    capacity = 0;
    return kTransferReplyTooLong;
  }
  std::memcpy(buffer, reply_.data(), static_cast<size_t>(replyCount_));
  capacity = replyCount_;
  return 0;
}

}  // namespace tc
