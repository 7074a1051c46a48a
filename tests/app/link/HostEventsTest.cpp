// The engine's events as the program handles them: readings into the
// channel model and on to the runs and the grid, safety limits with the
// restart of a channel, and every status code for units and analysers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <functional>

#include "hardware/SessionSystem.h"
#include "link/ChannelModelEvents.h"
#include "link/EngineEvents.h"
#include "link/HostEventHandlers.h"
#include "link/StatusGridModel.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "session/SessionRuns.h"
#include "shared/InstrumentOptions.h"
#include "support/FakeClock.h"
#include "support/RecordingErrorReport.h"
#include "shared/FrameServices.h"
#include "shared/Format.h"
#include "support/ScriptedUi.h"
#include "LinkTestSupport.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

using namespace linktest;
using platform::MsgIcon;

namespace {

int32_t Key(int type, int id, int channel, int index) { return type << 24 | id << 16 | channel << 8 | index; }

// The event's 2 x n array of (key, value) columns. A value of NaN stands
// for a value that does not convert (a text).
gctl::Variant Readings(const std::vector<std::pair<int32_t, double>>& r) {
  gctl::Variant v = gctl::Variant::MakeArray({{0, 2}, {0, static_cast<uint32_t>(r.size())}});
  for (size_t i = 0; i < r.size(); ++i) {
    *v.At({0, static_cast<int32_t>(i)}) = gctl::Variant::I4(r[i].first);
    *v.At({1, static_cast<int32_t>(i)}) =
        std::isnan(r[i].second) ? gctl::Variant::Str("abc") : gctl::Variant::R8(r[i].second);
  }
  return v;
}

struct Events : testing::Test {
  testsupport::RecordingErrorReport errors;
  testsupport::ScopedErrorReport scopedErrors{&errors};
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  LinkWorld world;
  Trace trace;
  Log log;
  Grid grid{log};
  app::ScopedService<app::StatusGridService> scopedGrid{&grid};
  EngineEventDispatcher events;
  ChannelModelEvents model{events, world.Context()};
  std::deque<std::function<void()>> posted;
  std::vector<bool> heartbeat;
  HostEventHandlers handlers{events, model, world.Context(), [this](std::function<void()> f) { posted.push_back(std::move(f)); },
                             [this](bool on) { heartbeat.push_back(on); }};
  SystemClass& sys = TheSystem();

  void RunPosted() {
    while (!posted.empty()) {
      auto f = std::move(posted.front());
      posted.pop_front();
      f();
    }
  }
};

}  // namespace

