// The serial-port layer and the port manager on pseudo-terminals, with
// COM ports mapped through the program's settings file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "CPP_ALL/COMLINK.h"
#include "CPP_ALL/PortManager.h"
#include "CPP_ALL/PortTable.h"
#include "kestrova/ModbusLink.h"
#include "sim/ChamberSim.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(PortTable, ComNumbersToDevices) {
  // Without a matching entry COMn falls back to /dev/ttyS(n-1), so COM8 gives /dev/ttyS7. Section
  // and key names match in either case and blanks around them are dropped; an entry under another
  // section, or a key without a usable number, changes nothing. A doubled backslash in the file
  // stands for one in the device path.
  const struct {
    const char* ini;
    int com;
    const char* device;
  } cases[] = {
      {"", 1, "/dev/ttyS0"},
      {"", 8, "/dev/ttyS7"},
      {"[Ports]\nCOM3=/dev/ttyUSB0\n", 3, "/dev/ttyUSB0"},
      {"[Ports]\nCOM3=/dev/ttyUSB0\n", 2, "/dev/ttyS1"},
      {"[ports]\r\n com3 = /dev/ttyUSB1 \r\n", 3, "/dev/ttyUSB1"},
      {"[Options]\nCOM3=/dev/ttyUSB0\n", 3, "/dev/ttyS2"},
      {"[Ports]\nCOMx=/dev/ttyUSB0\nCOM0=/dev/null\n", 1, "/dev/ttyS0"},
      {"[Ports]\nCOM12=/dev/serial/by-id/lab\\\\chamber\n", 12, "/dev/serial/by-id/lab\\chamber"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    EXPECT_EQ(serialports::PortTable::FromIni(c.ini).DeviceFor(c.com), c.device);
  }
}

TEST(PortTable, ReadsTheProgramsSettingsFile) {
  TempDir dir;
  ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", dir.Path());
  EXPECT_EQ(serialports::SettingsFilePath(), dir / "Galvora/galvora.ini");
  // The file does not exist yet, so the default applies. The same lookup after the write gives the
  // new device, which shows that the settings are not kept from the first call.
  EXPECT_EQ(serialports::DeviceForCom(2), "/dev/ttyS1");
  dir.Write("Galvora/galvora.ini", "[Options]\nX=1\n\n[Ports]\nCOM2=/dev/pts/99\n");
  EXPECT_EQ(serialports::DeviceForCom(2), "/dev/pts/99");
}

