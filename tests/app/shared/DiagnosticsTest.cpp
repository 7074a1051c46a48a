#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "platform/ServiceSet.h"
#include "session/SessionDiagnostics.h"
#include "SharedTestEnv.h"
#include "platform/ErrorReport.h"
#include "support/FakeClock.h"
#include "support/ScriptedUi.h"
#include "shared/DbgTrace.h"
#include "shared/Folders.h"
#include "platform/MsgBoxTypes.h"
#include "platform/CurrentUi.h"
#include "platform/Clock.h"

namespace {

// A wall-clock moment given in local time.
std::chrono::system_clock::time_point Local(int y, int mo, int d, int h, int mi, int s, int ms) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

}  // namespace

TEST(TraceLine, Format) {
  EXPECT_EQ(FormatTraceLine(Local(2024, 3, 5, 14, 7, 9, 42), "Data folder is : /x"),
            "2024/03/05 14:07:09.042 - Data folder is : /x");
  EXPECT_EQ(FormatTraceLine(Local(2024, 12, 31, 23, 59, 59, 999), ""), "2024/12/31 23:59:59.999 - ");
  EXPECT_EQ(FormatTraceLine(Local(2024, 1, 2, 3, 4, 5, 7), "a\r\nb", '.', ':'), "2024.01.02 03:04:05.007 - a\r\nb");
}

class Trace : public SharedTest {
 protected:
  void SetUp() override {
    SharedTest::SetUp();
    clock.SetWall(Local(2026, 1, 2, 10, 0, 0, 0));
  }
  void TearDown() override {
    trace.Close();
    SharedTest::TearDown();
  }
  testsupport::FakeClock clock;
  testsupport::ScopedClock useClock{&clock};
  DebugTrace trace{DebugWindowLoaded(), platform::CurrentServices()};
};

TEST_F(Trace, LinesGoNowhereWhileClosed) {
  DbgBox("nobody listens");
  EXPECT_FALSE(DebugWindowLoaded());
  EXPECT_TRUE(trace.Lines().empty());
  EXPECT_FALSE(FileExists(GetPathLogFile()));
}

TEST_F(Trace, OpenTraceWritesListAndLogFile) {
  std::string log = GetPathLogFile();
  trace.Open(log);
  EXPECT_TRUE(DebugWindowLoaded());
  DbgBox("first");
  clock.Advance(1234);
  DbgBox("Caf\xC3\xA9");
  ASSERT_EQ(trace.Lines().size(), 2u);
  EXPECT_EQ(trace.Lines()[0], "2026/01/02 10:00:00.000 - first");
  EXPECT_EQ(trace.Lines()[1], "2026/01/02 10:00:01.234 - Caf\xC3\xA9");
  trace.Close();
  EXPECT_FALSE(DebugWindowLoaded());
  DbgBox("dropped");
  EXPECT_EQ(testsupport::TempDir::Read(log),
            "2026/01/02 10:00:00.000 - first\r\n2026/01/02 10:00:01.234 - Caf\xC3\xA9\r\n");

  // Reopening appends; earlier lines stay.
  trace.Open(log);
  DbgBox("again");
  trace.Close();
  EXPECT_EQ(testsupport::TempDir::Read(log).substr(0, 33), "2026/01/02 10:00:00.000 - first\r\n");
  EXPECT_NE(testsupport::TempDir::Read(log).find("- again\r\n"), std::string::npos);
}

TEST_F(Trace, ListKeepsTheLast1000Lines) {
  trace.Open(GetPathLogFile());
  int removed = 0;
  trace.SetLineHandler([&](const std::string&, bool first) { removed += first; });
  for (int i = 1; i <= 1001; ++i) trace.PrintText(std::to_string(i));
  ASSERT_EQ(trace.Lines().size(), 1000u);
  EXPECT_EQ(trace.Lines().front().substr(26), "2");
  EXPECT_EQ(trace.Lines().back().substr(26), "1001");
  EXPECT_EQ(removed, 1);
  trace.Close();
  std::string text = testsupport::TempDir::Read(GetPathLogFile());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1001);
}

