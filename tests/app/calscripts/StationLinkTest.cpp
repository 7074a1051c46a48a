// The station conversation over the local socket with the simulated station.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "IdleScriptHost.h"
#include "calscripts/CalScript.h"
#include "calscripts/StationLink.h"
#include "caltables/CalibrationState.h"
#include "platform/LocalDde.h"
#include "platform/MsgBoxTypes.h"
#include "shared/Resources.h"
#include "sim/SimulatedStation.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using namespace calscripts;

namespace {
// Pauses pass at once: the station answers from its own thread.
class QuickHost : public calscripttest::IdleScriptHost {
 public:
  void AddText(const std::string& l) override { lines.push_back(l); }
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons, platform::MsgIcon) override {
    return platform::MsgResult::OK;
  }
  void WaitDelay(int64_t ms) override { now += ms; }
  int64_t NowMs() override { return now; }
  double OleNow() override { return 0; }
  bool SendCommand(int16_t, const std::string&) override { return true; }
  std::string SendDDE(const std::string& r) override { return calscripts::SendDDE(dde, *this, stop, 20000, r); }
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

// The user's side of a transfer that waits: each yield of the program lets
// `stepMs` of the fake clock pass; Cancel is pressed once a progress window
// is up when cancelWhenShown.
struct WaitingUser : testsupport::ScriptedUi {
  WaitingUser(testsupport::FakeClock& c, int64_t stepMs) : clock(c), step(stepMs) {}
  void DoEvents() override {
    ScriptedUi::DoEvents();
    clock.Advance(step);
    if (cancelWhenShown && !progressWindows.empty()) cancelProgress = true;
  }
  testsupport::FakeClock& clock;
  int64_t step;
  bool cancelWhenShown = false;
};

// What a transfer ended with and when, on the fake clock, after its start.
struct Outcome {
  std::string error;
  bool cancelled = false;
  int64_t afterMs = 0;
};
template <class F>
Outcome Transfer(testsupport::FakeClock& clock, F&& transfer) {
  Outcome o;
  const int64_t start = clock.NowMs();
  try {
    transfer();
  } catch (const platform::DdeCancelled& e) {
    o.error = e.what();
    o.cancelled = true;
  } catch (const platform::DdeError& e) {
    o.error = e.what();
  }
  o.afterMs = clock.NowMs() - start;
  return o;
}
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
  CalibrationState cal;
  Interpreter in(st, host, cal);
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

// The program's "null" after each reply is only its acknowledgement: the
// calibrator stays on its channel until the program leaves the
// conversation, which it tells a station it has talked to once.
TEST_F(StationSocket, OnlyTheEndOfTheConversationTakesTheCalibratorOffItsChannel) {
  gsim::SimulatedStation station(path);
  ASSERT_TRUE(station.Listening());
  std::vector<std::string> events;
  station.SetCalibratorHook([&](bool voltage, double v) {
    events.push_back(std::string(voltage ? "volts " : "amps ") + std::to_string(static_cast<int>(v)));
  });
  station.SetCalibratorReleaseHook([&] { events.push_back("off"); });
  platform::LocalDde dde(2000);

  dde.Terminate(kStationApplication, kStationTopic);  // nothing said yet: nothing to end
  EXPECT_TRUE(events.empty());
  for (const char* setup : {"caldcv 8", "null", "dvm dc", "null", "caldcv 5", "null"})
    dde.Poke(kStationApplication, kStationTopic, "setup", setup);
  EXPECT_EQ(events, (std::vector<std::string>{"volts 8", "volts 5"}));

  dde.Terminate(kStationApplication, kStationTopic);
  EXPECT_EQ(events, (std::vector<std::string>{"volts 8", "volts 5", "off"}));
  EXPECT_EQ(station.SetupItem(), "");
  dde.Terminate(kStationApplication, kStationTopic);  // already ended
  EXPECT_EQ(events.size(), 3u);

  // A new transfer begins a new conversation, which ends again.
  dde.Poke(kStationApplication, kStationTopic, "setup", "caldci 1");
  dde.Terminate(kStationApplication, kStationTopic);
  EXPECT_EQ(events, (std::vector<std::string>{"volts 8", "volts 5", "off", "amps 1", "off"}));
}

// A station that holds its answers does not hold the window's closing: the
// end of the conversation gives up on it, and a later transfer begins a
// new conversation as usual.
TEST_F(StationSocket, TheEndOfTheConversationDoesNotWaitForAStationThatHoldsItsAnswers) {
  auto station = std::make_unique<gsim::SimulatedStation>(path);
  ASSERT_TRUE(station->Listening());
  platform::LocalDde dde(2000);
  dde.Poke(kStationApplication, kStationTopic, "setup", "caldcv 5");
  station->SetFaults({.holdAnswers = true});
  dde.Terminate(kStationApplication, kStationTopic);  // returns without the station's OK

  station.reset();
  station = std::make_unique<gsim::SimulatedStation>(path);
  ASSERT_TRUE(station->Listening());
  dde.Poke(kStationApplication, kStationTopic, "setup", "caldcv 1");
  EXPECT_EQ(station->SetupItem(), "caldcv 1");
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
    CalibrationState cal;
    Interpreter(st, host, cal).RunScript({"CALV 5", "TEXT not reached"});
    EXPECT_TRUE(st.StopScript);
    EXPECT_EQ(host.lines.back(), "Tests aborted");
  }
}