// A pty pair whose slave is mapped to COM1 (and optionally COM2).
struct PtyLine {
  // The test keeps the slave open too: the line then stays up when a port closes its own
  // descriptor, and the test can read the termios settings the port made.
  int master = -1, slave = -1;
  std::string path;
  TempDir dir;
  ScopedEnv env;
  explicit PtyLine(bool alsoCom2 = false) {
    char name[256] = {};
    // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
    // In its default mode a terminal echoes input and maps CR to NL, which would alter the bytes
    // before a test sees them.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    env.Set("XDG_CONFIG_HOME", dir.Path());
    // COM3 names a file that is never created in the temporary folder, for the tests of a failing
    // open.
    std::string ini = "[Ports]\nCOM1=" + path + "\nCOM3=" + dir.Path() + "/no-such-device\n";
    if (alsoCom2) ini += "COM2=" + path + "\n";
    dir.Write("Galvora/galvora.ini", ini);
  }
  ~PtyLine() {
    ::close(master);
    ::close(slave);
  }
  // Returns fewer than n bytes if 2 s pass without input. The wait starts anew for each piece, and
  // nothing beyond n is taken from the line.
  std::string ReadMaster(size_t n) {
    std::string got;
    while (got.size() < n) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      char buf[64];
      ssize_t r = ::read(master, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
};

TEST(SerialPort, BytesPassUnchangedBothWays) {
  PtyLine line;
  // Ports count from 0 here, so 0 is COM1. The other two arguments are the receive and transmit
  // queue sizes.
  tc::SerialCommPort port(0, 4096, 2048);
  ASSERT_EQ(port.TakeError(), 0);
  // These are bytes a terminal may map or swallow, such as CR, LF, XON, XOFF and NUL. The explicit
  // length is needed because the NUL would otherwise end the string after four bytes.
  const std::string bytes("\x0D\x0A\x11\x13\x00\xFF\x7F\x03", 8);
  ASSERT_EQ(::write(line.master, bytes.data(), bytes.size()), 8);
  ASSERT_TRUE(port.WaitForInput(2000));
  std::string got;
  // One read may return only part of what was written, so the pieces are gathered until all eight
  // are there or the line stays quiet.
  while (got.size() < bytes.size() && port.WaitForInput(2000)) {
    uint8_t buf[16];
    int n = port.ReadBlock(buf, sizeof buf);
    got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(port.WriteBlock(reinterpret_cast<const uint8_t*>(bytes.data()), 8), 8);
  EXPECT_EQ(line.ReadMaster(8), bytes);
}

TEST(SerialPort, EmptyQueueAnswersNoData) {
  PtyLine line;
  tc::SerialCommPort port(0, 4096, 2048);
  ASSERT_EQ(port.TakeError(), 0);
  uint8_t b;
  EXPECT_EQ(port.ReadBlock(&b, 1), 0);
  // An empty queue is a count of 0 for a block read but a code of its own for a byte read, where 0
  // would be a valid byte.
  EXPECT_EQ(port.ReadByte(), tc::kCommNoData);
  tc::CommLink link(port);
  EXPECT_EQ(link.ReadByteTimed(0), tc::kCommNoData);
  tc::QueueStatus q;
  EXPECT_EQ(port.GetQueueStatus(q), 0);
  EXPECT_EQ(q.receiveWaiting, 0);
  EXPECT_EQ(q.receiveSize, 4096);
  EXPECT_EQ(q.transmitSize, 2048);
  ASSERT_EQ(::write(line.master, "A", 1), 1);
  EXPECT_EQ(link.ReadByteTimed(2000), 'A');
}

TEST(SerialPort, NotShared) {
  PtyLine line(true);
  tc::SerialCommPort first(0, 4096, 2048);
  ASSERT_EQ(first.TakeError(), 0);
  {
    tc::SerialCommPort again(0, 4096, 2048);
    EXPECT_EQ(again.TakeError(), tc::kCommAlreadyOpen);
    tc::SerialCommPort sameDevice(1, 4096, 2048);  // COM2 maps to the same pty
    // The refusal goes by the device behind the number, so a second COM name does not get round
    // it.
    EXPECT_EQ(sameDevice.TakeError(), tc::kCommAlreadyOpen);
  }
  // The refused ports leave the first one working.
  ASSERT_EQ(::write(line.master, "Z", 1), 1);
  ASSERT_TRUE(first.WaitForInput(2000));
  EXPECT_EQ(first.ReadByte(), 'Z');
  tc::SerialCommPort missing(2, 4096, 2048);
  EXPECT_EQ(missing.TakeError(), tc::kCommGeneralFailure);
}

TEST(SerialPort, LineParameters) {
  PtyLine line;
  tc::SerialCommPort port(0, 4096, 2048);
  ASSERT_EQ(port.TakeError(), 0);
  // Each kind of refusal has its own code: parity -840, stop bits -841, data bits -842. Four data
  // bits give -803 instead; termios has sizes for 5 to 8 only.
  const struct {
    long baud;
    char parity;
    int data, stop;
    int result;
  } cases[] = {
      {9600, 'N', 8, 1, 0},     {19200, 'E', 7, 2, 0},  {1200, 'O', 8, 1, 0},  {4800, 'M', 8, 1, 0},
      {2400, 'S', 8, 1, 0},     {9600, 'N', 5, 2, 0},   {9600, 'X', 8, 1, -840}, {9600, 'N', 9, 1, -842},
      {9600, 'N', 3, 1, -842},  {9600, 'N', 8, 3, -841}, {9600, 'N', 4, 1, -803},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.baud) + c.parity + std::to_string(c.data) + std::to_string(c.stop));
    EXPECT_EQ(port.SetLineParameters(c.baud, c.parity, c.data, c.stop), c.result);
    if (c.result == 0) {
      tc::LineParameters p;
      port.GetLineParameters(p);
      EXPECT_EQ(p.baud, c.baud);
      EXPECT_EQ(p.parity, c.parity);
      EXPECT_EQ(p.dataBits, c.data);
    }
  }
  // Rates without a termios constant go through termios2.
  for (long baud : {28800L, 152000L}) {
    EXPECT_EQ(port.SetLineParameters(baud, 'N', 8, 1), 0) << baud;
  }
  // Raw bytes: no echo, no CR/NL mapping, no XON/XOFF unless asked for.
  termios t{};
  // Termios settings belong to the terminal, not to a descriptor, so the test's own slave
  // descriptor shows what the port has set.
  ASSERT_EQ(::tcgetattr(line.slave, &t), 0);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IXON | IXOFF), 0u);
  // With VMIN at 0 a read does not hold out for a minimum number of bytes, which an empty queue
  // relies on.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(port.SetHandshake(1, 1), 0);
  ASSERT_EQ(::tcgetattr(line.slave, &t), 0);
  EXPECT_NE(t.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(port.SetHandshake(2, 0), -801);
  EXPECT_EQ(port.SetHandshake(0, 14), -832);
  EXPECT_EQ(port.SetHandshake(0, 0), 0);
  // Modem lines and break on a pty are taken as done.
  EXPECT_EQ(port.LineControl(3, 0), 0);
  EXPECT_EQ(port.LineControl(3, -1), 0);
  EXPECT_EQ(port.Break(1), 0);
  // An argument of -1 asks for the state without changing it, so the 1 set just before comes back.
  EXPECT_EQ(port.Break(-1), 1);
  EXPECT_EQ(port.Break(0), 0);
  EXPECT_EQ(port.LineControl(99, 0), 2);
  std::vector<std::string> dump;
  port.DumpSettings([&](const std::string& l) { dump.push_back(l); });
  ASSERT_EQ(dump.size(), 6u);
  // The characters are printed in hexadecimal: 11 is XON and 13 is XOFF.
  EXPECT_EQ(dump[3], "Null: 0  XonChar: 11  XoffChar: 13");
}

