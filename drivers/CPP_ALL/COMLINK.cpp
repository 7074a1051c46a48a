/*
 * Drives a serial line through termios and ioctls on a non-blocking descriptor; failures come back
 * as layer codes, returned or kept in error_. Constructing a port opens, locks and configures its
 * device, then raises DTR and RTS; Close drops them and restores the saved terminal settings. Line
 * errors are read as changes in the kernel's counters and gathered as bits until a status snapshot
 * clears them. CommLink borrows a port, changes its line parameters and handshaking through two
 * guards for as long as it lives, and builds a timed read from non-blocking reads and poll.
 */
#include "COMLINK.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "PortTable.h"
#include "RawLine.h"

namespace tc {

int SetCustomBaud(int fd, unsigned baud);

namespace {

// Ports open in this process, by index: a second port object for an open
// index is refused.
std::array<int16_t, 256> gOpenCount{};

int16_t& OpenCount(int index) { return gOpenCount[static_cast<size_t>(index) & 0xFF]; }

// Returns 0 for a rate without a constant, such as 14400, which sends SetLineParameters to
// SetCustomBaud. No listed rate collides with it, since 0 is B0, the hang-up speed.
speed_t StandardSpeed(long baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
  }
}

// An ioctl a pseudo-terminal or a plain UART lacks counts as done.
bool Unsupported(int err) { return err == ENOTTY || err == EINVAL || err == ENOTSUP || err == ENOSYS || err == EIO; }

}  // namespace

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SerialCommPort::SerialCommPort(int index, int receiveSize, int transmitSize)
    : CommPort(index), receiveSize_(receiveSize), transmitSize_(transmitSize) {
  if (index < 0 || index > 255) {
    error_ = kCommGeneralFailure;
    return;
  }
  // A failure after the device was opened leaves fd_ set; the destructor's Close then releases it.
  if (Configure() != 0) return;
  LineControl(3, 1);
  LineControl(4, 1);
}

SerialCommPort::~SerialCommPort() { Close(); }

int SerialCommPort::TranslateError(int err) {
  switch (err) {
    case EBUSY:
    case EWOULDBLOCK:
      return kCommAlreadyOpen;
    case ENOMEM:
      return kCommNoMemory;
    case EIO:
    case ENXIO:
      return kCommNotUsable;
    default:
      return kCommGeneralFailure;
  }
}

int SerialCommPort::Yield() {
  ::sched_yield();
  return 0;
}

int SerialCommPort::OpenDevice() {
  // The index counts from 0 and COM names from 1, so index 2 opens COM3.
  path_ = serialports::DeviceForCom(index_ + 1);
  // O_NOCTTY keeps the line from becoming the program's controlling terminal, O_NONBLOCK keeps the
  // open from waiting for carrier, and O_CLOEXEC keeps programs started later from inheriting the
  // port.
  int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A device that does not exist is a general failure, not "busy".
    error_ = errno == ENOENT ? kCommGeneralFailure : TranslateError(errno);
    return error_;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    error_ = kCommNotUsable;
    return error_;
  }
  // Not shared: other programs that honour the lock or the exclusive flag
  // stay away from the line while the driver holds it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    error_ = kCommAlreadyOpen;
    return error_;
  }
  ::ioctl(fd, TIOCEXCL);
  // Set only after every check has passed, so a refused device never makes IsOpen true.
  fd_ = fd;
  return 0;
}

int SerialCommPort::Configure() {
  if (OpenCount(index_) != 0) {
    error_ = kCommAlreadyOpen;
    return error_;
  }
  if (OpenDevice() != 0) return error_;
  // Counted as soon as the device is open, before the steps that can still fail, because Close
  // lowers the count only when openedDevice_ is set.
  ++OpenCount(index_);
  openedDevice_ = true;
  haveOriginal_ = ::tcgetattr(fd_, &original_) == 0;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) {
    error_ = TranslateError(errno);
    return error_;
  }
  // Raw bytes, no XON/XOFF unless asked for later.
  serialports::MakeRawLine(t);
  // The two characters are stored although flow control is off, so SetHandshake only has to switch
  // IXON and IXOFF.
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  ::cfsetispeed(&t, B19200);
  ::cfsetospeed(&t, B19200);
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
    error_ = TranslateError(errno);
    return error_;
  }
  line_ = {19200, 'N', 8, 1};
  return 0;
}

