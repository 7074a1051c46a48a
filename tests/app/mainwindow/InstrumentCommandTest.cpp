// The instrument command path against a fake engine: creation on first
// use, reply codes, the five tries, the watchdog, the busy flag of nested
// calls and the refusal to repeat a trigger whose reply was lost.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/HardwareRegistry.h"
#include "platform/ErrorReport.h"
#include "platform/ProgramEnd.h"
#include "platform/ServiceSet.h"
#include "platform/Timer.h"
#include "session/SessionRuns.h"
#include "session/SessionCommands.h"
#include "shared/InstrumentCommand.h"
#include "shared/InstrumentOptions.h"
#include "shared/RunningExperiments.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScriptedUi.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

using namespace testsupport;
using platform::MsgResult;

namespace {

struct FakeEngine : CommandEngine {
  struct Created {
    int16_t id, board;
    int32_t address, type, port;
  };
  // The reply to the n-th command sent (0-based): status and response, or
  // nullopt for a command that never ends.
  std::function<std::optional<std::pair<int32_t, std::string>>(int n, const std::string& cmd)> reply =
      [](int, const std::string&) { return std::make_optional(std::make_pair(COMMAND_STATUS_COMPLETE, std::string("00:"))); };
  std::vector<Created> created;
  std::vector<std::string> sent;
  std::map<int32_t, int> commandOfId;
  std::string createError;  // CreateInstrument throws this when set
  // Runs once inside the first poll of the given command (a timer or an
  // engine event in the command's yield).
  std::function<void()> duringPoll;
  int polls = 0;

  void CreateInstrument(int16_t id, int16_t board, int32_t address, int32_t type, int32_t port) override {
    if (!createError.empty()) throw platform::AppError(-2147467259, createError);
    created.push_back({id, board, address, type, port});
  }
  int32_t SendCommand(int16_t, const std::string& cmd) override {
    sent.push_back(cmd);
    int32_t id = static_cast<int32_t>(sent.size()) + 1000;
    commandOfId[id] = static_cast<int>(sent.size()) - 1;
    return id;
  }
  int32_t GetCommandResponse(int32_t commandId, std::string& response) override {
    ++polls;
    if (duringPoll) {
      auto f = std::move(duringPoll);
      duringPoll = nullptr;
      f();
    }
    int n = commandOfId.at(commandId);
    auto r = reply(n, sent[static_cast<size_t>(n)]);
    if (!r) return COMMAND_STATUS_NONE;
    response = r->second;
    return r->first;
  }
};

class CommandPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTheSystem();
    registry = std::make_unique<HardwareRegistry>(TheSystem());
    SetCommandEngine(ProgramCommandHost(), &engine);
    SetInstrumentRegistry(ProgramCommandHost(), registry.get());
    InstrumentOptions().ShowCommsErrors = true;
    UnitClass& u = TheSystem().UnitAt(3);
    u.SetIpAddress(0x0100007F);
    u.SetPortNumber(7350);
    u.SetCardNumber(0);
    u.SetGpibAddress(8);
  }
  void TearDown() override {
    SetCommandEngine(ProgramCommandHost(), nullptr);
    SetInstrumentRegistry(ProgramCommandHost(), nullptr);
    ResetTheSystem();
  }
  FakeEngine engine;
  std::unique_ptr<HardwareRegistry> registry;
  FakeClock clock;
  ScopedClock scopedClock{&clock};
  ScriptedUi ui;
  ScopedUi scopedUi{&ui};
};

}  // namespace

TEST_F(CommandPath, SuccessCreatesOnFirstUseAndTrimsTheReply) {
  engine.reply = [](int, const std::string&) { return std::make_optional(std::make_pair(COMMAND_STATUS_COMPLETE, std::string("  00:ABC  "))); };
  std::string response, error = "x";
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", response, 3, &error));
  EXPECT_EQ(response, "00:ABC");
  EXPECT_EQ(error, "");
  ASSERT_EQ(engine.created.size(), 1u);
  EXPECT_EQ(engine.created[0].board, 4);  // Ethernet
  EXPECT_EQ(engine.created[0].address, 0x0100007F);
  EXPECT_EQ(engine.created[0].type, 2);
  EXPECT_EQ(engine.created[0].port, 7350);
  EXPECT_FALSE(CommandInProgress(ProgramCommandHost()));

  // Created once; after ResetActiveXIDs it is created again.
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", response, 3));
  EXPECT_EQ(engine.created.size(), 1u);
  ResetActiveXIDs(ProgramCommandHost());
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", response, 3));
  EXPECT_EQ(engine.created.size(), 2u);
}

