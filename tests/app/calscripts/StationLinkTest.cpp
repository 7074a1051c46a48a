// The station conversation over the local socket with the simulated station.
#include <gtest/gtest.h>

#include "calscripts/CalScript.h"
#include "calscripts/StationLink.h"
#include "platform/LocalDde.h"
#include "sim/SimulatedStation.h"
#include "support/TempDir.h"

using namespace calscripts;

namespace {
// Pauses pass at once: the station answers from its own thread.
class QuickHost : public ScriptHost {
 public:
  void AddText(const std::string& l) override { lines.push_back(l); }
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons, platform::MsgIcon) override {
    return platform::MsgResult::OK;
  }
  std::optional<std::string> InputBox(const std::string&) override { return std::nullopt; }
  void Trace(const std::string&) override {}
  void WaitDelay(int64_t ms) override { now += ms; }
  int64_t NowMs() override { return now; }
  double OleNow() override { return 0; }
  bool SendCommand(int16_t, const std::string&) override { return true; }
  bool ReadTable(int16_t, int, std::string&) override { return false; }
  bool WriteTable(int16_t, int, const std::string&) override { return false; }
  std::string SendDDE(const std::string& r) override { return calscripts::SendDDE(dde, *this, stop, 20000, r); }
  RunStart RunSchedule(const CalTestStep&, int16_t) override { return RunStart::Failed; }
  bool CalibrationRunInProgress() override { return false; }
  void SetCalibrationRunInProgress(bool) override {}
  bool ReadLastResult(int, int, CalRunResult&) override { return false; }
  int16_t OptionCard(int16_t) override { return 0; }
  void CreateDefaults(int16_t) override {}
  platform::LocalDde dde;
  bool stop = false;
  int64_t now = 0;
  std::vector<std::string> lines;
};

class StationSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "station/labview-dde.sock";
    ::setenv("GALVORA_STATION_SOCKET", path.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("GALVORA_STATION_SOCKET"); }
  testsupport::TempDir dir;
  std::string path;
};
}  // namespace

TEST_F(StationSocket, ScriptTalksToTheSimulatedStation) {
  gsim::SimulatedStation station(path);
  ASSERT_TRUE(station.Listening());
  station.SetProcessingPolls(3);
  station.SetTrueOutput([](double v) { return v * 1.02; });
  double calibrator = 0;
  station.SetCalibratorHook([&](bool voltage, double v) { calibrator = voltage ? v : -1; });
  station.SetFraAnswer(0.5, -12.25);

  ScriptState st;
  st.AutoMode = true;
  QuickHost host;
  Interpreter in(st, host);
  in.RunScript({"CALV 5", "READDVMDC", "READFRA 1000 10 p 1"});
  EXPECT_FALSE(st.StopScript);
  EXPECT_EQ(calibrator, 5);
  EXPECT_FLOAT_EQ(st.DvmReading, 5.1f);
  EXPECT_FLOAT_EQ(st.FraMagnitude, 0.5f);
  EXPECT_FLOAT_EQ(st.FraPhase, -12.25f);
  EXPECT_EQ(station.SetupItem(), "null");
  // Three "processing" polls before each of the three replies.
  EXPECT_EQ(station.Requests(), 12);
}

TEST_F(StationSocket, FaultsEndTheLineWithTestsAborted) {
  struct Case {
    const char* name;
    bool listening, neverReady, wrongCase;
  };
  const Case cases[] = {{"no socket", false, false, false},
                        {"never ready", true, true, false},
                        {"wrong case", true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<gsim::SimulatedStation> station;
    if (c.listening) {
      station = std::make_unique<gsim::SimulatedStation>(path);
      station->SetFaults({c.neverReady, c.wrongCase});
    }
    ScriptState st;
    st.AutoMode = true;
    QuickHost host;
    Interpreter(st, host).RunScript({"CALV 5", "TEXT not reached"});
    EXPECT_TRUE(st.StopScript);
    EXPECT_EQ(host.lines.back(), "Tests aborted");
  }
}