int SerialCommPort::Close() {
  if (fd_ < 0) return 0;
  int rc = 0;
  // Output still queued is discarded here, so a caller that needs it on the line must let it drain
  // first. The modem lines are dropped while fd_ is still valid, as ApplyModemLine refuses a
  // closed port.
  if (openedDevice_ && OpenCount(index_) == 1) {
    ::tcflush(fd_, TCIFLUSH);
    ::tcflush(fd_, TCOFLUSH);
    LineControl(3, 0);
    LineControl(4, 0);
    // The device goes back to the settings it had before the driver came.
    if (haveOriginal_) ::tcsetattr(fd_, TCSANOW, &original_);
    ::ioctl(fd_, TIOCNXCL);
  }
  if (::close(fd_) != 0) rc = error_ = kCommCloseFailed;
  // Forgotten even when close reports an error, since Linux has released the descriptor by then. A
  // second Close returns at the top and cannot lower the count twice.
  fd_ = -1;
  if (openedDevice_) {
    --OpenCount(index_);
    openedDevice_ = false;
  }
  return rc;
}

void SerialCommPort::CollectLineErrors() {
  if (fd_ < 0) return;
  serial_icounter_struct ic{};
  if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0) return;
  std::array<int, 5> now{ic.buf_overrun, ic.overrun, ic.parity, ic.frame, ic.brk};
  // The first reading is only a baseline, because the counters may hold errors from before this
  // port was opened. With overruns read as 4, 4 and 6, only the third call sets kOverrun. The
  // entries of now and bits must stay in the same order.
  if (haveIcount_) {
    const unsigned bits[5] = {kReceiveOverflow, kOverrun, kParityError, kFramingError, kBreakReceived};
    for (size_t i = 0; i < 5; ++i)
      if (now[i] != icount_[i]) errors_ |= bits[i];
  }
  icount_ = now;
  haveIcount_ = true;
}

int SerialCommPort::ModemBits() {
  int bits = 0;
  // A closed port or a device without modem lines reads as all lines low.
  if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
  return bits;
}

int SerialCommPort::RefreshModemStatus() {
  CollectLineErrors();
  int bits = ModemBits();
  // QueryLine tests its mask against this layout, so the bit positions must not move: CTS and
  // carrier up together give 0x90.
  modem_ = static_cast<uint8_t>(((bits & TIOCM_CTS) ? 0x10 : 0) | ((bits & TIOCM_DSR) ? 0x20 : 0) |
                                ((bits & TIOCM_RNG) ? 0x40 : 0) | ((bits & TIOCM_CAR) ? 0x80 : 0));
  return 0;
}

int SerialCommPort::GetQueueStatus(QueueStatus& s) {
  CollectLineErrors();
  s = {};
  // The sizes are this object's own figures and are filled in even for a closed port; only the
  // waiting counts come from the kernel, and one that cannot be read stays 0.
  s.receiveSize = receiveSize_;
  s.transmitSize = transmitSize_;
  if (fd_ < 0) return kCommGeneralFailure;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) == 0) s.receiveWaiting = n;
  n = 0;
  if (::ioctl(fd_, TIOCOUTQ, &n) == 0) s.transmitWaiting = n;
  return 0;
}

int SerialCommPort::ResizeQueues(int receive, int xoffLimit, int transmit) {
  Flush(1, 0);
  Flush(0, 0);
  // Only the recorded size changes, not the kernel's buffer, and 0 keeps the old one. WriteBlock
  // uses the transmit size as its limit.
  if (receive) receiveSize_ = receive;
  if (transmit) transmitSize_ = transmit;
  (void)xoffLimit;
  return 0;
}