TEST_F(CommandPath, CreationArgumentsByCommsMode) {
  TheSystem().SetCommsMode(1);  // GPIB
  TheSystem().FraAt(2).SetCardNumber(1);
  TheSystem().FraAt(2).SetGpibAddress(12);
  std::string r;
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", r, 3));
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "FR1000", r, 102));
  ASSERT_EQ(engine.created.size(), 2u);
  EXPECT_EQ(engine.created[0].board, 0);
  EXPECT_EQ(engine.created[0].address, 8);
  EXPECT_EQ(engine.created[0].type, 2);
  EXPECT_EQ(engine.created[1].id, 102);
  EXPECT_EQ(engine.created[1].board, 1);
  EXPECT_EQ(engine.created[1].address, 12);
  EXPECT_EQ(engine.created[1].type, 1);

  TheSystem().SetCommsMode(0);
  TheSystem().FraAt(5).SetIpAddress(0x0200007F);
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "FR1000", r, 105));
  EXPECT_EQ(engine.created[2].board, 4);
  EXPECT_EQ(engine.created[2].type, 3);
}

TEST_F(CommandPath, FailedTriesGiveTheirTexts) {
  struct Case {
    std::string reply;
    int32_t status;
    std::string error;
  };
  const Case cases[] = {
      {"05:", COMMAND_STATUS_COMPLETE, "Instrument error : An error occurred when inputing the Gpib"},
      {"XY:", COMMAND_STATUS_COMPLETE, "Instrument response code was non-numeric : XY"},
      {"   ", COMMAND_STATUS_COMPLETE, "Instrument response was blank"},
      {"", COMMAND_STATUS_FAILED, "Command failed : Communications ActiveX error : 5"},
  };
  for (const auto& c : cases) {
    engine.sent.clear();
    engine.reply = [&](int, const std::string&) { return std::make_optional(std::make_pair(c.status, c.reply)); };
    ui.ExpectMsg(c.error);  // one box after the fifth try
    std::string r, error;
    EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), "CH1;VN;", r, 3, &error)) << c.reply;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(engine.sent.size(), 5u) << c.reply;
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_NE(ui.shown.back().text.find("An error occurred trying to send a command (CH1;VN;) to the Battery Test Unit"),
              std::string::npos);
    EXPECT_EQ(ui.shown.back().icon, platform::MsgIcon::Critical);
    EXPECT_FALSE(CommandInProgress(ProgramCommandHost()));
  }
  EXPECT_EQ(ui.beeps, 4);
}

TEST_F(CommandPath, QuietCallersAndOptionOffGetNoBox) {
  engine.reply = [](int, const std::string&) { return std::make_optional(std::make_pair(COMMAND_STATUS_COMPLETE, std::string("05:"))); };
  std::string r, error = "noerror";
  EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), "CH1;VN;", r, 3, &error));
  EXPECT_EQ(error.rfind("Instrument error : ", 0), 0u);
  InstrumentOptions().ShowCommsErrors = false;
  EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), "CH1;VN;", r, 3));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(CommandPath, AnalyserSucceedsOnAnyFinalStatusAndRetryRecovers) {
  engine.reply = [](int, const std::string&) { return std::make_optional(std::make_pair(COMMAND_STATUS_FAILED, std::string())); };
  std::string r;
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "FR1000", r, 100));
  // A unit that answers "05:" twice and then "00:" succeeds on the third try.
  engine.sent.clear();
  engine.reply = [](int n, const std::string&) {
    return std::make_optional(std::make_pair(COMMAND_STATUS_COMPLETE, std::string(n < 2 ? "05:" : "00:")));
  };
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH1;VN;", r, 3));
  EXPECT_EQ(engine.sent.size(), 3u);
}

TEST_F(CommandPath, WatchdogTimesOutAfter10000msAndRepeatsAQuery) {
  engine.reply = [](int n, const std::string&) -> std::optional<std::pair<int32_t, std::string>> {
    if (n == 0) return std::nullopt;  // the first reply is lost
    return std::make_pair(COMMAND_STATUS_COMPLETE, std::string("00:"));
  };
  std::string r, error;
  int64_t start = clock.NowMs();
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH1;VN;", r, 3, &error));
  EXPECT_EQ(engine.sent.size(), 2u);
  EXPECT_GE(clock.NowMs() - start, kCommandWatchdogMs);
  EXPECT_LT(clock.NowMs() - start, kCommandWatchdogMs + 100);
  EXPECT_FALSE(AntiLockDcTimedOut(ProgramCommandHost()));
}

