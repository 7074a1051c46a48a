// WRITELOG rewrites the serial number's results log whole: a log written
// before stays as it was until the new one is complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "IdleScriptHost.h"
#include "calscripts/CalScript.h"
#include "caltables/CalibrationState.h"
#include "platform/MsgBoxTypes.h"
#include "shared/Resources.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

using namespace calscripts;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// A host that keeps the progress lines and message boxes; the results log
// needs nothing else of it.
class LogHost : public calscripttest::IdleScriptHost {
 public:
  void AddText(const std::string& line) override { lines.push_back(line); }
  platform::MsgResult MsgBox(const std::string& prompt, platform::MsgButtons, platform::MsgIcon) override {
    boxes.push_back(prompt);
    return platform::MsgResult::OK;
  }
  void WaitDelay(int64_t) override {}
  int64_t NowMs() override { return 0; }
  double OleNow() override { return 46000.5; }
  bool SendCommand(int16_t, const std::string&) override { return false; }
  std::string SendDDE(const std::string&) override { throw ScriptError("no station"); }

  std::vector<std::string> lines, boxes;
};

}  // namespace

// A disk that takes too few bytes leaves the earlier log whole and stops
// the script with its error; a link planted at the log's name, or at a
// fixed temporary name beside it, is never written through.
TEST(ResultsLog, WriteLogReplacesTheLogOnlyWithAWholeOne) {
  struct Case {
    const char* what;
    long long limit;             // bytes the disk takes; -1: no limit
    std::vector<std::string> links;  // names in the log folder made links to another file
    bool written;
  };
  const Case cases[] = {
      {"the disk takes no bytes", 0, {}, false},
      {"the disk fills part-way", 40, {}, false},
      {"a link at the log's name", -1, {"A1.log"}, true},
      {"links at fixed temporary names", -1, {"A1.log.tmp~", ".A1.log.tmp~", "A1.tmp"}, true},
  };
  const std::string header =
      "Test Number, Channel 1, Channel 2, Channel 3, Channel 4, Channel 5, Channel 6, Channel 7, Channel 8\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string victim = dir.Write("private/other.txt", "not the log");
    fs::create_directories(dir / "logs");
    const std::string log = dir / "logs/A1.log";
    for (const std::string& name : c.links) fs::create_symlink(victim, dir / ("logs/" + name));
    if (c.links.empty()) dir.Write("logs/A1.log", "the results logged before");

    ScriptState st;
    st.SerialPath = dir / "logs";
    st.Serial = "A1";
    st.ScriptChannel = 1;
    LogHost host;
    CalibrationState cal;
    Interpreter in(st, host, cal);
    for (std::string line : {"TESTNUMBER 1", "LOGRESULT 1.5", "WRITELOG"}) {
      if (c.limit >= 0 && line == "WRITELOG") {
        testsupport::ScopedFileSizeLimit full(static_cast<rlim_t>(c.limit));
        in.ExecuteCommand(line);
      } else {
        in.ExecuteCommand(line);
      }
    }

    EXPECT_EQ(st.StopScript, !c.written);
    if (c.written) {
      EXPECT_FALSE(fs::is_symlink(log));
      EXPECT_EQ(TempDir::Read(log), header + "1, Fail 1.5000E+0, , , , , , , \r\n");
      EXPECT_TRUE(host.boxes.empty());
    } else {
      EXPECT_EQ(TempDir::Read(log), "the results logged before");
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_NE(host.boxes[0].find("Path/File access error: " + log), std::string::npos) << host.boxes[0];
    }
    EXPECT_EQ(TempDir::Read(victim), "not the log");
    // Nothing is left beside the log but the links planted at other names.
    std::set<std::string> expected{"A1.log"}, found;
    for (const std::string& name : c.links) {
      expected.insert(name);
      if (name != "A1.log") {
        EXPECT_TRUE(fs::is_symlink(dir / ("logs/" + name))) << name;
      }
    }
    for (const auto& e : fs::directory_iterator(dir / "logs")) found.insert(e.path().filename().string());
    EXPECT_EQ(found, expected);
  }
}
