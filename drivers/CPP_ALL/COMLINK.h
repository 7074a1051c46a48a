#pragma once
// The chamber drivers' serial-port layer on termios: a port object with the
// operations a cell-test lab's serial devices need (line settings, queues,
// flushing, handshaking, modem lines, break, line errors), a link that reads
// one byte with a time-out, a guard that saves a port's line parameters and
// puts them back, and a guard that saves its handshaking and holds a
// snapshot of its line status.
//
// Ports are opened non-blocking; reads take only what the receive queue
// holds and writes hand the block to the system. The only waits are the
// time-outs callers ask for, spent in poll(), never spinning.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <termios.h>

namespace tc {

// Layer codes (0 = success).
enum CommCode : int {
  kCommGeneralFailure = -801,
  kCommNoData = -802,
  kCommNotSupported = -803,
  kCommShortWrite = -805,
  kCommBreakFailed = -827,
  kCommNotUsable = -828,
  kCommCloseFailed = -829,
  kCommBadReceiveHandshake = -830,
  kCommBadTransmitHandshake = -832,
  kCommNoMemory = -836,
  kCommAlreadyOpen = -838,
  kCommBadBaud = -839,
  kCommBadParity = -840,
  kCommBadStopBits = -841,
  kCommBadDataBits = -842,
};

// Line errors gathered while a port is used.
enum LineError : unsigned {
  kReceiveOverflow = 0x0001,
  kOverrun = 0x0002,
  kParityError = 0x0004,
  kFramingError = 0x0008,
  kBreakReceived = 0x0010,
};

struct QueueStatus {
  int receiveWaiting = 0;
  int receiveSize = 0;
  int transmitWaiting = 0;
  int transmitSize = 0;
  int flags = 0;  // bit 0: XOFF sent; bit 1: output held
};

struct LineParameters {
  long baud = 0;
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
};

// A serial port by index (index n is COM n+1).
class CommPort {
 public:
  explicit CommPort(int index) : index_(index) {}
  virtual ~CommPort() = default;
  CommPort(const CommPort&) = delete;
  CommPort& operator=(const CommPort&) = delete;

  int Index() const { return index_; }
  int LastError() const { return error_; }
  // The last error code, reset to 0.
  int TakeError() {
    int e = error_;
    error_ = 0;
    return e;
  }

  virtual int Yield() = 0;
  virtual int RefreshModemStatus() = 0;
  virtual int Configure() = 0;
  virtual int OpenDevice() = 0;
  virtual int Close() = 0;
  virtual int GetQueueStatus(QueueStatus& status) = 0;
  virtual int ResizeQueues(int receive, int xoffLimit, int transmit) = 0;
  virtual int SetHandshake(int receiveKind, int transmitKind) = 0;
  virtual int GetHandshake(int& receiveKind, int& transmitKind) = 0;
  virtual int Break(int state) = 0;
  virtual int LineControl(int code, int value) = 0;
  virtual int SetLineParameters(long baud, char parity, int dataBits, int stopBits) = 0;
  virtual int GetLineParameters(LineParameters& p) = 0;
  virtual int GetStatusSnapshot(std::array<uint8_t, 4>& snapshot) = 0;
  virtual int WriteByte(uint8_t byte) = 0;
  virtual int WriteText(const char* text) = 0;
  virtual int WriteBlock(const uint8_t* data, int length) = 0;
  virtual int SendImmediate(uint8_t byte) = 0;
  virtual int ReadByte() = 0;
  virtual int ReadBlock(uint8_t* buffer, int length) = 0;
  virtual int Flush(int transmit, int count) = 0;
  virtual int DumpSettings(const std::function<void(const std::string&)>& line) = 0;
  // Waits up to ms milliseconds for received bytes; true when some wait.
  virtual bool WaitForInput(int ms) = 0;

 protected:
  int index_;
  int error_ = 0;
};

// The port on a termios device, found through the program's port table.
class SerialCommPort : public CommPort {
 public:
  // Opens and configures the device of COM index+1; a failure is left in
  // the port's error (TakeError).
  SerialCommPort(int index, int receiveSize, int transmitSize);
  ~SerialCommPort() override;

