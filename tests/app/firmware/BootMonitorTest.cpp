/*
 * Drives BootMonitor against a scripted serial port, a scripted Ui and a fake clock, so waits are
 * counted in fake time. The fixture owns these fakes and one monitor over them; table-driven tests
 * build a fresh port and monitor per case but share the Ui and the clock. Replies and arrival
 * times are scripted before the call; afterwards the tests compare the returned value, the lines
 * sent, the status texts and the log file. They climb from a single response through the wake-up
 * and the file download to the boot and its error log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/BootMonitor.h"
#include "platform/MsgBoxTypes.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScriptedSerial.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using firmware::BootMonitor;
using platform::MsgResult;
using testsupport::ScriptedSerial;

namespace {

// Bytes reaching the port atMs after the start.
struct Arrival {
  std::string bytes;
  int64_t atMs;
};

// Opens a case's own port with its bytes on their way.
void OpenWithArrivals(ScriptedSerial& p, const std::vector<Arrival>& arrivals) {
  p.Open(1);
  for (const Arrival& a : arrivals) p.Arrive(a.bytes, a.atMs);
}

// Member order matters: the clock is built before the timers that run on it, and the port, Ui and
// clock before the monitor that is handed them. Since members are destroyed in reverse, the
// monitor also goes first. A new member that the monitor needs belongs above it.
class BootMonitorTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the monitor is constructed over a port that is still
  // closed and finds it open at its first call.
  BootMonitorTest() { port.Open(1); }

  // Binary mode keeps CR and LF as they are on disk, which the line-ending checks rely on. A file
  // that can't be opened gives the empty text, not a failure.
  std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Splits at CR LF and drops the endings, keeping blank lines: "a\r\n\r\nb\r\n" gives "a", "" and
  // "b". A lone LF doesn't split, so it would show up inside a line.
  std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> out;
    std::string text = Slurp(path);
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
      out.push_back(text.substr(start, at - start));
    // After the last CR LF, start stands just behind it and equals the size only if nothing
    // follows. A missing or empty log passes here with 0 and 0, so callers check the number of
    // lines themselves.
    EXPECT_EQ(start, text.size()) << "the log ends with CR LF";
    return out;
  }

  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  ScriptedSerial port;
  testsupport::TempDir dir;
  BootMonitor monitor{port, ui, clock};
};

// The time-out measures the gap between characters, not the whole response. With 1000 ms,
// characters at 0, 800, 1600 and 2400 are 800 ms apart and give "abc", while a gap of 1500 ms
// drops the "ab" already read. A time-out and a unit that really sends "Error" give the same text,
// so a caller can't tell them apart.
TEST_F(BootMonitorTest, ResponseIsTheTextBeforeTheEndCharacter) {
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    int64_t timeoutMs;
    std::string expected;
    std::string leftover;
  } cases[] = {
      {"end character first gives the empty text", {{"~rest", 0}}, 1000, "", "rest"},
      {"the text Error", {{"Error~", 0}}, 1000, "Error", ""},
      {"leftovers start the next response", {{"abc~def", 0}}, 1000, "abc", "def"},
      {"nothing in time", {}, 1000, "Error", ""},
      {"late first character", {{"ok~", 1200}}, 1000, "Error", ""},
      {"characters keep the wait going", {{"a", 0}, {"b", 800}, {"c", 1600}, {"~", 2400}}, 1000, "abc", ""},
      {"a gap longer than the time-out drops the text", {{"ab", 0}, {"c~", 1500}}, 1000, "Error", ""},
      {"time-out 0 reads only what waits", {{"abc~", 0}}, 0, "abc", ""},
      {"time-out 0 without the end character", {{"ab", 0}}, 0, "Error", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerial p;
    OpenWithArrivals(p, c.arrivals);
    BootMonitor m(p, ui, clock);
    EXPECT_EQ(m.serialGetResponse(c.timeoutMs, '~'), c.expected);
    // What came after the end character must still be in the port: for "abc~def" the response
    // takes "abc~" and "def" stays for the next one.
    EXPECT_EQ(p.Input(100), c.leftover);
  }
}

// The characters come 500 ms apart up to 99,500 ms, so the 1000 ms gap never runs out while they
// last. The separate limit on the whole response has to end the wait, and it too gives "Error".
TEST_F(BootMonitorTest, TextThatNeverEndsIsBounded) {
  for (int i = 0; i < 200; ++i) port.Arrive("x", i * 500);
  const int64_t start = clock.NowMs();
  EXPECT_EQ(monitor.serialGetResponse(1000, '~'), "Error");
  // One further time-out is allowed on top of the limit, so a wait already under way when the
  // limit is reached may still finish.
  EXPECT_LE(clock.NowMs() - start, monitor.Timings().responseLimitMs + 1000);
}

// The conversation asks its owner, after each wait, whether the program has
// begun to end: once it has, the conversation stops where it is and sends
// nothing more.
TEST_F(BootMonitorTest, StopsOnceItsOwnerSaysTheProgramEnds) {
  struct Case {
    const char* name;
    // The value -2 passes an empty function, the way a monitor without an owner is built, while -1
    // passes one that answers false each time. Both must wait the time-out through.
    int waitsBeforeEnding;  // -1: the program never ends
    bool stops;
  } cases[] = {
      {"no owner's answer: the wait runs out", -2, false},
      {"the program keeps running", -1, false},
      {"ending before the first wait is over", 0, true},
      {"ending part-way through the wait", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerial p;
    p.Open(1);
    int waits = 0;
    firmware::ProgramEnding ending;
    if (c.waitsBeforeEnding >= -1)
      ending = [&] { return c.waitsBeforeEnding >= 0 && waits++ >= c.waitsBeforeEnding; };
    BootMonitor m(p, ui, clock, firmware::BootTimings{}, ending);
    if (c.stops) {
      EXPECT_THROW(m.serialGetResponse(1000, '~'), firmware::ProgramEndingStop);
      // The function counts its own calls, so this shows that the question isn't asked again after
      // a yes. With 5, the first five calls see 0 to 4 and answer no, the sixth sees 5 and answers
      // yes, and waits ends at 6.
      EXPECT_EQ(waits, c.waitsBeforeEnding + 1);
    } else {
      EXPECT_EQ(m.serialGetResponse(1000, '~'), "Error");
    }
  }
}

// Nothing is scripted to answer, so all six tries time out. The status shows the start text once,
// one "Tx string" per try and a single "Error" for the last response, not one per try.
TEST_F(BootMonitorTest, WakeUpTriesSixTimesThenGivesUp) {
  EXPECT_FALSE(monitor.startBootLoader());
  EXPECT_EQ(port.lines, std::vector<std::string>(6, "!Q"));
  std::vector<std::string> status{"Attempting to start Boot Loader..."};
  for (int i = 0; i < 6; ++i) status.push_back("Tx string: !Q");
  status.push_back("Error");
  EXPECT_EQ(ui.statusTexts, status);
  // The port's lines are recorded without their ending, so the raw bytes are checked here for the
  // CR LF that the monitor adds.
  EXPECT_EQ(port.written.substr(0, 4), "!Q\r\n");
}

// A reply ended by ~ isn't enough: "junk~" is a whole response, yet the monitor tries again until
// one names the boot monitor. A request for FCLEAN is remembered apart from that, so goram and
// fclean are sent even when six tries never found the boot monitor text and the result is false.
TEST_F(BootMonitorTest, WakeUpOutcomes) {
  struct Case {
    const char* name;
    struct Rule {
      std::string command, reply;
      int times;
    };
    std::vector<Rule> rules;  // tried in order
    bool found;
    std::vector<std::string> lines;
    // In the last case neither goram nor fclean has a scripted reply, so the status ends on the
    // "Error" of a timed-out response.
    std::string lastStatus;
  } cases[] = {
      {"answers on the third try",
       {{"!Q", "", 1}, {"!Q", "junk~", 1}, {"!Q", "Boot monitor 7350\r\n~", 1}},
       true,
       {"!Q", "!Q", "!Q"},
       "Boot monitor 7350\r\n"},
      {"FCLEAN required: goram and fclean follow",
       {{"!Q", "Boot monitor\r\nFCLEAN required\r\n~", 1}, {"goram", "~", 1}, {"fclean", "cleaned~", 1}},
       true,
       {"!Q", "goram", "fclean"},
       "cleaned"},
      {"FCLEAN required without the boot monitor text",
       {{"!Q", "FCLEAN required~", -1}},
       false,
       {"!Q", "!Q", "!Q", "!Q", "!Q", "!Q", "goram", "fclean"},
       "Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerial p;
    p.Open(1);
    for (const auto& r : c.rules) p.OnLine(r.command, r.reply, 10, r.times);
    BootMonitor m(p, ui, clock);
    // The Ui outlives the case, and without this a case that wrote no status would be judged by
    // the text its predecessor left.
    ui.statusTexts.clear();
    EXPECT_EQ(m.startBootLoader(), c.found);
    EXPECT_EQ(p.lines, c.lines);
    EXPECT_EQ(ui.statusTexts.back(), c.lastStatus);
  }
}

// Adds seven small valid files, each a data record and an end record, and a port that answers
// goram and fclean. The data byte is the file's index, which makes the files differ, and each has
// its own failure text to show which one stopped a run.
class DownloadTest : public BootMonitorTest {
 protected:
  DownloadTest() {
    for (size_t i = 0; i < files.size(); ++i) {
      // The closing "00" only holds the place of the checksum, which Fix fills in. File 0 starts
      // as "S10400200000" and becomes "S104002000DB"; file 1 becomes "S104001001EA".
      const std::string record = i % 2 ? "S1040010" + Hex(i) + "00" : "S1040020" + Hex(i) + "00";
      files[i].path = dir.Write("f" + std::to_string(i), Fix(record) + "\r\nS9030000FC\r\n");
      files[i].failureText = "failure " + std::to_string(i + 1);
    }
    port.OnLine("goram", "~").OnLine("fclean", "~");
  }
  static std::string Hex(size_t v) {
    // Room for two digits and the terminating zero. A value above FF would lose its last digits,
    // so callers keep to one byte.
    char b[3];
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned>(v));
    return b;
  }
  // Replaces the last byte of a record with its checksum.
  static std::string Fix(std::string r) {
    unsigned sum = 0;
    // Starts behind the "S1" and stops before the last pair, so the checksum's placeholder isn't
    // summed. For file 0 the bytes 04, 00, 20 and 00 add up to 24 hex, whose complement in one
    // byte is DB.
    for (size_t i = 2; i + 2 < r.size(); i += 2) sum += static_cast<unsigned>(std::stoul(r.substr(i, 2), nullptr, 16));
    r.replace(r.size() - 2, 2, Hex((~sum) & 0xFF));
    return r;
  }
  std::array<firmware::FirmwareFile, 7> files;
};

TEST_F(DownloadTest, SendsEveryFileAfterItsPause) {
  ASSERT_TRUE(monitor.Download(files));
  // Three commands come first, then two records for each of the seven files, 17 lines in all.
  // Download doesn't send !Q; waking the unit is startBootLoader's part.
  ASSERT_EQ(port.lines.size(), 3u + 7u * 2u);
  EXPECT_EQ(std::vector<std::string>(port.lines.begin(), port.lines.begin() + 3),
            (std::vector<std::string>{"goram", "fclean", "ed"}));
  EXPECT_EQ(port.lines[4], "S9030000FC");
  // The pause before files 2-7 starts once the previous file has left the port.
  ASSERT_EQ(port.drainTimes.size(), 6u);
  for (size_t k = 1; k < 7; ++k) {
    // Index of the first line of file k + 1. For k = 1 it is 5, behind three commands and the
    // first file's two lines, so index 4 is that file's last line and the drain must fall between
    // the two.
    const size_t firstLine = 3 + 2 * k;
    EXPECT_GE(port.lineTimes[firstLine] - port.drainTimes[k - 1], 2000) << "file " << k + 1;
    EXPECT_GE(port.drainTimes[k - 1], port.lineTimes[firstLine - 1]);
  }
  std::vector<std::string> status{"Tx string: goram", "Tx string: fclean", "Tx string: ed"};
  for (const auto& f : files) {
    status.push_back("Opening File: " + f.path + "...");
    status.push_back("Transmitting: " + f.path + "...");
  }
  status.push_back("Code successfully transmitted.");
  EXPECT_EQ(ui.statusTexts, status);
  EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(DownloadTest, ProgressFollowsTheFilePosition) {
  // Four lines of 12 bytes: the next unread byte is 13, 25, 37 and 49 of 48.
  const std::string path = dir.Write("p.s19", "S9030000FC\r\nS9030000FC\r\nS9030000FC\r\nS9030000FC\r\n");
  ASSERT_TRUE(monitor.serialSendSRecord(path));
  // The position is turned into whole percent and capped: 13 of 48 gives 27, 25 gives 52, 37 gives
  // 77, and 49 would give 102 but shows 100. The closing 0 empties the meter.
  EXPECT_EQ(ui.progress, (std::vector<int>{27, 52, 77, 100, 0}));
  // A file written on Linux goes line by line, each ended CR LF.
  port.written.clear();
  ASSERT_TRUE(monitor.serialSendSRecord(dir.Write("lf.s19", "S9030000FC\nS9030000FC\n")));
  EXPECT_EQ(port.written, "S9030000FC\r\nS9030000FC\r\n");
  // An empty file sends nothing and counts as sent.
  port.written.clear();
  EXPECT_TRUE(monitor.serialSendSRecord(dir.Write("empty.s19", "")));
  EXPECT_EQ(port.written, "");
}

TEST_F(DownloadTest, EachFailureEndsTheRunWithItsCommsError) {
  struct Case {
    const char* name;
    bool goramAnswered;
    bool fcleanAnswered;
    int missingFile;  // 0-based, -1 none
    int failAtLine;
    std::string message;
    // For the missing third file this is three commands plus two lines for each of the two files
    // sent before it. Files are opened one at a time, so a missing one isn't noticed earlier.
    size_t linesSent;
  } cases[] = {
      {"no ~ after goram", false, true, -1, -1, "Did not receive ~ response to 'goram' command", 1},
      {"no ~ after fclean", true, false, -1, -1, "Did not receive ~ response to 'fclean' command", 2},
      {"third file missing", true, true, 2, -1, "failure 3", 3 + 4},
      {"write fails in the first file", true, true, -1, 4, "failure 1", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerial p;
    p.Open(1);
    if (c.goramAnswered) p.OnLine("goram", "~");
    if (c.fcleanAnswered) p.OnLine("fclean", "~");
    p.failAtLine = c.failAtLine;
    // A copy, so that the absent path of one case doesn't reach the next.
    auto set = files;
    if (c.missingFile >= 0) set[static_cast<size_t>(c.missingFile)].path = dir / "absent.mpm";
    BootMonitor m(p, ui, clock);
    ui.ExpectMsg(c.message);
    ui.statusTexts.clear();
    ui.progress.clear();
    EXPECT_FALSE(m.Download(set));
    EXPECT_EQ(p.lines.size(), c.linesSent);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().title, "Comms Error");
    EXPECT_EQ(ui.shown.back().icon, platform::MsgIcon::Critical);
    EXPECT_NE(ui.statusTexts.back(), "Code successfully transmitted.");
    // A run that stops at goram or fclean may never have touched the meter. Once it has been
    // touched, a failure must leave it empty too.
    if (!ui.progress.empty()) {
      EXPECT_EQ(ui.progress.back(), 0);
    }
    EXPECT_EQ(ui.busyDepth, 0);
  }
}

TEST_F(BootMonitorTest, BootErrorLogGoldenText) {
  const std::string rule(88, '-');
  // The second line carries blanks on both sides, and the log below holds it without them. Both
  // lines name channel 5: errors are counted by line, giving 2, while the summary marks the
  // channel FAIL once.
  port.Arrive("Channel 5 DSP failed to load\r\n   Channel 5 watchdog  \r\n", 100);
  auto result = monitor.getErrorMsgs(dir / "ErrLog.txt");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->count, 2);
  std::vector<std::string> lines = LogLines(dir / "ErrLog.txt");
  ASSERT_FALSE(lines.empty());
  // The heading goes on with text that isn't fixed, so only its start, and that something follows,
  // are checked. The other lines are compared word for word.
  EXPECT_EQ(lines[0].rfind("7350 Boot Error Log - ", 0), 0u);
  EXPECT_GT(lines[0].size(), std::string("7350 Boot Error Log - ").size());
  std::vector<std::string> expected{"",
                                    "Channel Error Messages:",
                                    rule,
                                    "Channel 5 DSP failed to load",
                                    "Channel 5 watchdog",
                                    rule,
                                    "",
                                    "Summary:",
                                    rule,
                                    "Channel 1 - PASS",
                                    "Channel 2 - PASS",
                                    "Channel 3 - PASS",
                                    "Channel 4 - PASS",
                                    "Channel 5 - FAIL",
                                    "Channel 6 - PASS",
                                    "Channel 7 - PASS",
                                    "Channel 8 - PASS",
                                    "Total Number Of Errors: 2",
                                    rule,
                                    "",
                                    "End Of Error Log"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

// The minute the boot messages take shows itself: the status line takes
// its text back every second (the main window's timers write theirs
// meanwhile) and the progress meter fills, then empties at the end.
TEST_F(BootMonitorTest, TheBootWaitKeepsItsTextAndShowsItsProgress) {
  port.Arrive("Channel 2 failed\r\n", 45000);
  const int64_t start = clock.NowMs();
  ASSERT_TRUE(monitor.getErrorMsgs(dir / "ErrLog.txt"));
  const int64_t seconds = (clock.NowMs() - start) / 1000;
  EXPECT_GE(seconds, 60);
  const auto waiting = std::count(ui.statusTexts.begin(), ui.statusTexts.end(), "Waiting for error messages...");
  // One less than the seconds passed is accepted, because the first or the last second needn't
  // bring a rewrite of its own.
  EXPECT_GE(waiting, seconds - 1);
  ASSERT_GE(ui.progress.size(), 3u);
  EXPECT_EQ(ui.progress.back(), 0);
  // The last entry is the 0 that empties the meter and would break the rising order, so it is left
  // out. The size check above makes sure there is an entry before it to look at.
  EXPECT_TRUE(std::is_sorted(ui.progress.begin(), ui.progress.end() - 1));
  EXPECT_LE(ui.progress.front(), 5);
  EXPECT_GE(ui.progress.end()[-2], 95);
}

// Only lines with "Channel" in them are logged, and each counts as an error even if no channel can
// be marked: channel 9 and a blank in the digit's place raise the total but leave channels 1 to 8
// at PASS. Reading lasts a minute, so text at 59,000 ms is kept, even without its line end, and
// text at 61,000 ms is not.
TEST_F(BootMonitorTest, BootLinesAreCountedByTheDigitAfterChannel) {
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<std::string> logged;
    std::vector<int> failed;
  } cases[] = {
      {"no errors", {{"Running\r\nall good\r\n", 10}}, {}, {}},
      {"CR LF-led lines", {{"Channel 3 error\r\nChannel 7 error\r\n", 10}}, {"Channel 3 error", "Channel 7 error"}, {3, 7}},
      {"a line naming channel 9 is logged and counted", {{"Channel 9 fault\r\n", 10}}, {"Channel 9 fault"}, {}},
      {"a line naming no channel number", {{"Channel  fault\r\n", 10}}, {"Channel  fault"}, {}},
      {"a line split across reads is kept whole",
       {{"Channel 2 err", 29000}, {"or\r\n", 35000}},
       {"Channel 2 error"},
       {2}},
      {"a line still unended when reading stops", {{"Channel 4 late", 59000}}, {"Channel 4 late"}, {4}},
      {"lines after the minute are not read", {{"Channel 6 late\r\n", 61000}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerial p;
    OpenWithArrivals(p, c.arrivals);
    BootMonitor m(p, ui, clock);
    auto result = m.getErrorMsgs(dir / "ErrLog.txt");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count, static_cast<int>(c.logged.size()));
    std::vector<std::string> lines = LogLines(dir / "ErrLog.txt");
    // Four lines come before the first logged one: the heading, a blank, the section title and a
    // rule. The check also keeps the iterators below inside the vector.
    ASSERT_GE(lines.size(), 4u + c.logged.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 4 + static_cast<long>(c.logged.size())),
              c.logged);
    for (int ch = 1; ch <= 8; ++ch) {
      const bool fail = std::find(c.failed.begin(), c.failed.end(), ch) != c.failed.end();
      // The failed flags are indexed by the channel number itself, so channel 1 is at 1, not at 0.
      EXPECT_EQ(result->failed[static_cast<size_t>(ch)], fail) << "channel " << ch;
    }
    // The total is fourth from the end, followed by a rule, a blank line and the closing line.
    EXPECT_EQ(lines[lines.size() - 4], "Total Number Of Errors: " + std::to_string(c.logged.size()));
  }
}

TEST_F(BootMonitorTest, AnUnwritableLogLeavesTheResultUnknown) {
  ui.ExpectMsg("Cannot generate error file!");
  // An empty result means that the outcome isn't known, which differs from a result with a count
  // of 0, where the channels booted without errors.
  EXPECT_FALSE(monitor.getErrorMsgs(dir / "no/such/folder/ErrLog.txt"));
  EXPECT_NE(ui.shown.back().text.find("unknown"), std::string::npos);
}

// The previous run's log is replaced only by a whole new one, written
// through a temporary file of its own: a disk that takes too few bytes
// leaves it as it was (the boot result then unknown), and a link planted
// at the log's name is replaced, never written through.
TEST_F(BootMonitorTest, TheLogIsReplacedOnlyByAWholeOne) {
  struct Case {
    const char* name;
    // With 200 bytes the log can't fit, since its four rules alone take 4 x 90 = 360 bytes with
    // their line ends. The write therefore fails after it has begun, not at the start.
    long long limit;  // bytes the disk takes; -1: no limit
    bool link;        // ErrLog.txt is a link to another file
  } cases[] = {
      {"the disk takes no bytes", 0, false},
      {"the disk fills part-way", 200, false},
      {"a link at the log's name", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir d;
    const std::string log = d / "app/ErrLog.txt";
    const std::string victim = d.Write("elsewhere/private.txt", "not the log");
    if (c.link) {
      std::filesystem::create_directories(d / "app");
      std::filesystem::create_symlink(victim, log);
    } else {
      d.Write("app/ErrLog.txt", "previous run's log");
    }
    ScriptedSerial p;
    p.Open(1);
    p.Arrive("Channel 3 failed\r\n", 100);
    BootMonitor m(p, ui, clock);
    std::optional<firmware::BootErrors> result;
    if (c.limit >= 0) {
      ui.ExpectMsg("Cannot generate error file!");
      // The limit holds for the whole process, so its guard lives just for this call. Otherwise it
      // would also hit the files that the next case writes.
      testsupport::ScopedFileSizeLimit full(static_cast<rlim_t>(c.limit));
      result = m.getErrorMsgs(log);
    } else {
      result = m.getErrorMsgs(log);
    }
    EXPECT_EQ(result.has_value(), c.limit < 0);
    if (c.limit >= 0) {
      EXPECT_EQ(Slurp(log), "previous run's log");
    } else {
      // Asked of the path itself, because reading the log would follow a link and couldn't tell it
      // from a real file.
      EXPECT_FALSE(std::filesystem::is_symlink(log));
      EXPECT_EQ(LogLines(log).at(4), "Channel 3 failed");
    }
    EXPECT_EQ(Slurp(victim), "not the log");
    EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(d / "app").empty());
  }
}

// The reply to b is read up to the first p. From "Running main app" that takes "Running main a",
// and the rest stays in the port for the error gathering. "Stopped p" ends at the p inside
// "Stopped", so its text is "Sto": an answer, but the wrong one, and the status stays at "7350 is
// booting...".
TEST_F(BootMonitorTest, BootExchange) {
  struct Case {
    const char* name;
    std::string reply;
    bool result;
    std::string lastStatus;
  } cases[] = {
      {"running", "Running main app\r\nChannel 1 failed\r\n", true, "Waiting for error messages..."},
      {"p right after Running main a", "Running main ap", true, "Waiting for error messages..."},
      {"no p", "", false, "Error booting 7350!"},
      {"other text", "Stopped p", false, "7350 is booting..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerial p;
    p.Open(1);
    // Without a rule the port stays silent, which is how the case without a p runs into the
    // time-out.
    if (!c.reply.empty()) p.OnLine("b", c.reply, 50);
    BootMonitor m(p, ui, clock);
    ui.statusTexts.clear();
    auto result = m.Boot(dir / "ErrLog.txt");
    EXPECT_EQ(result.has_value(), c.result);
    EXPECT_EQ(ui.statusTexts.at(0), "Tx string: b");
    EXPECT_EQ(ui.statusTexts.at(1), "7350 is booting...");
    EXPECT_EQ(ui.statusTexts.back(), c.lastStatus);
    if (std::string(c.name) == "running") {
      // The channel line came in the same burst as the answer to b, so a count of 1 shows that the
      // bytes behind the p weren't thrown away.
      EXPECT_EQ(result->count, 1);
    }
  }
}

}  // namespace