TEST_F(StationSocket, AStationThatTricklesItsReplyFailsTheTransferAtItsDeadline) {
  gsim::SimulatedStation station(path);
  ASSERT_TRUE(station.Listening());
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  WaitingUser user(clock, 100);
  testsupport::ScopedUi scopedUi{&user};
  platform::LocalDde dde(1000);
  dde.Poke("labview", "dde", "setup", "dvm dc");
  // A station that answers at once: the wait is never shown.
  user.step = 10;
  EXPECT_EQ(dde.Request("labview", "dde", "read"), "dvm dc 0");
  EXPECT_TRUE(user.progressWindows.empty());

  // "DATA 8\ndvm dc 0" one byte every 100 ms of real time, while the program
  // yields every 20 ms at most as it waits and each yield lets 100 ms of
  // its time pass: each byte comes well inside the limit, the whole reply
  // far beyond it.
  station.SetFaults({.trickleMs = 100});
  user.step = 100;
  const Outcome o = Transfer(clock, [&] { dde.Request("labview", "dde", "read"); });
  EXPECT_FALSE(o.cancelled);
  EXPECT_EQ(o.error, "the calibration station did not answer within 1 s");
  // At the deadline: a byte found waiting as it passes is still taken, so
  // a yield or two may follow.
  EXPECT_GE(o.afterMs, 1000);
  EXPECT_LE(o.afterMs, 1300);
  // Meanwhile the user's events were served and the wait was shown.
  EXPECT_GE(user.doEventsCalls, 10);
  EXPECT_EQ(user.progressWindows, std::vector<std::string>{platform::LocalDde::kWaitText});
  EXPECT_EQ(user.openProgressWindows, 0);
}

TEST_F(StationSocket, CancelEndsAWaitingTransferAndTheScriptSaysSo) {
  gsim::SimulatedStation station(path);
  ASSERT_TRUE(station.Listening());
  station.SetFaults({.holdAnswers = true});
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  // The program yields as it waits, a quarter second of its time passing at
  // each: it shows the wait and takes the Cancel while no answer has come.
  WaitingUser user(clock, 250);
  user.cancelWhenShown = true;
  testsupport::ScopedUi scopedUi{&user};

  platform::LocalDde dde;
  const Outcome o = Transfer(clock, [&] { dde.Poke("labview", "dde", "setup", "caldcv 5"); });
  EXPECT_TRUE(o.cancelled);
  EXPECT_EQ(o.error, "the transfer with the calibration station was cancelled");
  EXPECT_LT(o.afterMs, 5000);
  EXPECT_EQ(user.openProgressWindows, 0);

  // A cancelled transfer ends the script's line as a failure.
  user.cancelProgress = false;
  user.progressWindows.clear();
  ScriptState st;
  st.AutoMode = true;
  QuickHost host;
  CalibrationState cal;
  Interpreter(st, host, cal).RunScript({"CALV 5", "TEXT not reached"});
  EXPECT_TRUE(st.StopScript);
  ASSERT_GE(host.lines.size(), 2u);
  EXPECT_EQ(host.lines[host.lines.size() - 2], kStationCancelled);
  EXPECT_EQ(host.lines.back(), "Tests aborted");
}

// The fallback runtime folder in a temporary folder of the test's own.
class FallbackFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("TMPDIR", dir.Path()).Set("XDG_RUNTIME_DIR", std::nullopt).Set("GALVORA_STATION_SOCKET", std::nullopt);
    folder = dir / ("galvora-" + std::to_string(::getuid()));
  }
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  std::string folder;
};

TEST_F(FallbackFolder, StationAndProgramRefuseAFolderOthersMayWriteOrOwn) {
  const std::string socket = platform::StationSocketPath("labview", "dde");
  ASSERT_EQ(socket, folder + "/labview-dde.sock");
  {
    // The station makes its folder private and listens.
    gsim::SimulatedStation station(socket);
    ASSERT_TRUE(station.Listening()) << station.Problem();
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    platform::LocalDde dde;
    dde.Poke("labview", "dde", "setup", "dvm dc");

    // Opened to others while the station listens: the program no longer
    // connects there.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const int before = station.Requests();
    try {
      dde.Request("labview", "dde", "read");
      ADD_FAILURE() << "a station in a folder others may write was asked";
    } catch (const platform::DdeError& e) {
      EXPECT_EQ(std::string(e.what()), "no calibration station is looked for at " + socket + ": the folder " +
                                           folder + " may be written by other users");
    }
    EXPECT_EQ(station.Requests(), before);
  }
  // Nor does a station start there.
  gsim::SimulatedStation open(socket);
  EXPECT_FALSE(open.Listening());
  EXPECT_EQ(open.Problem(), "the folder " + folder + " may be written by other users");

  // A folder of another user (made so as root; as anyone else, the test
  // cannot hand a folder away).
  if (::getuid() != 0) return;
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), 65534, static_cast<gid_t>(-1)), 0);
  gsim::SimulatedStation foreign(socket);
  EXPECT_FALSE(foreign.Listening());
  EXPECT_EQ(foreign.Problem(), "the folder " + folder + " belongs to another user");
  platform::LocalDde dde;
  EXPECT_THROW(dde.Request("labview", "dde", "read"), platform::DdeError);
}