int SerialCommPort::SetHandshake(int receiveKind, int transmitKind) {
  termios t{};
  if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return kCommGeneralFailure;
  // Starts from no flow control and builds up in the local copy, so an unsupported or unknown kind
  // returns with the line unchanged. CRTSCTS is a single flag for both directions: receive kind 4
  // or transmit kind 12 alone turns it on for both.
  t.c_iflag &= ~(IXON | IXOFF);
  t.c_cflag &= ~CRTSCTS;
  switch (receiveKind) {
    case 0: break;
    case 1: t.c_iflag |= IXOFF; break;
    case 4: t.c_cflag |= CRTSCTS; break;
    case 3:   // DTR handshake: no Linux form
    case 13: return kCommNotSupported;
    default: error_ = kCommBadReceiveHandshake; return kCommGeneralFailure;
  }
  switch (transmitKind) {
    case 0: break;
    case 1: t.c_iflag |= IXON; break;
    case 12: t.c_cflag |= CRTSCTS; break;
    case 13:  // DSR handshake: no Linux form
    case 15: return kCommNotSupported;
    default: error_ = kCommBadTransmitHandshake; return kCommBadTransmitHandshake;
  }
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) return TranslateError(errno);
  receiveKind_ = receiveKind;
  transmitKind_ = transmitKind;
  return 0;
}

int SerialCommPort::GetHandshake(int& receiveKind, int& transmitKind) {
  receiveKind = receiveKind_;
  transmitKind = transmitKind_;
  return 0;
}

int SerialCommPort::Break(int state) {
  // A negative state is a query, which LineControl passes through for code 7.
  if (state < 0) return break_;
  if (fd_ < 0) return kCommBreakFailed;
  if (::ioctl(fd_, state ? TIOCSBRK : TIOCCBRK) != 0 && !Unsupported(errno)) return kCommBreakFailed;
  break_ = state ? 1 : 0;
  return 0;
}

int SerialCommPort::ApplyModemLine(int bit, bool on) {
  if (fd_ < 0) return kCommGeneralFailure;
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && !Unsupported(errno)) return TranslateError(errno);
  return 0;
}

int SerialCommPort::LineControl(int code, int value) {
  switch (code) {
    case 3:
    case 4: {
      int& state = code == 3 ? dtr_ : rts_;
      // A query answers from the remembered state, not from the line. That state changes only when
      // the ioctl worked or the device has no such lines.
      if (value == -1) return state;
      int rc = ApplyModemLine(code == 3 ? TIOCM_DTR : TIOCM_RTS, value != 0);
      if (rc == 0) state = value != 0 ? 1 : 0;
      return rc;
    }
    case 7: return Break(value);
    case 12: return (ModemBits() & TIOCM_CTS) ? 1 : 0;
    case 13: return (ModemBits() & TIOCM_DSR) ? 1 : 0;
    case 14: return (ModemBits() & TIOCM_RNG) ? 1 : 0;
    case 15: return (ModemBits() & TIOCM_CAR) ? 1 : 0;
    case 17: case 18: case 19: case 20: return 0;
    // The counters are read afresh, so an error since the last call shows. Asking does not clear
    // the bit; GetStatusSnapshot does.
    case 25: CollectLineErrors(); return (errors_ & kOverrun) ? 1 : 0;
    case 26: CollectLineErrors(); return (errors_ & kParityError) ? 1 : 0;
    case 27: CollectLineErrors(); return (errors_ & kFramingError) ? 1 : 0;
    case 28: CollectLineErrors(); return (errors_ & kBreakReceived) ? 1 : 0;
    case 31: CollectLineErrors(); return (errors_ & kReceiveOverflow) ? 1 : 0;
    // An unknown code gives 2, apart from the 0 and 1 of an answer and the negative failure codes.
    default: return 2;
  }
}