TEST_F(Trace, UnopenableLogIsAnError) {
  EXPECT_THROW(trace.Open(home / "no/such/folder/galvora.log"), platform::AppError);
  EXPECT_FALSE(DebugWindowLoaded());
}

// A link planted at the trace file's name, to a file there or not yet,
// is refused with the file's name; nothing is written through it.
TEST_F(Trace, ALinkAtTheLogsNameIsRefusedAndNotWrittenThrough) {
  const std::string victim = home.Write("private/victim.txt", "precious");
  for (const std::string& to : {victim, home / "private/absent.txt"}) {
    SCOPED_TRACE(to);
    const std::string log = home / "galvora.log";
    std::filesystem::remove(log);
    std::filesystem::create_symlink(to, log);
    try {
      trace.Open(log);
      ADD_FAILURE() << "a trace file opened through a link";
    } catch (const platform::AppError& e) {
      EXPECT_NE(std::string(e.what()).find(log + " ("), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("link"), std::string::npos) << e.what();
    }
    DbgBox("not traced");
    EXPECT_FALSE(DebugWindowLoaded());
    EXPECT_TRUE(std::filesystem::is_symlink(log));
  }
  EXPECT_EQ(testsupport::TempDir::Read(victim), "precious");
  EXPECT_FALSE(std::filesystem::exists(home / "private/absent.txt"));
}

TEST_F(Trace, FailedLogWriteIsShownAndTheLineKept) {
  if (!FileExists("/dev/full") && access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi su(&ui);
  ui.ExpectMsg("On error occurred whilst writing to the log file");
  trace.Open("/dev/full");
  DbgBox("one");
  DbgBox("two");
  DbgBox("three");
  ASSERT_EQ(trace.Lines().size(), 3u);
  // One box, not one per line: the box's own event loop traces more lines.
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].icon, platform::MsgIcon::Critical);
  EXPECT_EQ(ui.shown[0].title, "Galvora");
  // A log opened again says it again.
  trace.Close();
  ui.ExpectMsg("On error occurred whilst writing to the log file");
  trace.Open("/dev/full");
  DbgBox("four");
  EXPECT_EQ(ui.shown.size(), 2u);
}

TEST_F(Trace, ListOnlyTraceKeepsLinesWithoutAFile) {
  trace.OpenListOnly();
  EXPECT_TRUE(DebugWindowLoaded());
  DbgBox("kept");
  ASSERT_EQ(trace.Lines().size(), 1u);
  trace.Close();
  EXPECT_FALSE(DebugWindowLoaded());
  DbgBox("dropped");
  EXPECT_EQ(trace.Lines().size(), 1u);
}

TEST_F(Trace, ServiceErrorReportsAreTraced) {
  trace.Open(GetPathLogFile());
  platform::Trace("Error 5 in X.Y: bad");
  ASSERT_EQ(trace.Lines().size(), 1u);
  EXPECT_NE(trace.Lines()[0].find("- Error 5 in X.Y: bad"), std::string::npos);
  platform::SetTraceSink(nullptr);
}

TEST_F(Trace, ProgressMeter) {
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi su(&ui);
  const std::pair<float, float> cases[] = {{-5, 0}, {250, 100}, {42.5f, 42.5f}, {0, 0}, {100, 100}};
  for (auto [in, out] : cases) {
    float v = in;
    SetProgressMeter(platform::ui(), v);
    EXPECT_EQ(v, out);
  }
  EXPECT_EQ(ui.progress, (std::vector<int>{0, 100, 42, 0, 100}));

  ui.progress.clear();
  int64_t start = clock.NowMs();
  RunProgressMeter(platform::ui(), platform::clock(), 2, "Backing up project...");
  EXPECT_EQ(clock.NowMs() - start, 2000);
  EXPECT_EQ(ui.progress, (std::vector<int>{1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 0}));
  EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{"Backing up project...", ""}));

  start = clock.NowMs();
  RunProgressMeter(platform::ui(), platform::clock(), 0, "x");
  EXPECT_EQ(clock.NowMs() - start, 0);
}