TEST(PortManager, OpeningAndBaudRates) {
  PtyLine line;
  tc::PortManager pm;
  // A rate the manager does not take is ignored and the former one stays, here the initial 9600.
  pm.SetBaudRate(115200);
  EXPECT_EQ(pm.BaudRate(), 9600);
  pm.SetBaudRate(28800);
  EXPECT_EQ(pm.BaudRate(), 28800);
  // 152000 - 2 * 65536 = 20928, which is not an accepted rate, so 28800 stays.
  pm.SetBaudRate(152000 & 0xFFFF);  // what a 16-bit settings value leaves of 152000
  EXPECT_EQ(pm.BaudRate(), 28800);
  // Valid ports are 0 to 7. A number outside gives -4, a device that cannot be opened -3, and
  // neither becomes the current port.
  EXPECT_EQ(pm.OpenPort(8), -4);
  EXPECT_EQ(pm.OpenPort(-1), -4);
  EXPECT_EQ(pm.OpenPort(2), -3);  // COM3 maps to a missing device
  EXPECT_EQ(pm.CurrentPort(), -1);
  EXPECT_EQ(pm.OpenPort(0), 0);
  EXPECT_EQ(pm.CurrentPort(), 0);
  pm.UsePort(-1);
  EXPECT_EQ(pm.OpenPort(0), 0);  // already open: the current port stays
  EXPECT_EQ(pm.CurrentPort(), -1);
  pm.UsePort(8);
  EXPECT_EQ(pm.CurrentPort(), -1);
  uint8_t req[8] = {1, 3, 0, 122, 0, 1, 0, 0};
  // No port is current at this point, so the request is refused before its length matters; with
  // port 0 current, lengths 0 and 321 give -3.
  EXPECT_EQ(pm.Transact(req, 8), -4);
  pm.UsePort(0);
  EXPECT_EQ(pm.Transact(req, 0), -3);
  std::vector<uint8_t> big(321, 0);
  EXPECT_EQ(pm.Transact(big.data(), 321), -3);
  char buf[8];
  int cap = 0;
  EXPECT_EQ(pm.ReadReply(buf, cap), -7);
  pm.ClosePort(0);
  EXPECT_EQ(pm.CurrentPort(), -1);
  EXPECT_FALSE(pm.IsOpen(0));
}