int SerialCommPort::QueryLine(int mask) {
  if (mask == 1) return dtr_;
  if (mask == 2) return rts_;
  RefreshModemStatus();
  return (modem_ & mask) ? 1 : 0;
}

int SerialCommPort::SetLineParameters(long baud, char parity, int dataBits, int stopBits) {
  tcflag_t parityFlags = 0;
  switch (parity) {
    case 'N': break;
    case 'O': parityFlags = PARENB | PARODD; break;
    case 'E': parityFlags = PARENB; break;
    // CMSPAR fixes the parity bit instead of computing it: 1 with PARODD (mark), 0 without it
    // (space).
    case 'M': parityFlags = PARENB | PARODD | CMSPAR; break;
    case 'S': parityFlags = PARENB | CMSPAR; break;
    default: return kCommBadParity;
  }
  tcflag_t size;
  switch (dataBits) {
    case 4: return kCommNotSupported;  // no Linux form
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return kCommBadDataBits;
  }
  if (stopBits != 1 && stopBits != 2) return kCommBadStopBits;
  // Two stop bits on five data bits are 1.5 on the line, as UARTs do.
  if (fd_ < 0) return kCommGeneralFailure;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return TranslateError(errno);
  t.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSIZE | CSTOPB);
  t.c_cflag |= parityFlags | size | (stopBits == 2 ? CSTOPB : 0);
  // With INPCK off, a byte with wrong parity still reaches the reader; with ISTRIP off, its eighth
  // bit is kept.
  t.c_iflag &= ~(INPCK | ISTRIP);
  speed_t sp = StandardSpeed(baud);
  if (sp) {
    ::cfsetispeed(&t, sp);
    ::cfsetospeed(&t, sp);
  }
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) return TranslateError(errno);
  // Must follow tcsetattr, which still carries the previous speed when sp is 0 and would overwrite
  // a custom rate set earlier. The test for zero or less comes before the cast to unsigned.
  if (!sp && (baud <= 0 || SetCustomBaud(fd_, static_cast<unsigned>(baud)) != 0)) return kCommBadBaud;
  line_ = {baud, parity, dataBits, stopBits};
  return 0;
}

int SerialCommPort::GetLineParameters(LineParameters& p) {
  p = line_;
  return 0;
}

int SerialCommPort::GetStatusSnapshot(std::array<uint8_t, 4>& s) {
  auto f = [&](int code) { return static_cast<uint8_t>(LineControl(code, -1) & 3); };
  // Each answer takes two bits. With DTR, RTS and DSR up and no break, the byte is 1 | 4 | 0x40 =
  // 0x45.
  s[0] = static_cast<uint8_t>(f(3) | f(4) << 2 | (break_ & 3) << 4 | f(13) << 6);
  s[1] = static_cast<uint8_t>(f(12) | f(14) << 2 | f(15) << 4);
  s[2] = static_cast<uint8_t>(f(28) << 6);
  s[3] = static_cast<uint8_t>(f(26) | f(27) << 2 | f(31) << 4 | f(25) << 6);
  // Cleared after packing, so the next snapshot reports only errors that came after this one.
  errors_ = 0;
  modem_ = 0;
  return 0;
}

int SerialCommPort::WriteByte(uint8_t byte) {
  int n = WriteBlock(&byte, 1);
  return n == 1 ? 0 : error_;
}

int SerialCommPort::WriteText(const char* text) {
  return text ? WriteBlock(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text))) : 0;
}

