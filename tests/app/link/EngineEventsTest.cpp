/*
 * Checks how engine events travel from the dispatcher to its subscribers, tier by tier and in
 * subscription order within a tier. Recorders stand in for the subscribers and write to a common
 * log, so comparing that log checks order and arguments together. Later tests put the real channel
 * model on the same dispatcher and look at the channels from inside the events, because what a
 * subscriber finds there depends on its tier. Those tests share the process-wide system list,
 * which has to be reset around each of them. The last test covers aborting a data transfer with
 * and without an engine attached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/System.h"
#include "platform/ErrorReport.h"
#include "hardware/SessionSystem.h"
#include "link/ChannelModelEvents.h"
#include "link/EngineEvents.h"
#include "support/RecordingErrorReport.h"
#include "contexts/ProgramLinkContext.h"

namespace {

using Log = std::vector<std::string>;

// Writes "<name> <event>(<arguments>)" for every event it hears; `then`
// runs after the line is written.
struct Recorder : gctl::IGalvoraCtrlEvents {
  Recorder(std::string n, Log& l) : name(std::move(n)), log(l) {}
  std::string name;
  // Held by reference so that several recorders can write to one list, which then shows the order
  // between them; the list must outlive them.
  Log& log;
  std::function<void(const std::string& event)> then;

  // The line is logged before `then` runs, so a subscriber that throws still leaves proof that it
  // heard the event.
  void Note(const std::string& event, const std::string& args) {
    log.push_back(name + " " + event + "(" + args + ")");
    if (then) then(event);
  }
  // Joins the values with commas and cuts off fractions: {1, 2, 3.0f} gives "1,2,3". An empty
  // string marks the first value, as a number adds at least one digit.
  static std::string Args(std::initializer_list<double> v) {
    std::string s;
    for (double x : v) s += (s.empty() ? "" : ",") + std::to_string(static_cast<long long>(x));
    return s;
  }
  void ChannelPause(int16_t i, int16_t c, float t) override { Note("ChannelPause", Args({double(i), double(c), t})); }
  void ChannelResume(int16_t i, int16_t c, float t) override { Note("ChannelResume", Args({double(i), double(c), t})); }
  void StepNumberChange(int16_t i, int16_t c, int32_t sched, int16_t step, int32_t rep) override {
    Note("StepNumberChange", Args({double(i), double(c), double(sched), double(step), double(rep)}));
  }
  void VoltageRangeChange(int16_t i, int16_t c, int16_t r) override {
    Note("VoltageRangeChange", Args({double(i), double(c), double(r)}));
  }
  void CurrentRangeChange(int16_t i, int16_t c, int16_t r) override {
    Note("CurrentRangeChange", Args({double(i), double(c), double(r)}));
  }
  // Notes just whether an array came; tests that care about the values read them from the channels
  // instead.
  void NewReadings(const gctl::Variant& r) override { Note("NewReadings", r.IsArray() ? "array" : "empty"); }
  void SafetyLimitExceeded(int16_t i, int16_t c, int16_t r) override {
    Note("SafetyLimitExceeded", Args({double(i), double(c), double(r)}));
  }
  void StatusChange(int16_t i, int16_t c, int16_t e, int32_t code) override {
    Note("StatusChange", Args({double(i), double(c), double(e), double(code)}));
  }
};

struct Dispatch : testing::Test {
  testsupport::RecordingErrorReport errors;
  testsupport::ScopedErrorReport scopedErrors{&errors};
  EngineEventDispatcher events;
  Log log;
};

}  // namespace

TEST_F(Dispatch, EveryEventReachesTheTiersInOrderWithItsArguments) {
  // Subscribed out of order: delivery goes by tier, then by subscription.
  std::vector<std::pair<EventTier, const char*>> subs = {
      {EventTier::Other, "other"},      {EventTier::Graphs, "graph"},     {EventTier::Runs, "runs1"},
      {EventTier::ChannelModel, "ch1"}, {EventTier::StatusGrid, "grid"},  {EventTier::Runs, "runs2"},
      {EventTier::ChannelMarks, "marks"}, {EventTier::ChannelModel, "ch2"},
  };
  // Subscribers are handed over by reference, so they live behind pointers: growing the vector
  // moves the pointers and leaves the recorders where they are.
  std::vector<std::unique_ptr<Recorder>> recorders;
  std::vector<platform::Connection> connections;
  for (auto& [tier, name] : subs) {
    recorders.push_back(std::make_unique<Recorder>(name, log));
    connections.push_back(events.Subscribe(tier, *recorders.back()));
  }
  // runs2 is subscribed after grid yet heard before it, because its tier comes first; ch2,
  // subscribed last, still follows ch1 directly.
  const Log order = {"ch1", "ch2", "runs1", "runs2", "marks", "grid", "graph", "other"};

  struct Case {
    std::function<void()> fire;
    std::string heard;
  };
  const std::vector<Case> cases = {
      {[&] { events.ChannelPause(1, 2, 3.0f); }, "ChannelPause(1,2,3)"},
      {[&] { events.ChannelResume(4, 5, 6.0f); }, "ChannelResume(4,5,6)"},
      {[&] { events.StepNumberChange(1, 2, 3, 4, 5); }, "StepNumberChange(1,2,3,4,5)"},
      {[&] { events.VoltageRangeChange(7, 6, 5); }, "VoltageRangeChange(7,6,5)"},
      {[&] { events.CurrentRangeChange(5, 6, 7); }, "CurrentRangeChange(5,6,7)"},
      {[&] { events.NewReadings(gctl::Variant()); }, "NewReadings(empty)"},
      {[&] { events.SafetyLimitExceeded(3, 1, 9); }, "SafetyLimitExceeded(3,1,9)"},
      {[&] { events.StatusChange(101, 7, 15, gctl::STATUS_EXPERIMENT_COMPLETE); },
       "StatusChange(101,7,15," + std::to_string(gctl::STATUS_EXPERIMENT_COMPLETE) + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    log.clear();
    c.fire();
    Log expected;
    for (const auto& n : order) expected.push_back(n + " " + c.heard);
    EXPECT_EQ(log, expected);
  }
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Dispatch, SubscriptionsChangedBeforeOrDuringAnEvent) {
  // a (ChannelModel), b (Runs), c (Graphs); `during` runs inside a's
  // first StatusChange. The table gives who hears that event and the next.
  struct Fixture {
    Recorder a, b, c, late;
    platform::Connection ca, cb, cc, clate;
  };
  struct Case {
    const char* name;
    std::function<void(Fixture&, EngineEventDispatcher&)> before, during;
    Log first, second;
  };
  auto none = [](Fixture&, EngineEventDispatcher&) {};
  // The rows fix an uneven rule: a disconnect takes effect at once, so c misses the very event
  // during which it is removed, while a new subscriber waits for the next event even when its tier
  // is still to come. A subscriber that removes itself does not stop those after it.
  const std::vector<Case> cases = {
      {"nothing changes", none, none, {"a", "b", "c"}, {"a", "b", "c"}},
      {"b unsubscribed before", [](Fixture& f, EngineEventDispatcher&) { f.cb.Disconnect(); }, none, {"a", "c"}, {"a", "c"}},
      {"a unsubscribes itself", none, [](Fixture& f, EngineEventDispatcher&) { f.ca.Disconnect(); },
       {"a", "b", "c"}, {"b", "c"}},
      {"a later tier is unsubscribed", none, [](Fixture& f, EngineEventDispatcher&) { f.cc.Disconnect(); },
       {"a", "b"}, {"a", "b"}},
      {"a subscriber added to a later tier hears the next event", none,
       [](Fixture& f, EngineEventDispatcher& e) { f.clate = e.Subscribe(EventTier::StatusGrid, f.late); },
       {"a", "b", "c"}, {"a", "b", "late", "c"}},
      {"a subscriber added to the same tier hears the next event", none,
       [](Fixture& f, EngineEventDispatcher& e) { f.clate = e.Subscribe(EventTier::ChannelModel, f.late); },
       {"a", "b", "c"}, {"a", "late", "b", "c"}},
      {"the same sink subscribed twice hears the event twice",
       [](Fixture& f, EngineEventDispatcher& e) { f.clate = e.Subscribe(EventTier::Other, f.b); }, none,
       {"a", "b", "c", "b"}, {"a", "b", "c", "b"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Log heard;
    // The cases share `events`, so a subscription that outlived its case would reach recorders
    // already destroyed. The recorders are declared before the connections and are therefore
    // destroyed after them.
    Fixture f{{"a", heard}, {"b", heard}, {"c", heard}, {"late", heard}, {}, {}, {}, {}};
    bool first = true;
    f.a.then = [&](const std::string&) {
      // a usually hears the second event too; exchange() clears the flag on the first, so the
      // change is made once per case.
      if (std::exchange(first, false)) tc.during(f, events);
    };
    f.ca = events.Subscribe(EventTier::ChannelModel, f.a);
    f.cb = events.Subscribe(EventTier::Runs, f.b);
    f.cc = events.Subscribe(EventTier::Graphs, f.c);
    tc.before(f, events);
    Log names;
    // Cuts each line at its first space, so "a StatusChange(0,0,0,...)" becomes "a", and empties
    // the log so that the next call covers the next event alone.
    auto who = [&] {
      Log w;
      for (const auto& line : heard) w.push_back(line.substr(0, line.find(' ')));
      heard.clear();
      return w;
    };
    events.StatusChange(0, 0, 0, gctl::STATUS_EXPERIMENT_COMPLETE);
    EXPECT_EQ(who(), tc.first);
    events.StatusChange(0, 0, 0, gctl::STATUS_EXPERIMENT_COMPLETE);
    EXPECT_EQ(who(), tc.second);
  }
}

TEST_F(Dispatch, AFailingSubscriberIsReportedAndTheOthersStillHear) {
  // ch subscribes first but in the last of the three tiers, so its line shows that delivery went
  // on past both failures.
  Recorder ch("ch", log), runs("runs", log), grid("grid", log);
  runs.then = [](const std::string&) { throw platform::AppError(9, "Subscript out of range"); };
  grid.then = [](const std::string&) { throw std::runtime_error("grid failed"); };
  auto c1 = events.Subscribe(EventTier::Graphs, ch);
  auto c2 = events.Subscribe(EventTier::Runs, runs);
  auto c3 = events.Subscribe(EventTier::StatusGrid, grid);
  events.SafetyLimitExceeded(1, 2, 3);
  EXPECT_EQ(log, (Log{"runs SafetyLimitExceeded(1,2,3)", "grid SafetyLimitExceeded(1,2,3)",
                      "ch SafetyLimitExceeded(1,2,3)"}));
  ASSERT_EQ(errors.reports.size(), 2u) << "one report for each failing subscriber";
  // The report names the event with the prefix "ControlDLL_", so it tells which event failed but
  // not which subscriber.
  EXPECT_EQ(errors.reports[0].procedure, "ControlDLL_SafetyLimitExceeded");
  EXPECT_EQ(errors.reports[0].number, 9);
  EXPECT_EQ(errors.reports[0].description, "Subscript out of range");
  EXPECT_EQ(errors.reports[1].description, "grid failed");
  // The failure does not unsubscribe: the next event is heard again.
  log.clear();
  events.ChannelPause(1, 2, 0);
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(Dispatch, ConnectionsMayOutliveTheDispatcher) {
  Recorder r("r", log);
  platform::Connection c;
  {
    EngineEventDispatcher shortLived;
    c = shortLived.Subscribe(EventTier::Runs, r);
  }
  // Connected() still says true although the dispatcher is gone: it turns false on Disconnect(),
  // not when the other side ends. Disconnect() must therefore cope with a missing dispatcher.
  EXPECT_TRUE(c.Connected());
  c.Disconnect();  // finds nothing to disconnect, and does no harm
  EXPECT_FALSE(c.Connected());
}

// ---- The channel model's subscriptions --------------------------------------------------

namespace {

// Packs four numbers into one byte each, type at the top: Key(2, 1, 3, 0) is 0x02010300, unit 1
// and channel 3. Index 0 carries the voltage and index 1 the current in the tests below. A part
// above 255 would spill into its neighbour.
int32_t Key(int type, int id, int channel, int index) { return type << 24 | id << 16 | channel << 8 | index; }

// The engine's 2 x n readings array from (key, value) columns.
gctl::Variant ReadingsArray(const std::vector<std::pair<gctl::Variant, gctl::Variant>>& columns) {
  // Two rows by n columns, both counted from 0: row 0 takes the keys and row 1 the values.
  gctl::Variant v = gctl::Variant::MakeArray({{0, 2}, {0, static_cast<uint32_t>(columns.size())}});
  for (size_t i = 0; i < columns.size(); ++i) {
    *v.At({0, static_cast<int32_t>(i)}) = columns[i].first;
    *v.At({1, static_cast<int32_t>(i)}) = columns[i].second;
  }
  return v;
}

// Resets the process-wide system list on both sides of a test, so that neither earlier nor later
// tests share its channels. Declare it before the model that uses Context(): the model is then
// destroyed first, while the engine slot still exists.
struct FreshList {
  FreshList() { ResetTheSystem(); }
  ~FreshList() { ResetTheSystem(); }
  LinkEngineSlot engines;
  LinkContext Context() { return SessionLinkContext(engines); }
};

}  // namespace

TEST_F(Dispatch, ReadingMarksStayForTheRunsAndAreClearedBeforeTheGrid) {
  FreshList list;
  ChannelModelEvents model(events, list.Context());
  MainChannelClass& ch = TheSystem().UnitAt(1).MainChannelAt(3);
  // What the runs and the grid find on the channel when they hear the event.
  std::vector<std::pair<float, bool>> atRuns, atGrid;
  Recorder runs("runs", log), grid("grid", log);
  // The channel is copied during the event, because the new-reading mark is already cleared once
  // NewReadings() returns.
  runs.then = [&](const std::string&) { atRuns.emplace_back(ch.Voltage(), ch.NewReading()); };
  grid.then = [&](const std::string&) { atGrid.emplace_back(ch.Voltage(), ch.NewReading()); };
  auto c1 = events.Subscribe(EventTier::StatusGrid, grid);
  auto c2 = events.Subscribe(EventTier::Runs, runs);

  using gctl::Variant;
  events.NewReadings(ReadingsArray({{Variant::I4(Key(2, 1, 3, 0)), Variant::R8(3.5)},
                                    {Variant::I4(Key(2, 1, 3, 1)), Variant::R8(-0.25)}}));
  EXPECT_EQ(atRuns.back(), std::make_pair(3.5f, true));
  // Between the Runs and StatusGrid tiers the mark goes but the voltage stays. A subscriber that
  // needs the mark must sit no later than Runs.
  EXPECT_EQ(atGrid.back(), std::make_pair(3.5f, false));
  EXPECT_FLOAT_EQ(ch.Current(), -0.25f);

  // A value that is no number spoils its own set only: the sets around it
  // are stored and offered to the runs once.
  events.NewReadings(ReadingsArray({{Variant::I4(Key(2, 1, 3, 0)), Variant::R8(4.0)},
                                    {Variant::I4(Key(2, 1, 4, 0)), Variant::Str("x")},
                                    {Variant::I4(Key(2, 1, 5, 0)), Variant::R8(9.0)}}));
  EXPECT_EQ(atRuns.back(), std::make_pair(4.0f, true));
  EXPECT_EQ(atGrid.back(), std::make_pair(4.0f, false));
  // Channel 4 keeps the 0 it had after the reset, and channel 5, which comes after the bad value,
  // still gets its 9.
  EXPECT_EQ(TheSystem().UnitAt(1).MainChannelAt(4).Voltage(), 0.0f);
  EXPECT_EQ(TheSystem().UnitAt(1).MainChannelAt(5).Voltage(), 9.0f);
}

TEST_F(Dispatch, ChannelEventsActOnTheChannelTheyName) {
  FreshList list;
  ChannelModelEvents model(events, list.Context());
  MainChannelClass& ch = TheSystem().UnitAt(2).MainChannelAt(6);
  events.ChannelPause(2, 6, 0);
  EXPECT_TRUE(ch.Paused());
  events.ChannelResume(2, 6, 0);
  EXPECT_FALSE(ch.Paused());
  events.VoltageRangeChange(2, 6, 3);
  events.CurrentRangeChange(2, 6, 5);
  EXPECT_EQ(ch.VoltageRange(), 3);
  EXPECT_EQ(ch.CurrentRange(), 5);
  // Outside the list: nothing is touched and nothing is reported.
  events.VoltageRangeChange(12, 6, 1);
  // The call before has a unit outside the list; this one has a valid unit and a channel outside
  // it.
  events.ChannelPause(2, 8, 0);
  // The dispatcher reports what a subscriber throws, so an empty list also shows that the model
  // turned these calls away without an exception.
  EXPECT_TRUE(errors.reports.empty());
}

#include "control/interface/CGalvoraCtrl.h"
#include "control/threads/SimpleHostLoop.h"
#include "link/ActiveXHost.h"
#include "session/SessionDiagnostics.h"

TEST(AbortDataTransfer, TrueFromTheEngineFalseWithATraceLineWithoutIt) {
  std::vector<std::string> trace;
  // The flag is process-wide, so its value is kept here and put back at the end.
  const bool debugWindow = DebugWindowLoaded();
  DebugWindowLoaded() = true;
  platform::SetTraceSink([&](const std::string& s) { trace.push_back(s); });
  {
    // No control: reported as False, with the reason in the trace.
    ActiveXHost host;
    EXPECT_FALSE(host.DoAbortDataTransfer());
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0], "DoAbortDataTransfer Error : The communications ActiveX is not loaded");
  }
  {
    // An engine that holds nothing: True, and nothing is traced.
    gctl::SimpleHostLoop loop;
    gctl::CGalvoraCtrl ctrl;
    ActiveXHost host;
    host.Attach(ctrl, loop);
    // Drops the line from the first part and whatever attaching may have traced, so that the check
    // below covers the two aborts alone.
    trace.clear();
    EXPECT_TRUE(host.DoAbortDataTransfer());
    EXPECT_TRUE(host.DoAbortDataTransfer());
    EXPECT_TRUE(trace.empty());
  }
  // The sink captures the local `trace` by reference and must be gone before that vector is
  // destroyed.
  platform::SetTraceSink(nullptr);
  DebugWindowLoaded() = debugWindow;
}