TEST_F(Events, ReadingSetsReachTheModelThenTheRunsThenTheGrid) {
  StartRun(0, log);
  StartRun(3, log);
  MainChannelClass& c13 = sys.UnitAt(1).MainChannelAt(3);
  MainChannelClass& c14 = sys.UnitAt(1).MainChannelAt(4);
  MainChannelClass& c20 = sys.UnitAt(2).MainChannelAt(0);
  c13.SetPointNumber(6);
  sys.SetUnitIndex(5);
  sys.UnitAt(5).SetMainChannelIndex(2);
  sys.UnitAt(1).MainChannelAt(3).SetAuxTemperature(300);
  // Channel 1/3 split by channel 1/4: the later set's values stay; 1/4 has
  // no AUXT (-1) and no current (0); the impedance set names unit 2
  // channel 0 and carries a first measurement.
  events.NewReadings(Readings({{Key(2, 1, 3, 0), 3.5},
                               {Key(2, 1, 3, 1), 0.25},
                               {Key(2, 1, 3, 6), 299.0},
                               {Key(2, 1, 4, 0), 4.0},
                               {Key(2, 1, 3, 0), 3.75},
                               {Key(2, 1, 3, 7), 12.0},
                               {Key(3, 100, 0, 0), 1000.0},
                               {Key(3, 100, 0, 1), 2.0},
                               {Key(3, 100, 0, 2), 0.0},
                               {Key(3, 100, 0, 4), 0.5},
                               {Key(3, 100, 0, 24), 0.0}}));
  EXPECT_FALSE(c13.NewReading());  // cleared once everyone has seen them
  EXPECT_FLOAT_EQ(c13.Voltage(), 3.75f);
  EXPECT_EQ(c13.Current(), 0);           // the second set had none
  EXPECT_EQ(c13.AuxTemperature(), -1);   // nor a temperature
  EXPECT_FLOAT_EQ(c14.Voltage(), 4.0f);
  EXPECT_EQ(c14.AuxTemperature(), -1);
  EXPECT_TRUE(c13.TakenFirstReadingYet() && c14.TakenFirstReadingYet());
  EXPECT_EQ(c20.PointNumber(), 1);
  EXPECT_EQ(c20.Frequency(), 1000);
  EXPECT_EQ(c13.PointNumber(), 6);
  EXPECT_EQ(log, (Log{"run0 Refresh", "run3 Refresh", "grid Refresh"}));
  EXPECT_TRUE(trace.Has("Last FRA Reading : Unit 2, Chan 0 : Point = 0"));
  EXPECT_EQ(trace.lines.front(), "New Reading Event");
  EXPECT_EQ(trace.lines.back(), "Leaving New Reading Event");
  // The model cursors are left as they were.
  EXPECT_EQ(sys.UnitIndex(), 5);
  EXPECT_EQ(sys.UnitAt(5).MainChannelIndex(), 2);

  // The next set on that channel without a first measurement counts on.
  log.clear();
  events.NewReadings(Readings({{Key(3, 100, 0, 0), 500.0}, {Key(3, 100, 0, 1), 2.0}, {Key(3, 100, 0, 2), 0.0}}));
  EXPECT_EQ(c20.PointNumber(), 2);
  // No array: nothing stored, yet the runs and the grid are refreshed.
  log.clear();
  events.NewReadings(gctl::Variant());
  EXPECT_EQ(log, (Log{"run0 Refresh", "run3 Refresh", "grid Refresh"}));
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Events, BadReadingSetsAreSkippedAndTheRestGoesOn) {
  StartRun(2, log);
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, double>> readings;
    int bad;
  };
  const Case cases[] = {
      {"DC key naming an analyser", {{Key(2, 100, 0, 0), 1.0}}, 1},
      {"DC key naming channel 8", {{Key(2, 0, 8, 0), 1.0}}, 1},
      {"value that does not convert", {{Key(2, 0, 1, 0), NAN}, {Key(2, 0, 1, 1), 2.0}}, 1},
      {"impedance set on a unit outside the list", {{Key(3, 100, 0, 1), 40.0}, {Key(3, 100, 0, 2), 0.0}}, 1},
      {"two bad sets", {{Key(2, 0, 9, 0), 1.0}, {Key(2, 13, 0, 0), 1.0}}, 2},
      {"impedance set without pstat unit and channel", {{Key(3, 100, 0, 0), 10.0}, {Key(3, 100, 0, 4), 1.0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetTheSystem();
    MainChannelClass& good = TheSystem().UnitAt(0).MainChannelAt(0);
    log.clear();
    trace.lines.clear();
    auto readings = c.readings;
    readings.push_back({Key(2, 0, 0, 0), 7.0});  // a good set after the bad one
    events.NewReadings(Readings(readings));
    EXPECT_FLOAT_EQ(good.Voltage(), 7.0f);
    EXPECT_FALSE(good.NewReading());  // offered to the runs and cleared
    EXPECT_EQ(trace.Count("Error : Bad reading from instrument!     (ActiveX.NewReadings)"), c.bad);
    Log expected(static_cast<size_t>(c.bad), "grid Warning Error : Bad reading from instrument!");
    expected.push_back("run2 Refresh");
    expected.push_back("grid Refresh");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(TheSystem().UnitAt(0).MainChannelAt(0).PointNumber(), 0);
  }
}

TEST_F(Events, ANestedNewReadingsIsDroppedWhole) {
  StartRun(0, log);
  struct Nesting : Grid {
    using Grid::Grid;
    std::function<void()> inside;
    void RefreshGrid() override {
      Grid::RefreshGrid();
      if (inside) std::exchange(inside, nullptr)();
    }
  } nesting{log};
  app::ScopedService<app::StatusGridService> use(&nesting);
  nesting.inside = [&] { events.NewReadings(Readings({{Key(2, 0, 0, 0), 9.0}})); };
  events.NewReadings(Readings({{Key(2, 0, 0, 0), 1.0}}));
  EXPECT_FLOAT_EQ(sys.UnitAt(0).MainChannelAt(0).Voltage(), 1.0f);
  EXPECT_EQ(log, (Log{"run0 Refresh", "grid Refresh"}));
  EXPECT_EQ(trace.Count("New Reading Event"), 2);
  EXPECT_EQ(trace.Count("Leaving New Reading Event"), 1);
  EXPECT_FALSE(events.NewReadingsBusy);
  // The next event is handled again.
  events.NewReadings(Readings({{Key(2, 0, 0, 0), 2.0}}));
  EXPECT_FLOAT_EQ(sys.UnitAt(0).MainChannelAt(0).Voltage(), 2.0f);
}

TEST_F(Events, SafetyLimitReasonsRefreshAndRestart) {
  StartRun(1, log);
  NameUnit(0, "btu01");
  struct Case {
    int16_t reason;
    bool refresh;
    std::string status;
  };
  const Case cases[] = {{0, true, "Over-range!"},   {1, true, ""},  {6, true, ""},  {7, false, ""},
                        {8, false, ""},             {10, true, ""}, {11, true, "FRA current over-range!"},
                        {12, true, "FRA voltage over-range!"}, {13, true, "FRA auto-integration failed!"},
                        {14, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    log.clear();
    ui.statusTexts.clear();
    events.SafetyLimitExceeded(0, 2, c.reason);
    EXPECT_EQ(log, c.refresh ? (Log{"run1 Refresh", "grid Refresh"}) : Log());
    EXPECT_EQ(ui.statusTexts, c.status.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.status});
    EXPECT_TRUE(trace.Has("Safety limit exceeded on unit 0, channel 2, reasoncode = " + std::to_string(c.reason)));
  }
  EXPECT_TRUE(trace.Has("Bad safety limit code"));
  EXPECT_TRUE(world.commands.sent.empty());

  // Reason 9: one command string, so no other command moves the unit's
  // channel prefix between the two; success clears the limit.
  MainChannelClass& ch = sys.UnitAt(0).MainChannelAt(2);
  ch.SetSafetyLimit(3);
  log.clear();
  events.SafetyLimitExceeded(0, 2, 9);
  EXPECT_EQ(world.commands.sent, (Log{"0 CH3;CR;"}));
  EXPECT_EQ(ch.SafetyLimit(), 0);
  EXPECT_TRUE(log.empty());

  // A restart the unit refuses leaves the limit and says so.
  ch.SetSafetyLimit(3);
  world.commands.reply = "05";
  ui.ExpectMsg("Unable to restart channel 3 on ");
  InstrumentOptions().ShowCommsErrors = false;
  events.SafetyLimitExceeded(0, 2, 9);
  ui.VerifyAllShown();
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Critical);
  EXPECT_NE(ui.shown.back().text.find("\r\n\r\nThe experiment will continue without this channel"), std::string::npos);
  EXPECT_EQ(ch.SafetyLimit(), 3);
  EXPECT_TRUE(trace.Has("CHx failed"));

  // A channel outside the list changes nothing and sends nothing.
  world.commands.sent.clear();
  events.SafetyLimitExceeded(12, 0, 9);
  events.SafetyLimitExceeded(0, 8, 1);
  EXPECT_TRUE(world.commands.sent.empty());
}

TEST_F(Events, EveryStatusCodeOfAUnit) {
  const std::string t = "ActiveX_RaiseStatusChange : ";
  struct Case {
    int32_t code;
    std::string trace;
    Log calls;        // runs and grid, in order
    const char* box;  // an error box's first line
  };
  const Case cases[] = {
      {10, t + "ActiveX Intermediate Buffer Overflow", {}, nullptr},
      {11, t + "ActiveX Data Overrun", {}, nullptr},
      {20, t + "Instrument over-range", {}, nullptr},
      {34, t + "Instrument communications error, Unable to transmit command",
       {"grid Warning Instrument communications error : Unable to transmit command : Unit U-17, channel 3",
        "run4 TidyUp"},
       nullptr},
      {72, t + "8000 current", {"grid Warning Data corruption warning : Invalid current found (8000h)"}, nullptr},
      {73, t + "Non timestamp/exponent/delimiter 8000 within result set",
       {"grid Warning Data corruption warning : Non timestamp/exponent/delimiter 8000 within result set"}, nullptr},
      {74, t + "Delimiter in wrong position", {"grid Warning Data corruption warning : Delimiter in wrong position"},
       nullptr},
      {0x20000, t + "Experiment start flag", {}, nullptr},
      {0x20001, t + "Instrument read complete", {}, nullptr},
      {0x20002, t + "GPIB Write Retry", {}, nullptr},
      {0x20003, t + "GPIB Read Retry", {}, nullptr},
      {0x20005, t + "Experiment complete", {"run4 TidyUp"}, nullptr},
      {0x20006, t + "Experiment map failure", {"run4 StopExperiment", "run7 StopExperiment"},
       "An error occurred with the communications ActiveX control\r\n\r\nExperiment map failure"},
      {0x20007, t + "Instrument map failure", {"run4 StopExperiment", "run7 StopExperiment"},
       "An error occurred with the communications ActiveX control\r\n\r\nInstrument map failure"},
      {0x20008, t + "Channel map failure", {"run4 StopExperiment", "run7 StopExperiment"},
       "An error occurred with the communications ActiveX control\r\n\r\nChannel map failure"},
      {0x20009, t + "Memory allocation failure", {"run4 StopExperiment", "run7 StopExperiment"},
       "An error has occurred with the instrument\r\n\r\nMemory allocation failure"},
      {0x2000A, t + "Instrument communications error, Unable to read command reponse",
       {"grid Warning Instrument communications error : Unable to read command reponse : Unit U-17, channel 3"},
       nullptr},
      {0x2000C, "ActiveX Main Thread Terminated.", {}, nullptr},
      {0x2000D, t + "Error code = 2000D", {}, nullptr},
      // The link lost just above has come back with a gap.
      {0x2000E, t + "Readings gap",
       {"grid Message Instrument communications restored : Unit U-17",
        "grid Warning Data gap warning : Readings lost on the link : Unit U-17, channel 3"},
       nullptr},
      // Whether readings were lost cannot be known: the warning says so
      // (the link was restored just above).
      {0x20020, t + "Readings may be lost",
       {"grid Warning Data gap warning : Readings may have been lost on the link : Unit U-17, channel 3"}, nullptr},
      {0x12345, t + "Error code = 12345", {}, nullptr},
  };
  NameUnit(1, "U-17");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    Runs().RemoveAll();
    StartRun(4, log);
    StartRun(7, log);
    log.clear();
    trace.lines.clear();
    if (c.box) ui.ExpectMsg(c.box);
    events.StatusChange(1, 2, 4, c.code);
    ui.VerifyAllShown();
    if (c.box) {
      EXPECT_EQ(ui.shown.back().icon, MsgIcon::Critical);
    }
    EXPECT_EQ(log, c.calls);
    ASSERT_GE(trace.lines.size(), 2u);
    char head[128];
    std::snprintf(head, sizeof head, "ActiveX Event : RaiseStatusChange, CommandCode = h%X, ChannelNumber = 2, UnitNumber = 1, ExperimentId = 4",
                  static_cast<unsigned>(c.code));
    EXPECT_EQ(trace.lines[0], head);
    EXPECT_TRUE(trace.Has(c.trace));
  }
}