TEST(PortManager, ReplyLinesUpToCarriageReturnOrCapacity) {
  PtyLine line;
  tc::PortManager pm;
  ASSERT_EQ(pm.OpenPort(0), 0);
  const std::string seventeen = "25.0 24.8 50 48.2\r";
  ASSERT_EQ(::write(line.master, seventeen.data(), seventeen.size()), 18);
  // The capacity argument works both ways: it holds the buffer size on entry and the number of
  // bytes stored on return, the carriage return included (17 + 1 = 18).
  char buf[128];
  int cap = 128;
  ASSERT_EQ(pm.ReadReply(buf, cap), 0);
  EXPECT_EQ(cap, 18);
  EXPECT_EQ(std::string(buf, 18), seventeen);
  ASSERT_EQ(::write(line.master, "abcdef\r", 7), 7);
  // A full buffer ends the reply as well, without an error, even though no carriage return has
  // been reached.
  cap = 3;
  ASSERT_EQ(pm.ReadReply(buf, cap), 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(cap)), "abc");
}

TEST(PortManager, ACommandThePortTakesOnlyInPartIsNotSent) {
  // Nobody reads the other end: the line's queue fills, and a command the
  // port takes only in part fails instead of counting as sent.
  PtyLine line;
  tc::PortManager pm;
  ASSERT_EQ(pm.OpenPort(0), 0);
  const std::string command(300, 'C');
  int rc = 0;
  // The loop ends at the first failure; its limit of 2000 * 300 = 600000 bytes only keeps the test
  // from running on if none comes.
  for (int i = 0; i < 2000 && rc == 0; ++i) rc = pm.Send(command.data(), static_cast<int>(command.size()));
  EXPECT_EQ(rc, tc::kTransferShortWrite);
}

TEST(PortManager, LateReplyIsDiscardedBeforeTheNextRequest) {
  gsim::KestrovaSim sim;
  TempDir dir;
  ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", dir.Path());
  dir.Write("Galvora/galvora.ini", "[Ports]\nCOM1=" + sim.SlavePath() + "\n");
  tc::PortManager pm;
  // Modbus RTU replies have no end character, so the manager needs a function that tells from the
  // bytes whether a reply is whole.
  pm.SetReplyRecogniser([](const uint8_t* b, int n) { return kestrova::ModbusLink::IsWholeReply(b, n); });
  ASSERT_EQ(pm.OpenPort(0), 0);
  // 1100 ms lies just past the manager's one-second wait, so the first request times out before
  // its reply arrives.
  sim.SetLateDelayMs(1100);
  sim.QueueFault(gsim::ChamberFault::LateReply);
  uint8_t identity[8], units[8];
  kestrova::ModbusLink::BuildReadRequest(1, 122, 1, identity, 8);
  kestrova::ModbusLink::BuildReadRequest(1, 516, 1, units, 8);
  sim.SetRegister(1, 516, 1);
  EXPECT_EQ(pm.Transact(identity, 8), -2);  // the reply comes after a second
  // Wait for the late reply to land in the receive queue.
  for (int i = 0; i < 1000 && sim.LateRepliesSent() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(sim.LateRepliesSent(), 1);
  // Both replies come from address 1, function 3, with one register, and a Modbus reply does not
  // name its register. Only discarding the old bytes before sending keeps the late identity from
  // passing as the units.
  ASSERT_EQ(pm.Transact(units, 8), 0);
  uint8_t reply[384];
  int cap = sizeof reply;
  pm.CopyReply(reply, cap);
  kestrova::ModbusRequest req{1, 3, 516, 1};
  uint32_t v = 0;
  ASSERT_EQ(kestrova::ModbusLink::ParseReply(reply, cap, req, 16, &v), 0);
  EXPECT_EQ(v, 1u);  // the units register, not the identity that came late
}

}  // namespace
