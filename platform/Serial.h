#pragma once
// Serial port service: a port opened by COM number through the program's
// port table ([Ports] of the settings file, COMn to a device file), in raw
// mode at 9600 baud, 8 data bits, no parity, one stop bit, without echo,
// CR/LF translation or flow control. A reader drains the port into the
// service's own receive queue as bytes arrive, so nothing a peer sends
// rests on the kernel's buffer sizes while nobody reads; InBufferCount and
// Input read that queue. The program uses the termios implementation;
// tests use a scripted double (tests/support/ScriptedSerial.h) or the real
// one on a pseudo-terminal.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// A write or read on an open port failed, or the port is not open.
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Serial {
 public:
  virtual ~Serial() = default;
  // Opens COM<comNumber> (1-based) through the port table; false when the
  // device cannot be opened or set up. An open port is closed first.
  virtual bool Open(int comNumber) = 0;
  virtual bool IsOpen() const = 0;
  // Closes the port; the receive queue is emptied. Closing a closed port
  // does nothing.
  virtual void Close() = 0;
  // Hands all of `bytes` to the port; throws SerialError when it cannot.
  virtual void Write(const std::string& bytes) = 0;
  // Received bytes waiting in the queue.
  virtual size_t InBufferCount() = 0;
  // Takes up to `count` bytes off the front of the receive queue.
  virtual std::string Input(size_t count = 1) = 0;
  // Blocks until everything written has left the port.
  virtual void Drain() = 0;
};

// The termios port with its own reader thread.
class TermiosSerial : public Serial {
 public:
  TermiosSerial();
  ~TermiosSerial() override;
  TermiosSerial(const TermiosSerial&) = delete;
  TermiosSerial& operator=(const TermiosSerial&) = delete;

  bool Open(int comNumber) override;
  // Opens a device file directly (the port table's answer, or a test's pty).
  bool OpenDevice(const std::string& device);
  bool IsOpen() const override;
  void Close() override;
  void Write(const std::string& bytes) override;
  size_t InBufferCount() override;
  std::string Input(size_t count = 1) override;
  void Drain() override;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The current service set's port (the program installs the termios one, a
// test a double); MissingPlatformService when the set has none.
Serial& serial();

}  // namespace platform