// A unit's replies found out of step after some were taken: the warning
// and the log line say that the channel's data file may hold readings of
// another channel of the same unit, name the file, the unit and the
// channel, and say from when to when.
TEST_F(Events, ReadingsThatMayBeAnotherChannelsAreNamedWithTheirFileAndTimes) {
  NameUnit(1, "U-17");
  StartRun(4, log);
  log.clear();
  trace.lines.clear();
  const int64_t from = 1797500000000, to = from + 61500;  // the engine's wall clock, ms since 1970
  events.ReadingsMayBeMisfiled(1, 2, 4, from, to);
  auto local = [](int64_t ms) {
    const double d = OleDateFromTimePoint(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
    return ShortDateText(d) + " " + LongTimeText(d);
  };
  const std::string said = "The data file /p/cell.dat may hold readings of another channel of the same unit, and may "
                           "miss readings of its own, from " + local(from) + " to " + local(to) +
                           " : Unit U-17, channel 3";
  EXPECT_EQ(log, (Log{"grid Warning Data warning : " + said}));
  EXPECT_TRUE(trace.Has("ActiveX_RaiseStatusChange : Readings may be misfiled : " + said));
  // A channel of no run still names its unit, channel and times.
  log.clear();
  events.ReadingsMayBeMisfiled(1, 2, 255, from, to);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("The data file of experiment 255 may hold readings of another channel"), std::string::npos);
}