int SerialCommPort::WriteBlock(const uint8_t* data, int length) {
  if (!data || length <= 0) return 0;
  QueueStatus q;
  GetQueueStatus(q);
  // With a transmit size of 512 and 500 bytes waiting, a block of 20 is cut to 12: the call
  // returns 12 and leaves kCommShortWrite in error_.
  int room = transmitSize_ - q.transmitWaiting;
  if (room < 0) room = 0;
  int take = length < room ? length : room;
  int written = 0;
  while (fd_ >= 0 && written < take) {
    ssize_t n = ::write(fd_, data + written, static_cast<size_t>(take - written));
    if (n > 0) {
      written += static_cast<int>(n);
      continue;
    }
    // Only an interrupted write is tried again. A full kernel queue ends the loop, since the
    // descriptor does not block, and the caller must send the rest.
    if (n < 0 && errno == EINTR) continue;
    CollectLineErrors();
    break;
  }
  if (written < length) error_ = kCommShortWrite;
  return written;
}

int SerialCommPort::SendImmediate(uint8_t byte) {
  if (fd_ < 0) return kCommGeneralFailure;
  // Goes past the transmitSize_ limit that WriteBlock keeps, and leaves error_ alone.
  return ::write(fd_, &byte, 1) == 1 ? 0 : kCommGeneralFailure;
}

int SerialCommPort::ReadBlock(uint8_t* buffer, int length) {
  if (fd_ < 0 || !buffer || length <= 0) return 0;
  CollectLineErrors();
  int waiting = 0;
  // Asking first bounds the read by what is waiting. The result 0 stands for a closed port, an
  // empty queue and a failed read alike.
  if (::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting <= 0) return 0;
  int want = waiting < length ? waiting : length;
  ssize_t n;
  do n = ::read(fd_, buffer, static_cast<size_t>(want));
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    CollectLineErrors();
    return 0;
  }
  return static_cast<int>(n);
}

int SerialCommPort::ReadByte() {
  uint8_t b = 0;
  // Byte values are 0 to 255 and kCommNoData is negative, so callers test the sign; a received
  // zero byte counts as data.
  return ReadBlock(&b, 1) == 1 ? static_cast<int>(b) : static_cast<int>(kCommNoData);
}

int SerialCommPort::Flush(int transmit, int count) {
  if (fd_ < 0) return kCommGeneralFailure;
  if (transmit) return ::tcflush(fd_, TCOFLUSH) == 0 ? 0 : kCommGeneralFailure;
  if (count == 0) return ::tcflush(fd_, TCIFLUSH) == 0 ? 0 : kCommGeneralFailure;
  // Succeeds only if the queue runs empty before count bytes are dropped: with a count of 3, two
  // waiting bytes give 0, while three or more give a failure after three are gone.
  for (int dropped = 0;; ++dropped) {
    if (ReadByte() < 0) return 0;
    if (dropped + 1 >= count) return kCommGeneralFailure;
  }
}

bool SerialCommPort::WaitForInput(int ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int rc;
  // A negative time would make poll wait forever, so it is taken as 0.
  do rc = ::poll(&p, 1, ms < 0 ? 0 : ms);
  while (rc < 0 && errno == EINTR);
  return rc > 0 && (p.revents & POLLIN);
}