  int Yield() override;
  int RefreshModemStatus() override;
  int Configure() override;
  int OpenDevice() override;
  int Close() override;
  int GetQueueStatus(QueueStatus& status) override;
  int ResizeQueues(int receive, int xoffLimit, int transmit) override;
  int SetHandshake(int receiveKind, int transmitKind) override;
  int GetHandshake(int& receiveKind, int& transmitKind) override;
  int Break(int state) override;
  int LineControl(int code, int value) override;
  int SetLineParameters(long baud, char parity, int dataBits, int stopBits) override;
  int GetLineParameters(LineParameters& p) override;
  int GetStatusSnapshot(std::array<uint8_t, 4>& snapshot) override;
  int WriteByte(uint8_t byte) override;
  int WriteText(const char* text) override;
  int WriteBlock(const uint8_t* data, int length) override;
  int SendImmediate(uint8_t byte) override;
  int ReadByte() override;
  int ReadBlock(uint8_t* buffer, int length) override;
  int Flush(int transmit, int count) override;
  int DumpSettings(const std::function<void(const std::string&)>& line) override;
  bool WaitForInput(int ms) override;

  // No Linux form: event characters and masks.
  int SetEventChar(char) { return kCommNotSupported; }
  int GetEventMask() { return kCommNotSupported; }
  int SetEventMask(unsigned) { return kCommNotSupported; }
  int WaitEvent() { return kCommNotSupported; }
  int QueryLine(int mask);
  // Maps errno to a layer code.
  static int TranslateError(int err);

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& DevicePath() const { return path_; }

 private:
  void CollectLineErrors();
  int ApplyModemLine(int bit, bool on);
  int ModemBits();

  int fd_ = -1;
  bool openedDevice_ = false;
  std::string path_;
  int receiveSize_;
  int transmitSize_;
  int dtr_ = 1, rts_ = 1, break_ = 0;
  int receiveKind_ = 0, transmitKind_ = 0;
  unsigned errors_ = 0;
  uint8_t modem_ = 0;
  LineParameters line_{19200, 'N', 8, 1};
  termios original_{};
  bool haveOriginal_ = false;
  std::array<int, 5> icount_{};
  bool haveIcount_ = false;
};

// The name the drivers' port manager knows the concrete port by.
using Win32CommPort = SerialCommPort;

// Saves a port's line parameters when made and puts them back when destroyed.
class LineSettings {
 public:
  explicit LineSettings(CommPort& port);
  ~LineSettings();
  LineSettings(const LineSettings&) = delete;
  LineSettings& operator=(const LineSettings&) = delete;
  // Stores the parameters as wanted and applies them; -801 when refused.
  int Apply(long baud, char parity, int dataBits, int stopBits);

 private:
  CommPort& port_;
  LineParameters wanted_{1200, 'N', 8, 1};
  LineParameters saved_{1200, 'N', 8, 1};
};

// Saves a port's handshaking and a snapshot of its line status; puts the
// handshaking back when destroyed.
class LineStatus {
 public:
  explicit LineStatus(CommPort& port);
  ~LineStatus();
  LineStatus(const LineStatus&) = delete;
  LineStatus& operator=(const LineStatus&) = delete;
  const std::array<uint8_t, 4>& Snapshot() const { return snapshot_; }

 private:
  CommPort& port_;
  int receiveKind_ = 0, transmitKind_ = 0;
  std::array<uint8_t, 4> snapshot_{};
};

// A link on a port (not owned): one byte with a time-out. A link made on a
// port that holds an error has no guards.
class CommLink {
 public:
  explicit CommLink(CommPort& port);
  ~CommLink();
  CommLink(const CommLink&) = delete;
  CommLink& operator=(const CommLink&) = delete;

  // A byte, or -802 when none came within ms milliseconds (one attempt at 0).
  int ReadByteTimed(int ms);
  int WriteByteAndWait(uint8_t byte);
  CommPort& Port() { return port_; }

 private:
  CommPort& port_;
  int postWriteWaitMs_ = 0;
  std::unique_ptr<LineSettings> settings_;
  std::unique_ptr<LineStatus> status_;
};

// Milliseconds of the monotonic clock.
int64_t MonotonicMs();

}  // namespace tc