// The grid's message list as the window keeps it, without the window.
struct ModelGrid : app::StatusGridService {
  explicit ModelGrid(const LinkContext& link) : model(link) {}
  statusgrid::StatusGridModel model;
  double now = 45000.5;
  bool Loaded() const override { return true; }
  void ShowWarning(const std::string& s) override { model.AddMessage(now, s); }
  void ShowMessage(const std::string& s) override { model.AddMessage(now, s); }
  std::vector<std::string> Lines() const { return {model.Messages().begin(), model.Messages().end()}; }
};

// A lost link names its unit and channel in the message list, and the
// unit's readings coming back add a line saying so, once per loss.
TEST_F(Events, LinkLossNamesTheUnitAndItsReturnIsListed) {
  ModelGrid messages{world.Context()};
  app::ScopedService<app::StatusGridService> useModel{&messages};
  NameUnit(1, "U-17");
  NameUnit(2, "U-20");
  NameUnit(3, "");  // a unit without an id is named by its number
  StartRun(4, log);
  const std::string readError = "Instrument communications error : Unable to read command reponse";
  const std::string sendError = "Instrument communications error : Unable to transmit command";
  auto line = [&](double at, const std::string& text) { return statusgrid::MessageLine(at, text); };
  struct Step {
    const char* what;
    std::function<void()> event;
    std::vector<std::string> added;  // lines added to the message list
  };
  const double t0 = messages.now;
  const Step steps[] = {
      {"unit 1 loses its link", [&] { events.StatusChange(1, 2, 4, gctl::STATUS_INSTRUMENT_COMMUNICATIONS_ERROR); },
       {line(t0, readError + " : Unit U-17, channel 3")}},
      {"another unit's readings", [&] { events.NewReadings(Readings({{Key(2, 2, 0, 0), 1.0}})); }, {}},
      {"impedance readings naming unit 1", [&] { events.NewReadings(Readings({{Key(3, 1, 0, 0), 1.0}})); }, {}},
      {"unit 1's readings come back",
       [&] { events.NewReadings(Readings({{Key(2, 1, 2, 0), 1.0}, {Key(2, 1, 2, 1), 0.5}})); },
       {line(t0, "Instrument communications restored : Unit U-17")}},
      {"more readings say nothing more", [&] { events.NewReadings(Readings({{Key(2, 1, 2, 0), 1.0}})); }, {}},
      {"two units lose their link",
       [&] {
         events.StatusChange(1, 0, 4, gctl::STATUS_INSTRUMENT_COMMAND_FAILED);
         events.StatusChange(3, 7, 4, gctl::STATUS_INSTRUMENT_COMMUNICATIONS_ERROR);
       },
       {line(t0, sendError + " : Unit U-17, channel 1"), line(t0, readError + " : Unit 3, channel 8")}},
      {"both come back in one set",
       [&] { events.NewReadings(Readings({{Key(2, 3, 7, 0), 1.0}, {Key(2, 1, 0, 0), 2.0}})); },
       {line(t0, "Instrument communications restored : Unit 3"),
        line(t0, "Instrument communications restored : Unit U-17")}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const auto before = messages.Lines();
    s.event();
    RunPosted();
    const auto after = messages.Lines();
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before.size()), after.end()), s.added);
  }
}

TEST_F(Events, StatusCodesOfAnAnalyserAreTracedOrEndTheirRun) {
  const std::string t = "ActiveX_RaiseStatusChange : ";
  struct Case {
    int32_t code;
    std::string trace;
    Log calls;
  };
  const Case cases[] = {
      {34, t + "Instrument communications error, Unable to transmit FRA command",
       {"grid Warning Instrument communications error : Unable to transmit FRA command", "run4 TidyUp"}},
      {0x2000A, t + "Instrument communications error, Unable to read FRA command reponse",
       {"grid Warning Instrument communications error : Unable to read FRA command reponse"}},
      {0x20005, t + "Error code = 20005", {}},
      {0x20006, t + "Error code = 20006", {}},
      {0x20001, t + "Error code = 20001", {}},
  };
  sys.FraAt(0).SetName("FRA");
  sys.FraAt(0).AddJobToQueue(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    Runs().RemoveAll();
    StartRun(4, log);
    log.clear();
    events.StatusChange(100, 0, 4, c.code);
    EXPECT_EQ(log, c.calls);
    EXPECT_TRUE(trace.Has(c.trace));
  }
  EXPECT_EQ(sys.FraAt(0).NumberOfJobs(), 1);  // an analyser's read complete empties nothing
  EXPECT_TRUE(heartbeat.empty());
}