int SerialCommPort::DumpSettings(const std::function<void(const std::string&)>& out) {
  termios t{};
  if (fd_ >= 0) ::tcgetattr(fd_, &t);
  QueueStatus q;
  GetQueueStatus(q);
  int parityCode = line_.parity == 'O' ? 1 : line_.parity == 'E' ? 2 : line_.parity == 'M' ? 3 : line_.parity == 'S' ? 4 : 0;
  // Uses the Win32 codes: one stop bit is 0, two are 2, and two on five data bits are 1, which
  // stands for 1.5.
  int stopCode = line_.stopBits == 2 ? (line_.dataBits == 5 ? 1 : 2) : 0;
  char buf[160];
  auto emit = [&] { out(buf); };
  std::snprintf(buf, sizeof buf, "Port type: MS Win32  BaudRate: %-6u  ByteSize: %1d  Parity: %1d",
                static_cast<unsigned>(line_.baud), line_.dataBits, parityCode);
  emit();
  std::snprintf(buf, sizeof buf, "StopBits: %1d  fBinary: %1d  fRtsControl: %1d", stopCode, 1, rts_);
  emit();
  std::snprintf(buf, sizeof buf, "Parity: %1d  OutCtsFlow: %1d  OutDsrFlow: %1d  DtrControl: %1d  OutX: %1d  InX: %1d",
                (t.c_iflag & INPCK) ? 1 : 0, (t.c_cflag & CRTSCTS) ? 1 : 0, 0, dtr_, (t.c_iflag & IXON) ? 1 : 0,
                (t.c_iflag & IXOFF) ? 1 : 0);
  emit();
  std::snprintf(buf, sizeof buf, "Null: %1d  XonChar: %02x  XoffChar: %02x", 0, t.c_cc[VSTART], t.c_cc[VSTOP]);
  emit();
  std::snprintf(buf, sizeof buf, "XonLim: %-5u XoffLim: %-5u EofChr: %02x  EvtChr: %02x",
                static_cast<unsigned>(receiveSize_ / 4), 128u, 0, 0);
  emit();
  std::snprintf(buf, sizeof buf, "RX sz/ct: %5d/%-5d  TX sz/ct: %5d/%-5d  BLOCK SENT:%d  BLOCK RECEIVED:%d", q.receiveSize,
                q.receiveWaiting, q.transmitSize, q.transmitWaiting, q.flags & 1, (q.flags >> 1) & 1);
  emit();
  return 0;
}

LineSettings::LineSettings(CommPort& port) : port_(port) {
  // Must come before the next call, which overwrites the port's parameters with the wanted ones.
  port_.GetLineParameters(saved_);
  port_.SetLineParameters(wanted_.baud, wanted_.parity, wanted_.dataBits, wanted_.stopBits);
}

LineSettings::~LineSettings() {
  port_.SetLineParameters(saved_.baud, saved_.parity, saved_.dataBits, saved_.stopBits);
}

int LineSettings::Apply(long baud, char parity, int dataBits, int stopBits) {
  wanted_ = {baud, parity, dataBits, stopBits};
  return port_.SetLineParameters(baud, parity, dataBits, stopBits) == 0 ? 0 : kCommGeneralFailure;
}

LineStatus::LineStatus(CommPort& port) : port_(port) {
  // Taking the snapshot clears the errors the port has gathered, so those from before the guard
  // remain only in snapshot_.
  port_.GetStatusSnapshot(snapshot_);
  port_.GetHandshake(receiveKind_, transmitKind_);
}

LineStatus::~LineStatus() { port_.SetHandshake(receiveKind_, transmitKind_); }

CommLink::CommLink(CommPort& port) : port_(port) {
  // Any error still held counts, even a short write from earlier use; TakeError clears it before a
  // link is made.
  if (port_.LastError() != 0) return;
  settings_ = std::make_unique<LineSettings>(port_);
  settings_->Apply(9600, 'N', 8, 1);
  status_ = std::make_unique<LineStatus>(port_);
  // Comes after the LineStatus guard, which has to save the old handshaking first.
  port_.SetHandshake(0, 0);
}

CommLink::~CommLink() {
  // The guards go in reverse order of their making: handshaking is restored first, then the line
  // parameters.
  status_.reset();
  settings_.reset();
}

int CommLink::ReadByteTimed(int ms) {
  const int64_t start = MonotonicMs();
  for (;;) {
    int b = port_.ReadByte();
    if (b >= 0) return b;
    // Worked out from the start time each round, so early wake-ups do not stretch the limit: of
    // 200 ms with 150 gone, 50 remain. The result of the wait is not needed, as the next ReadByte
    // decides, including one last try after the time is up.
    int64_t left = ms - (MonotonicMs() - start);
    if (ms <= 0 || left <= 0) return kCommNoData;
    port_.WaitForInput(static_cast<int>(left));
  }
}

int CommLink::WriteByteAndWait(uint8_t byte) {
  int rc = port_.WriteByte(byte);
  if (postWriteWaitMs_ > 0) {
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, postWriteWaitMs_);
  }
  return rc;
}

}  // namespace tc