// While a command waits for its reply the event loop goes on: timers tick
// through the wait, and the reply is looked at every poll interval.
TEST_F(CommandPath, TimersTickWhileACommandWaitsForItsReply) {
  FakeTimers timers(clock);
  int64_t start = clock.NowMs();
  std::vector<int64_t> ticks;
  platform::Timer t([&] { ticks.push_back(clock.NowMs() - start); }, 25);
  t.Start();
  engine.reply = [&](int, const std::string&) -> std::optional<std::pair<int32_t, std::string>> {
    if (clock.NowMs() - start < 100) return std::nullopt;
    return std::make_pair(COMMAND_STATUS_COMPLETE, std::string("00:"));
  };
  std::string r;
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH1;VN;", r, 3));
  EXPECT_EQ(ticks, (std::vector<int64_t>{25, 50, 75, 100}));
  EXPECT_EQ(clock.NowMs() - start, 100);
  EXPECT_EQ(engine.polls, 10);
}

TEST_F(CommandPath, LostReplyOfATriggerIsNotSentAgain) {
  engine.reply = [](int, const std::string&) -> std::optional<std::pair<int32_t, std::string>> { return std::nullopt; };
  ui.ExpectMsg("Timed out : No response from the communications ActiveX");
  std::string r, error;
  EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), "CH1;CC;", r, 3, &error));
  EXPECT_EQ(engine.sent.size(), 1u);
  EXPECT_NE(error.find("not sent again"), std::string::npos);
  EXPECT_FALSE(AntiLockDcTimedOut(ProgramCommandHost()));  // the call clears the flag it judged
  EXPECT_FALSE(CommandInProgress(ProgramCommandHost()));

  // A failed stop (status 5) is not repeated either.
  engine.sent.clear();
  engine.reply = [](int, const std::string&) { return std::make_optional(std::make_pair(COMMAND_STATUS_FAILED, std::string())); };
  error = "noerror";
  EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), "CH2;CS;", r, 3, &error));
  EXPECT_EQ(engine.sent.size(), 1u);

  // A unit that refused a trigger ("04:") did not act on it: tried again.
  engine.sent.clear();
  engine.reply = [](int, const std::string&) { return std::make_optional(std::make_pair(COMMAND_STATUS_COMPLETE, std::string("04:"))); };
  error = "noerror";
  EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), "CH2;CC;", r, 3, &error));
  EXPECT_EQ(engine.sent.size(), 5u);
}

// The program's end comes while a command waits for the reply of an engine
// that will never give one (the end has ended it): whatever command it is
// (Send Command's, a calibration table read of the calibration window or
// of a run's start, a schedule's step or a stop), the call gives up at its
// next wait, before its watchdog and its further tries: nothing more is
// sent, no failure box is shown, and the call is gone at once.
TEST_F(CommandPath, TheProgramsEndEndsACommandWaitingForItsReply) {
  struct Case {
    const char* name;
    const char* command;
  };
  for (const Case& c : {Case{"Send Command", "CH0;ID;"}, Case{"a calibration table read", "CH1;YR;"},
                        Case{"a schedule's step", "CH1;SN1;"}, Case{"a stop", "CH1;CS;"}}) {
    SCOPED_TRACE(c.name);
    platform::Services set;
    set.InstallFrom(platform::CurrentServices());
    platform::CurrentServicesScope current(set);
    engine.sent.clear();
    engine.reply = [](int, const std::string&) { return std::optional<std::pair<int32_t, std::string>>(); };
    engine.duringPoll = [] { platform::BeginProgramEnd(true); };
    const int64_t before = clock.NowMs();
    std::string response, error;
    EXPECT_THROW(SendInstrumentCommand(ProgramCommandHost(), c.command, response, 3, &error),
                 platform::ProgramEnding);
    EXPECT_EQ(engine.sent, std::vector<std::string>{c.command});
    EXPECT_LT(clock.NowMs() - before, 1000);
    EXPECT_FALSE(CommandInProgress(ProgramCommandHost()));
    EXPECT_TRUE(ProgramCommandHost().watchdogs.empty());
  }
}

TEST_F(CommandPath, RepeatableCommands) {
  EXPECT_TRUE(IsRepeatableCommand("CH0;ID;"));
  EXPECT_TRUE(IsRepeatableCommand("CH1;LV4.2;LW2.5;"));
  EXPECT_TRUE(IsRepeatableCommand("<*>Dump"));
  EXPECT_FALSE(IsRepeatableCommand("CH1;CC;"));
  EXPECT_FALSE(IsRepeatableCommand("CH3;CS;"));
  EXPECT_FALSE(IsRepeatableCommand("CH1;ST;"));
  EXPECT_FALSE(IsRepeatableCommand("CH1;SN1;PC0.5;XA3.0;"));
  EXPECT_FALSE(IsRepeatableCommand("CH1;QA0.1;"));
}