TEST_F(Events, ADataFileTheDiskRefusesIsShownAtOnceAndAnOverflowStopsItsRun) {
  // The engine names the file by kind (0 .dat, 1 .fra) with instrument
  // 255; the run in the slot gives the file's name.
  struct Case {
    int32_t code;
    int16_t kind;
    Log calls;
    const char* box;  // the message box's first words, naming the file
    MsgIcon icon;
  };
  const Case cases[] = {
      {gctl::STATUS_DATA_FILE_WRITE_FAILED, 0,
       {"grid Warning Disk error : readings could not be written to /p/cell.dat, they are kept in memory"},
       "The data file /p/cell.dat could not be written: the disk is full or failing.", MsgIcon::Exclamation},
      {gctl::STATUS_DATA_FILE_WRITE_FAILED, 1,
       {"grid Warning Disk error : readings could not be written to /p/cell.fra, they are kept in memory"},
       "The data file /p/cell.fra could not be written", MsgIcon::Exclamation},
      {gctl::STATUS_DATA_FILE_WRITE_RESUMED, 0,
       {"grid Warning Data file written again : /p/cell.dat holds every reading, none was lost"}, nullptr,
       MsgIcon::None},
      {gctl::STATUS_DATA_FILE_FULL, 0,
       {"grid Warning Disk error : the experiment recording /p/cell.dat is stopped, its readings could not be kept",
        "run4 StopExperiment"},
       "The data file /p/cell.dat could not be written, and the memory set aside for its readings has run out.",
       MsgIcon::Critical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Runs().RemoveAll();
    StartRun(4, log);
    StartRun(7, log);
    log.clear();
    ui.shown.clear();
    if (c.box) ui.ExpectMsg(c.box);
    events.StatusChange(gctl::kDataFileEventInstrument, c.kind, 4, c.code);
    ui.VerifyAllShown();
    EXPECT_EQ(log, c.calls) << "only the run of the file is stopped, and only on an overflow";
    if (c.box) {
      ASSERT_FALSE(ui.shown.empty());
      EXPECT_EQ(ui.shown.back().icon, c.icon);
    } else {
      EXPECT_TRUE(ui.shown.empty());
    }
  }
}

TEST_F(Events, ADataFileRemovedOrReplacedUnderItsRunIsNamedOnTheGridInTheLogAndInABox) {
  // The engine tells which of the run's files (0 .dat, 1 .fra) no longer
  // has its name; the run's slot gives the name. The run goes on: only the
  // user can tell whether to stop it.
  struct Case {
    int32_t code;
    int16_t kind;
    const char* warning;
    const char* trace;
    const char* box;
  };
  const Case cases[] = {
      {gctl::STATUS_DATA_FILE_REMOVED, 0,
       "Data file deleted : /p/cell.dat, the experiment's readings no longer reach it",
       "ActiveX_RaiseStatusChange : Data file deleted while recorded into : /p/cell.dat",
       "The data file /p/cell.dat has been deleted while the experiment records into it."},
      {gctl::STATUS_DATA_FILE_REPLACED, 0,
       "Data file replaced by another file : /p/cell.dat, the experiment's readings no longer reach it",
       "ActiveX_RaiseStatusChange : Data file replaced by another file while recorded into : /p/cell.dat",
       "The data file /p/cell.dat has been replaced by another file while the experiment records into it."},
      // Cut short from outside: readings were lost from it.
      {gctl::STATUS_DATA_FILE_CUT_SHORT, 0, "Data file cut short : /p/cell.dat, it no longer holds every reading",
       "ActiveX_RaiseStatusChange : Data file cut short while recorded into : /p/cell.dat",
       "The data file /p/cell.dat has been cut short while the experiment records into it."},
      {gctl::STATUS_DATA_FILE_REMOVED, 1,
       "Data file deleted : /p/cell.fra, the experiment's readings no longer reach it",
       "ActiveX_RaiseStatusChange : Data file deleted while recorded into : /p/cell.fra",
       "The data file /p/cell.fra has been deleted while the experiment records into it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    Runs().RemoveAll();
    StartRun(4, log);
    log.clear();
    ui.shown.clear();
    ui.ExpectMsg(c.box);
    events.StatusChange(gctl::kDataFileEventInstrument, c.kind, 4, c.code);
    ui.VerifyAllShown();
    EXPECT_EQ(log, (Log{std::string("grid Warning ") + c.warning})) << "no run is stopped";
    EXPECT_TRUE(trace.Has(c.trace));
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().icon, MsgIcon::Critical);
  }
}

TEST_F(Events, ARunThatEndedOnAFullDiskNamesItsFileAndTheReadingsKeptOrLost) {
  // The engine names the file itself: its run's slot is already empty.
  // The box of a waiting file asks whether to keep its readings: No drops
  // them, that file only, once the event has returned.
  struct Case {
    int32_t code;
    uint64_t readings;
    const char* warning;
    const char* box;  // the message box's first words
    MsgIcon icon;
    platform::MsgResult answer;
    const char* engineCall;  // what the answer asks of the engine
  };
  const Case cases[] = {
      {gctl::STATUS_DATA_FILE_WAITING, 3000,
       "Disk full : the experiment recording /p/cell.dat has ended, 3000 readings are kept in memory",
       "The experiment recording the data file /p/cell.dat has ended, but the disk is full: 3000 readings could "
       "not be written to the file yet.",
       MsgIcon::Exclamation, platform::MsgResult::Yes, nullptr},
      {gctl::STATUS_DATA_FILE_WAITING, 1,
       "Disk full : the experiment recording /p/cell.dat has ended, 1 reading is kept in memory",
       "the disk is full: 1 reading could not be written to the file yet.", MsgIcon::Exclamation,
       platform::MsgResult::No, "DropWaitingDataFile(/p/cell.dat)"},
      // Every reading is in the file; only its summary waits for the disk,
      // or could not be written: nothing to drop, nothing lost.
      {gctl::STATUS_DATA_FILE_WAITING, 0,
       "Disk full : the experiment recording /p/cell.dat has ended, every reading is in the file, its summary waits "
       "for the disk",
       "The experiment recording the data file /p/cell.dat has ended, but the disk is full: every reading is in the "
       "file, but its summary could not be written yet.",
       MsgIcon::Exclamation, platform::MsgResult::OK, nullptr},
      {gctl::STATUS_DATA_FILE_FULL, 0,
       "Disk full : the summary of /p/cell.dat could not be written, every reading is in the file",
       "The disk is still full: the summary of the data file /p/cell.dat could not be written.", MsgIcon::Critical,
       platform::MsgResult::OK, nullptr},
      {gctl::STATUS_DATA_FILE_WRITE_RESUMED, 0,
       "Data file written again : /p/cell.dat holds every reading, none was lost", nullptr, MsgIcon::None,
       platform::MsgResult::OK, nullptr},
      {gctl::STATUS_DATA_FILE_FULL, 3000, "Disk full : 3000 readings kept for /p/cell.dat are lost",
       "The disk is still full: 3000 readings kept in memory for the data file /p/cell.dat could not be "
       "written and are lost.",
       MsgIcon::Critical, platform::MsgResult::OK, nullptr},
      // The waiting file's name was removed or replaced from outside.
      {gctl::STATUS_DATA_FILE_REMOVED, 3000,
       "Data file deleted : /p/cell.dat, what is kept for it no longer reaches it",
       "The data file /p/cell.dat of an ended run has been deleted while it waits for the disk to have room.",
       MsgIcon::Critical, platform::MsgResult::OK, nullptr},
      {gctl::STATUS_DATA_FILE_CUT_SHORT, 3000, "Data file cut short : /p/cell.dat, it no longer holds every reading",
       "The data file /p/cell.dat of an ended run has been cut short while it waits for the disk to have room.",
       MsgIcon::Critical, platform::MsgResult::OK, nullptr},
      {gctl::STATUS_DATA_FILE_REPLACED, 0,
       "Data file replaced by another file : /p/cell.dat, what is kept for it no longer reaches it",
       "The data file /p/cell.dat of an ended run has been replaced by another file while it waits for the disk "
       "to have room.",
       MsgIcon::Critical, platform::MsgResult::OK, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Runs().RemoveAll();
    StartRun(4, log);
    log.clear();
    world.engine.log.clear();
    ui.shown.clear();
    if (c.box) ui.ExpectMsg(c.box, c.answer);
    events.DataFileWaiting("/p/cell.dat", c.code, c.readings);
    ui.VerifyAllShown();
    EXPECT_EQ(log, (Log{std::string("grid Warning ") + c.warning})) << "no run is stopped";
    EXPECT_TRUE(world.engine.log.empty()) << "nothing is dropped while the event is delivered";
    RunPosted();
    EXPECT_EQ(world.engine.log, c.engineCall ? Log{c.engineCall} : Log{});
    EXPECT_EQ(log.size(), 1u) << "no run is stopped";
    if (c.box) {
      ASSERT_FALSE(ui.shown.empty());
      EXPECT_EQ(ui.shown.back().icon, c.icon);
      EXPECT_EQ(ui.shown.back().text.find("memory set aside"), std::string::npos) << "the disk was the limit";
      EXPECT_EQ(ui.shown.back().text.find("bytes"), std::string::npos) << "readings are counted, not bytes";
    } else {
      EXPECT_TRUE(ui.shown.empty());
    }
  }
}

TEST_F(Events, EndOfRunSearchesItsSlotOnly) {
  StartRun(4, log);
  struct Case {
    int16_t id;
    int32_t code;
    std::string trace;
  };
  const Case cases[] = {
      {255, 0x20005, "Searching for running experiment with ID = 255"},
      {-1, 0x20005, "ExperimentComplete ID is -1 : Invalid!!"},
      {-1, 34, "InstrumentCommandFailed ID is -1 : Invalid!!"},
      {-1, 0x2000A, "InstrumentCommunicationsError ID is -1 : Invalid!!"},
      {5, 0x20005, "Searching for running experiment with ID = 5"},
      {4, 0x2000A, "Searching for running experiment with ID = 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    log.clear();
    events.StatusChange(0, 0, c.id, c.code);
    EXPECT_TRUE(trace.Has(c.trace));
    for (const auto& l : log) EXPECT_EQ(l.find("TidyUp"), std::string::npos) << l;
  }
  EXPECT_TRUE(Runs().SlotInUse(4));
  // The normal end: the run tidies itself up inside the event and is gone
  // once the event has returned.
  log.clear();
  events.StatusChange(0, 0, 4, 0x20005);
  EXPECT_EQ(log, (Log{"run4 TidyUp"}));
  EXPECT_TRUE(trace.Has("Calling Experiment's TidyUp routine to draw graphs etc"));
  EXPECT_FALSE(Runs().SlotInUse(4));
  events.StatusChange(0, 0, 4, 0x20005);  // already tidied up: nothing more
  EXPECT_EQ(log, (Log{"run4 TidyUp"}));
}

TEST_F(Events, ActivityFlagsQueuesAndGraphUpdates) {
  struct Runner : app::RunService {
    int stops = 0;
    void StopGraphUpdates() override { ++stops; }
  } runner;
  app::ScopedService<app::RunService> use(&runner);
  sys.FraAt(0).SetName("A");
  sys.FraAt(5).SetName("B");
  for (int i = 0; i < 3; ++i) sys.FraAt(0).AddJobToQueue(0, static_cast<int16_t>(i));
  sys.FraAt(5).AddJobToQueue(1, 1);

  events.StatusChange(0, 0, 255, 0x20000);
  EXPECT_TRUE(Runs().ExperimentStartedFlag);
  EXPECT_EQ(heartbeat, (std::vector<bool>{true}));
  events.StatusChange(0, 0, 255, 0x20001);
  EXPECT_FALSE(Runs().ExperimentStartedFlag);
  EXPECT_EQ(heartbeat, (std::vector<bool>{true, false}));
  EXPECT_EQ(sys.FraAt(0).NumberOfJobs(), 0);
  EXPECT_EQ(sys.FraAt(5).NumberOfJobs(), 0);
  EXPECT_EQ(runner.stops, 1);
}

TEST_F(Events, ChannelCompleteEndsTheChannelsLiveTraces) {
  linktest::Run& run = StartRun(3, log);
  run.graph = std::make_unique<Graph>("g1", log);
  run.graph3 = std::make_unique<Graph>("g3", log);
  MainChannelClass& ch = sys.UnitAt(2).MainChannelAt(5);

  // A channel that belongs to no run changes nothing.
  events.StatusChange(2, 5, 3, 0x2000B);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(trace.Has("ActiveX_RaiseStatusChange : Channel complete (NOT Measuring)"));

  ch.SetStatus(2);
  ch.SetMeasuring(true);
  ch.SetFrequency(5);
  events.StatusChange(2, 5, 3, 0x2000B);
  EXPECT_EQ(ch.Status(), 4);
  EXPECT_FALSE(ch.Measuring());
  EXPECT_EQ(ch.Frequency(), 0);
  EXPECT_EQ(log, (Log{"run3 Refresh", "g1 TerminateTrace 2,5", "g3 TerminateTrace 2,5", "grid Refresh"}));

  // During a calibration run the traces are left alone.
  ch.SetStatus(2);
  log.clear();
  Runs().CalibrationRunInProgress = true;
  events.StatusChange(2, 5, 3, 0x2000B);
  EXPECT_EQ(log, (Log{"run3 Refresh", "grid Refresh"}));
}

TEST_F(Events, EmergencyStopEndsEveryRunOnceTheEventHasReturned) {
  StartRun(0, log);
  StartRun(9, log);
  sys.UnitAt(0).SetCreatedInActiveX(true);
  sys.FraAt(3).SetCreatedInActiveX(true);
  // Every unit reports it; the runs are left alone until the events return.
  events.StatusChange(0, 0, 255, 0x20004);
  events.StatusChange(1, 0, 255, 0x20004);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(trace.Has("ActiveX_RaiseStatusChange : Emergency stop indicator"));
  ASSERT_EQ(posted.size(), 1u);
  RunPosted();
  EXPECT_EQ(log, (Log{"run0 TidyUp", "run9 TidyUp", "grid Warning Emergency stop command found"}));
  EXPECT_EQ(Runs().Occupied(), 0);
  EXPECT_EQ(ExperimentsRunning(), 0);
  EXPECT_FALSE(sys.UnitAt(0).CreatedInActiveX());
  EXPECT_FALSE(sys.FraAt(3).CreatedInActiveX());
  // A later emergency stop is handled again.
  events.StatusChange(0, 0, 255, 0x20004);
  EXPECT_EQ(posted.size(), 1u);
}

namespace {

// Loop start, normal, impedance (multisine), loop end, rest: the unit
// numbers the normal, impedance and rest steps 1, 2 and 3.
void FiveStepSchedule(ScheduleClass& s) {
  s.StepCount = 5;
  const int16_t types[] = {StepTypeLoop, StepTypeNormal, StepTypeImpedance, StepTypeLoop, StepTypeRest};
  const int16_t numbers[] = {0, 1, 2, 0, 3};
  for (int i = 0; i < 5; ++i) {
    StepClass& st = s.StepAt(i);
    st.StepType = types[i];
    st.FirmwareStepNumber = numbers[i];
    st.VoltageRange = 0;
    st.CurrentRange = 0;
  }
  s.StepAt(1).CurrentRange = 3;  // voltage auto-ranging, current fixed
  s.StepAt(2).CurrentRange = 9;  // impedance auto-range with a lower limit counts as fixed
  s.StepAt(2).SpectralAnalysis = true;
  s.StepAt(4).VoltageRange = 2;
}

}  // namespace

TEST_F(Events, StepChangesFollowTheFiveStepScheduleAndRedrawAfterAMultisineStep) {
  StartRun(0, log);
  StartRun(4, log);
  StartRun(15, log);
  MainChannelClass& ch = sys.UnitAt(1).MainChannelAt(2);
  FiveStepSchedule(ch.Schedule());
  ch.SetStatus(1);
  ch.SetVoltageRange(1);
  ch.SetCurrentRange(5);
  sys.SetCommsMode(0);
  struct Case {
    int16_t step;
    int32_t scheduleRepeat, stepRepeat;
    int16_t current;  // CurrentStepNumber afterwards
    int16_t voltageRange, currentRange;
    Log runs;  // what the runs were asked
  };
  const Case cases[] = {
      // The run's first change: no look-back.
      {1, 1, 1, 1, 1, 3, {}},
      // After the normal step: nothing to redraw.
      {2, 1, 1, 2, 1, 9, {}},
      // After the multisine step: every run, in slot order, with step 2.
      {3, 1, 1, 4, 2, 9, {"run0 Multisine 1,2,2", "run4 Multisine 1,2,2", "run15 Multisine 1,2,2"}},
      // A number no step carries: no step is examined, current step and ranges stay.
      {7, 1, 1, 4, 2, 9, {}},
      // Nor does the look-back find a step for 7.
      {2, 1, 2, 2, 2, 9, {}},
      // The loop's second pass ends the multisine step again.
      {3, 1, 2, 4, 2, 9, {"run0 Multisine 1,2,2", "run4 Multisine 1,2,2", "run15 Multisine 1,2,2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.step);
    log.clear();
    trace.lines.clear();
    events.StepNumberChange(1, 2, k.scheduleRepeat, k.step, k.stepRepeat);
    EXPECT_EQ(ch.CurrentFirmwareStepNumber(), k.step);
    EXPECT_EQ(ch.CurrentStepNumber(), k.current);
    EXPECT_EQ(ch.VoltageRange(), k.voltageRange);
    EXPECT_EQ(ch.CurrentRange(), k.currentRange);
    EXPECT_EQ(ch.Status(), 2);
    EXPECT_EQ(log, k.runs);
    EXPECT_EQ(trace.Count("[][][][] Calling RefreshMultisinePlots from StepChange"), static_cast<int>(k.runs.size()));
    EXPECT_EQ(handlers.LastStepNumber(1, 2), k.step);
  }
  EXPECT_EQ(handlers.LastStepNumber(1, 3), 0);  // other channels keep their own
}

TEST_F(Events, StepChangeLogsAndStatesAsTheUnitReports) {
  MainChannelClass& ch = sys.UnitAt(0).MainChannelAt(7);
  FiveStepSchedule(ch.Schedule());
  ch.SetStatus(1);
  events.StepNumberChange(0, 7, 1, 1, 1);
  EXPECT_TRUE(trace.Has("ActiveX Event : RaiseStepNumberChange, StepNumber = 1, UnitNumber = 0, ChannelNumber = 7, "
                        "StepRepeat = 1, ScheduleRepeat = 1"));
  EXPECT_TRUE(trace.Has("Unit 0, Channel 7 : Status = 1"));
  EXPECT_TRUE(trace.Has("Channel now measuring"));
  EXPECT_TRUE(trace.Has("Step is not on auto-range so set the latest current range property to step's range = 3"));
  // A channel being stopped or completed keeps its state.
  for (int16_t state : {3, 4}) {
    ch.SetStatus(state);
    events.StepNumberChange(0, 7, 1, 3, 1);
    EXPECT_EQ(ch.Status(), state);
  }
}

TEST_F(Events, NoRedrawInGpibModeOrAfterAPlainImpedanceStep) {
  StartRun(2, log);
  MainChannelClass& ch = sys.UnitAt(3).MainChannelAt(0);
  FiveStepSchedule(ch.Schedule());
  struct Case {
    int16_t commsMode;
    bool spectral;
  };
  for (const Case k : {Case{1, true}, Case{0, false}}) {
    ch.Schedule().StepAt(2).SpectralAnalysis = k.spectral;
    sys.SetCommsMode(k.commsMode);
    log.clear();
    events.StepNumberChange(3, 0, 1, 2, 1);
    events.StepNumberChange(3, 0, 1, 3, 1);
    EXPECT_TRUE(log.empty()) << k.commsMode;
  }
  // The look-back is due only in Ethernet mode, after a run's first change.
  EXPECT_FALSE(StepLookBackDue(0, 1, 1, 1));
  EXPECT_TRUE(StepLookBackDue(0, 1, 1, 2));
  EXPECT_TRUE(StepLookBackDue(0, 2, 1, 1));
  EXPECT_FALSE(StepLookBackDue(1, 9, 9, 9));
  EXPECT_TRUE(StepLookBackDue(0, 1, 65535, 65535));
}

TEST_F(Events, VoltageRangeChangeStoresTheCodeAsReceived) {
  MainChannelClass& ch = sys.UnitAt(2).MainChannelAt(7);
  for (int16_t code : {3, 0, 9}) {
    events.VoltageRangeChange(2, 7, code);
    EXPECT_EQ(ch.VoltageRange(), code);
  }
  EXPECT_TRUE(trace.Has("ActiveX event : Voltage range change = 3, on unit 2, channel 7"));
  // Outside the list nothing is stored and nothing fails.
  events.VoltageRangeChange(12, 0, 3);
  events.VoltageRangeChange(0, 8, 3);
}
