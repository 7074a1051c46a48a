#pragma once
// The serial ports a chamber driver has opened (indexes 0 to 7, COM1 to
// COM8), the port the next transfer uses, the baud rate for newly opened
// ports, and the two transfers the drivers need: a request whose reply is
// collected until it is whole or a second has passed (Modbus), and a
// command followed by a reply line read up to a carriage return or for
// three seconds (ASCII). Input already queued is discarded before every
// request, so a reply that came late is never read as the next one.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "COMLINK.h"

namespace tc {

enum TransferCode : int {
  kTransferOk = 0,
  kTransferNoReply = -2,
  kTransferBadLength = -3,
  kPortOpenFailed = -3,
  kTransferPortNotOpen = -4,
  kTransferShortWrite = -5,  // the port took only part of the request
  kTransferBusy = -6,
  kTransferNoBuffer = -7,
  kTransferReplyTooLong = -8,
};

class PortManager {
 public:
  static constexpr int kPorts = 8;
  static constexpr int kReplyBuffer = 384;
  static constexpr int kMaxRequest = 320;

  PortManager() = default;
  ~PortManager();
  PortManager(const PortManager&) = delete;
  PortManager& operator=(const PortManager&) = delete;

  void SetLineKind(int flag);
  void UsePort(int index);
  // Accepted rates: 1200, 2400, 4800, 9600, 19200, 28800, 152000; any other
  // keeps the earlier rate.
  void SetBaudRate(long baud);
  long BaudRate() const { return baud_; }
  // 0 opened or already open; -4 index outside 0 to 7; -3 failed to open.
  int OpenPort(int index);
  void ClosePort(int index);
  int CurrentPort() const { return current_; }
  bool IsOpen(int index) const { return index >= 0 && index < kPorts && slots_[static_cast<size_t>(index)].open; }

  // Recognises a whole reply, so that the Modbus transfer stops early.
  void SetReplyRecogniser(std::function<bool(const uint8_t*, int)> whole) { whole_ = std::move(whole); }
  // Sends a request and collects the reply for up to timeoutMs.
  int Transact(const uint8_t* request, int length, int timeoutMs = 1000);
  // Copies the collected reply; capacity in: room, out: bytes copied (0
  // when the reply does not fit).
  void CopyReply(uint8_t* buffer, int& capacity) const;

  // Sends a command (ASCII chambers).
  int Send(const char* command, int length);
  // Reads a reply line (carriage return included, no terminator added).
  int ReadReply(char* buffer, int& capacity, int timeoutMs = 3000);

 private:
  struct Slot {
    std::unique_ptr<Win32CommPort> port;
    std::unique_ptr<CommLink> link;
    std::unique_ptr<LineSettings> settings;
    bool open = false;
  };
  // Guard and checks shared by the two sending transfers; writes the bytes
  // after discarding queued input.
  int SendBytes(const uint8_t* data, int length);
  Slot* Current();

  std::array<Slot, kPorts> slots_;
  int current_ = -1;
  long baud_ = 9600;
  int lineKind_ = 0;
  std::array<uint8_t, kReplyBuffer> reply_{};
  int replyCount_ = 0;
  std::function<bool(const uint8_t*, int)> whole_;
};

}  // namespace tc