TEST_F(CommandPath, NestedCallKeepsTheOuterBusyFlagAndWatchdog) {
  // The outer command's first reply is lost; a nested call (a timer in the
  // outer call's yield) runs for 5000 ms meanwhile. The outer try must
  // still time out 10000 ms after its own start: the nested call neither
  // re-arms nor disarms the outer watchdog, nor clears the busy flag.
  bool nestedOk = false, busyAfterNested = false;
  int64_t start = clock.NowMs();
  std::vector<int64_t> sendTimes;
  engine.reply = [&](int n, const std::string&) -> std::optional<std::pair<int32_t, std::string>> {
    if (sendTimes.size() < engine.sent.size()) sendTimes.push_back(clock.NowMs() - start);
    if (n == 0 && clock.NowMs() - start < 30000) return std::nullopt;
    if (n == 1 && clock.NowMs() - start < 5000) return std::nullopt;
    return std::make_pair(COMMAND_STATUS_COMPLETE, std::string("00:"));
  };
  engine.duringPoll = [&] {
    std::string r;
    nestedOk = SendInstrumentCommand(ProgramCommandHost(), "CH2;VN;", r, 3);
    busyAfterNested = CommandInProgress(ProgramCommandHost());
  };
  std::string r;
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH1;VN;", r, 3));
  EXPECT_TRUE(nestedOk);
  EXPECT_TRUE(busyAfterNested);  // the outer call still holds the flag
  EXPECT_FALSE(CommandInProgress(ProgramCommandHost()));
  ASSERT_EQ(engine.sent, (std::vector<std::string>{"CH1;VN;", "CH2;VN;", "CH1;VN;"}));
  ASSERT_EQ(sendTimes.size(), 3u);
  EXPECT_GE(sendTimes[2], kCommandWatchdogMs);
  EXPECT_LT(sendTimes[2], kCommandWatchdogMs + 60);
}

TEST_F(CommandPath, ReadRetryRestartsTheWatchdog) {
  int64_t start = clock.NowMs();
  bool restarted = false;
  engine.reply = [&](int, const std::string&) -> std::optional<std::pair<int32_t, std::string>> {
    int64_t t = clock.NowMs() - start;
    if (t >= 8000 && !restarted) {
      restarted = true;
      RestartCommandWatchdog(ProgramCommandHost());
    }
    if (t < 15000) return std::nullopt;
    return std::make_pair(COMMAND_STATUS_COMPLETE, std::string("00:"));
  };
  std::string r;
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH1;VN;", r, 3));
  EXPECT_EQ(engine.sent.size(), 1u);
}

TEST_F(CommandPath, LengthLimitAndEngineErrors) {
  std::string r, error = "untouched";
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), std::string(29999, 'A'), r, 3, &error));
  ui.ExpectMsg("GPIB command string is too long. Must be less than 30000");
  error = "untouched";
  EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), std::string(30000, 'A'), r, 3, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(CommandInProgress(ProgramCommandHost()));

  // The engine cannot create the instrument: one failure, no tries, and
  // the next command tries to create it again.
  ResetActiveXIDs(ProgramCommandHost());
  engine.sent.clear();
  engine.createError = "Failed to create Instrument";
  ui.ExpectMsg("Failed to create Instrument");
  EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", r, 3, &error));
  EXPECT_EQ(error, "Failed to create Instrument");
  EXPECT_TRUE(engine.sent.empty());
  EXPECT_FALSE(CommandInProgress(ProgramCommandHost()));
  engine.createError.clear();
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", r, 3));
}

namespace {
struct FakeRun : RunningExperiment {
  std::vector<int>* order;
  int slot;
  FakeRun(std::vector<int>* o, int s) : order(o), slot(s) {}
  void StopExperiment() override { order->push_back(slot); }
  std::string ExperimentFile() const override { return "/p/e" + std::to_string(slot) + ".exp"; }
  std::string DataFile() const override { return "/p/e" + std::to_string(slot) + ".dat"; }
};
}  // namespace

TEST_F(CommandPath, StopAllExperimentsKeepsBookingsWhileRunsGoOn) {
  TheSystem().UnitAt(2).SetInUse(true);
  TheSystem().UnitAt(2).MainChannelAt(4).SetConfigured(true);
  TheSystem().PowerBoosterAt(95).SetInUse(true);
  std::vector<int> order;
  Runs().Install(0, std::make_unique<FakeRun>(&order, 0));
  Runs().Install(2, std::make_unique<FakeRun>(&order, 2));
  Runs().RunStarted();
  Runs().RunStarted();
  StopAllExperiments();
  EXPECT_EQ(order, (std::vector<int>{0, 2}));
  EXPECT_TRUE(TheSystem().UnitAt(2).InUse());
  EXPECT_EQ(FirstFreeExperimentSlot(), 1);

  Runs().RemoveAll();
  order.clear();
  StopAllExperiments();
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(TheSystem().UnitAt(2).InUse());
  EXPECT_FALSE(TheSystem().UnitAt(2).MainChannelAt(4).Configured());
  EXPECT_FALSE(TheSystem().PowerBoosterAt(95).InUse());
}
