// Whole upgrade runs through the termios port against the simulated boot
// monitor on a pseudo-terminal, with COM 2 mapped to it in [Ports].
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "firmware/FirmwareUpgrade.h"
#include "firmware/SRecord.h"
#include "platform/Clock.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Serial.h"
#include "sim/BootMonitorSim.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using platform::MsgResult;

namespace {

std::string Hex(unsigned v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

// A record of the given type ('1' or '3' for data) with its count and checksum.
std::string Record(char type, unsigned address, const std::vector<uint8_t>& data) {
  // S3 and S7 records carry a 32-bit address; the other types used here carry 16 bits.
  const int addressBytes = type == '3' || type == '7' ? 4 : 2;
  // The count byte covers the address, the data and the checksum, but not itself: a 16-bit record
  // with 16 data bytes has 2 + 16 + 1 = 19, written 13.
  std::vector<unsigned> bytes{static_cast<unsigned>(addressBytes + data.size() + 1)};
  // The address goes out with its highest byte first.
  for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back((address >> (8 * i)) & 0xFF);
  for (uint8_t d : data) bytes.push_back(d);
  unsigned sum = 0;
  std::string out = std::string("S") + type;
  for (unsigned b : bytes) {
    sum += b;
    out += Hex(b, 2);
  }
  // The checksum is the low byte of the complemented sum. An empty type 9 record at address 0 sums
  // to 3 and becomes "S9030000FC".
  return out + Hex((~sum) & 0xFF, 2);
}

// Each test gets its own settings folder, simulated unit and seven firmware files, and the fixture
// notes in expected which byte should end up at which address.
class FirmwareE2e : public ::testing::Test {
 protected:
  FirmwareE2e() {
    env.Set("XDG_CONFIG_HOME", dir / "config");
    // The port looks up COM2 in these settings, so they must name the simulator's terminal before
    // a run opens it.
    dir.Write("config/Galvora/galvora.ini", "[Ports]\nCOM2=" + sim.SlavePath() + "\n");
    // These runs use the real clock, so the waits are cut short. Six unanswered wake-up tries, for
    // example, take about 6 x 300 ms = 1.8 s.
    timings.wakeTimeoutMs = 300;
    timings.commandTimeoutMs = 500;
    timings.filePauseMs = 20;
    timings.bootTimeoutMs = 1000;
    timings.bootGatherMs = 300;
    timings.bootReadMs = 300;
    timings.responseLimitMs = 2000;
    timings.pollMs = 5;
    // Seven small files: data at a range of its own per file, written with
    // CR LF, LF and CR endings, 16- and 32-bit addresses.
    const char* names[] = {"marsh.s19", "main.mpm", "main.mdm", "tmp.mpm", "tmp.mdm", "op.mpm", "op.mdm"};
    const char* endings[] = {"\r\n", "\n", "\r", "\r\n", "\n", "\r\n", "\r\n"};
    for (int f = 0; f < 7; ++f) {
      std::string text = Record('0', 0, {'f', 'w'}) + endings[f];
      for (unsigned r = 0; r < 4; ++r) {
        std::vector<uint8_t> data;
        // The cast wraps values past 255: the last byte of file 6 is 222 + 48 + 15 = 285, stored
        // as 29.
        for (unsigned i = 0; i < 16; ++i) data.push_back(static_cast<uint8_t>(f * 37 + r * 16 + i));
        // Files lie 1000 hex apart and fill 64 bytes each, so none overwrites another. Record 2 of
        // file 1 goes to 2020 hex, and the highest start, 7000 hex, still fits a 16-bit address.
        const unsigned address = 0x1000u * static_cast<unsigned>(f + 1) + r * 16;
        text += Record(f % 2 ? '3' : '1', address, data) + endings[f];
        for (unsigned i = 0; i < 16; ++i) expected[address + i] = data[i];
      }
      text += (f % 2 ? Record('7', 0, {}) : Record('9', 0, {})) + endings[f];
      // A header, four data records and an end record per file, 42 over the seven files.
      records += 6;
      dir.Write(names[f], text);
    }
    cfg.MarshallingCode = dir / "marsh.s19";
    // The channel settings hold a path without extension, which stands for the .mpm and .mdm file
    // together.
    cfg.ChannelCode = dir / "main";
    cfg.TmpChannelCode = dir / "tmp";
    cfg.OpChannelCode = dir / "op";
  }

  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  gsim::BootMonitorSim sim;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  platform::TermiosSerial port;
  firmware::BootTimings timings;
  firmware::Configuration cfg;
  std::map<uint32_t, uint8_t> expected;
  int records = 0;
  std::vector<std::string> viewed;
};

TEST_F(FirmwareE2e, FullRunOfSevenFilesWithTwoBootErrors) {
  ASSERT_FALSE(sim.SlavePath().empty());
  sim.SetFcleanRequired(true);
  sim.SetBootLines({"Channel 3 DSP boot error", "Channel 8 DSP checksum fault"});
  ui.ExpectMsg("Connect serial cable to COM2 and")
      .ExpectMsg("Do you wish to boot the 7350?", MsgResult::Yes)
      .ExpectMsg("One or more channels have not booted.", MsgResult::Yes);
  firmware::UpgradeRun run(port, ui, platform::clock(), timings, dir / "ErrLog.txt",
                           [&](const std::string& p) { viewed.push_back(p); });
  run.SendUpgrade(cfg, 2);
  ui.VerifyAllShown();

  // Compares whole maps, so a byte missing, changed or written outside the files' ranges fails the
  // test.
  EXPECT_EQ(sim.Memory(), expected);
  EXPECT_EQ(sim.BadRecords(), 0);
  EXPECT_EQ(sim.GoodRecords(), records);
  const auto lines = sim.RawLines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& l : lines) {
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l.substr(l.size() - 2), "\r\n") << l;
    // The first CR or LF must be the one that ends the line. Files written with LF or CR alone
    // therefore reach the unit as single lines ended CR LF, with nothing of their own endings left
    // over.
    EXPECT_EQ(l.find_first_of("\r\n"), l.size() - 2) << l;
  }
  EXPECT_EQ(lines.front(), "!Q\r\n");
  EXPECT_EQ(lines.back(), "b\r\n");
  ASSERT_EQ(viewed.size(), 1u);
  const std::string log = *firmware::ReadWholeFile(dir / "ErrLog.txt");
  EXPECT_NE(log.find("\r\nChannel 3 DSP boot error\r\nChannel 8 DSP checksum fault\r\n"), std::string::npos);
  EXPECT_NE(log.find("Channel 3 - FAIL\r\n"), std::string::npos);
  EXPECT_NE(log.find("Channel 8 - FAIL\r\n"), std::string::npos);
  EXPECT_NE(log.find("Total Number Of Errors: 2\r\n"), std::string::npos);
  EXPECT_EQ(ui.statusTexts.back(), "Programming Complete...");
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(FirmwareE2e, DamagedFileIsRefusedBeforeThePortOpens) {
  // One checksum digit wrong in the option channel's data memory file.
  std::string text = *firmware::ReadWholeFile(dir / "op.mdm");
  const size_t lineEnd = text.find("\r\n", text.find("\r\n") + 2);
  // Picks a digit that is sure to differ: 0 becomes 1 and anything else becomes 0. The file stays
  // well formed apart from its checksum.
  text[lineEnd - 1] = text[lineEnd - 1] == '0' ? '1' : '0';
  dir.Write("op.mdm", text);
  ui.ExpectMsg("op.mdm, line 2: the checksum is wrong.");
  firmware::UpgradeRun run(port, ui, platform::clock(), timings, dir / "ErrLog.txt", {});
  run.SendUpgrade(cfg, 2);
  EXPECT_EQ(ui.shown.at(0).title, "File Verification Failure");
  EXPECT_TRUE(sim.RawLines().empty());
}

// A unit that never answers gets six wake-up lines. One that answers fclean without the closing ~
// gets no further line, so neither ed nor any record is sent.
TEST_F(FirmwareE2e, UnitFaults) {
  struct Case {
    const char* command;
    gsim::BootMonitorFault fault;
    std::string message;
    std::string title;
    std::vector<std::string> linesSeen;
  } cases[] = {
      {"!Q", gsim::BootMonitorFault::Silence, "Unable to initiate the boot loader mode!", "Boot Loader Error",
       std::vector<std::string>(6, "!Q\r\n")},
      {"fclean", gsim::BootMonitorFault::NoEnd, "Did not receive ~ response to 'fclean' command", "Comms Error",
       {"!Q\r\n", "goram\r\n", "fclean\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    gsim::BootMonitorSim unit;
    // Points COM2 at this case's own simulator instead of the fixture's, so the lines seen belong
    // to one run.
    dir.Write("config/Galvora/galvora.ini", "[Ports]\nCOM2=" + unit.SlavePath() + "\n");
    unit.SetFault(c.command, c.fault);
    ui.ExpectMsg("Switch the 7350 unit on").ExpectMsg(c.message);
    // Drops the boxes of the case before, so the count of two and the index of the error box hold
    // for each case.
    ui.shown.clear();
    firmware::UpgradeRun run(port, ui, platform::clock(), timings, dir / "ErrLog.txt", {});
    run.SendUpgrade(cfg, 2);
    ui.VerifyAllShown();
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].title, c.title);
    EXPECT_EQ(unit.RawLines(), c.linesSeen);
    EXPECT_FALSE(port.IsOpen());
  }
}

}  // namespace
