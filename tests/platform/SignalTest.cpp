#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Signal.h"

namespace {

// Three listeners "a", "b", "c" connected in that order; each case's
// `during` runs inside listener "a" of notification 1. The table gives
// who hears notification 1 and then notification 2.
struct Fixture {
  std::unique_ptr<platform::Signal<int>> signal = std::make_unique<platform::Signal<int>>();
  std::vector<std::string> heard;
  platform::Connection a, b, c, late;
  int notification = 0;
};

struct DuringEmitCase {
  const char* name;
  std::function<void(Fixture&)> during;
  std::vector<std::string> first;
  std::vector<std::string> second;
};

}  // namespace

TEST(Signal, ListenersChangedDuringANotification) {
  const std::vector<DuringEmitCase> cases = {
      {"nothing changes", [](Fixture&) {}, {"a1", "b1", "c1"}, {"a2", "b2", "c2"}},
      {"a listener disconnects itself", [](Fixture& f) { f.a.Disconnect(); }, {"a1", "b1", "c1"}, {"b2", "c2"}},
      {"a later listener is disconnected", [](Fixture& f) { f.c.Disconnect(); }, {"a1", "b1"}, {"a2", "b2"}},
      {"a later connection is dropped", [](Fixture& f) { f.b.Disconnect(); }, {"a1", "c1"}, {"a2", "c2"}},
      {"a listener connected now hears the next one",
       [](Fixture& f) { f.late = f.signal->Connect([&f](int n) { f.heard.push_back("late" + std::to_string(n)); }); },
       {"a1", "b1", "c1"},
       {"a2", "b2", "c2", "late2"}},
      {"the signal is destroyed", [](Fixture& f) { f.signal.reset(); }, {"a1"}, {}},
      {"a nested notification, then a later listener disconnects",
       [](Fixture& f) {
         f.signal->Emit(0);
         f.b.Disconnect();
       },
       {"a1", "a0", "b0", "c0", "c1"},
       {"a2", "c2"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Fixture f;
    auto listen = [&f](const char* name) {
      return f.signal->Connect([&f, name](int n) { f.heard.push_back(name + std::to_string(n)); });
    };
    f.a = f.signal->Connect([&f, &tc](int n) {
      f.heard.push_back("a" + std::to_string(n));
      if (n == 1 && f.notification++ == 0) tc.during(f);
    });
    f.b = listen("b");
    f.c = listen("c");

    f.signal->Emit(1);
    EXPECT_EQ(f.heard, tc.first);
    f.heard.clear();
    if (f.signal) f.signal->Emit(2);
    EXPECT_EQ(f.heard, tc.second);
    // Connections that outlive the signal disconnect without harm.
    f.signal.reset();
    f.a.Disconnect();
    f.b.Disconnect();
    f.c.Disconnect();
    f.late.Disconnect();
  }
}

TEST(Signal, ConnectionsDisconnectWhenDroppedOrReplaced) {
  platform::Signal<> s;
  int first = 0, second = 0;
  platform::Connection c = s.Connect([&] { ++first; });
  platform::Connection moved = std::move(c);
  EXPECT_FALSE(c.Connected());
  s.Emit();
  EXPECT_EQ(first, 1) << "a moved-from connection does not disconnect";

  moved = s.Connect([&] { ++second; });
  s.Emit();
  EXPECT_EQ(first, 1) << "assigning a new connection drops the old listener";
  EXPECT_EQ(second, 1);
  EXPECT_EQ(s.ListenerCount(), 1u);
  {
    platform::Connection scoped = s.Connect([&] { ++first; });
    EXPECT_EQ(s.ListenerCount(), 2u);
  }
  s.Emit();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST(Signal, AThrowingListenerLeavesTheSignalUsable) {
  platform::Signal<> s;
  std::vector<int> heard;
  platform::Connection a = s.Connect([&] {
    heard.push_back(1);
    throw std::runtime_error("listener failed");
  });
  platform::Connection b = s.Connect([&] { heard.push_back(2); });
  EXPECT_THROW(s.Emit(), std::runtime_error);
  a.Disconnect();
  s.Emit();
  EXPECT_EQ(heard, (std::vector<int>{1, 2})) << "the disconnection after the throw takes effect at once";
  EXPECT_EQ(s.ListenerCount(), 1u);
}

// A watched value announces each assignment that changes it, after the new
// value is in place, and nothing for the value it holds already.
TEST(Watched, AnnouncesEachChangeOnceTheValueIsIn) {
  platform::Watched<bool> unsaved = false;
  std::vector<bool> heard;
  platform::Connection c = unsaved.Changed().Connect([&] { heard.push_back(unsaved); });
  struct Step {
    bool assign;
    std::vector<bool> heardAfter;
  };
  const Step steps[] = {
      {false, {}},                  // the value it holds: nothing
      {true, {true}},               // a change, heard with the new value
      {true, {true}},               // again the same value: nothing more
      {false, {true, false}},       // back again
      {true, {true, false, true}},  // and once more
  };
  for (const Step& s : steps) {
    unsaved = s.assign;
    EXPECT_EQ(unsaved.Get(), s.assign);
    EXPECT_EQ(heard, s.heardAfter) << "after assigning " << s.assign;
  }

  // A copy takes the value, not the listeners; assigning a copy's value is
  // a change like any other.
  platform::Watched<bool> copy = unsaved;
  copy = false;
  EXPECT_TRUE(unsaved);
  EXPECT_EQ(heard.size(), 3u);
  unsaved = copy;
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));

  // A dropped connection hears nothing more.
  c.Disconnect();
  unsaved = true;
  EXPECT_EQ(heard.size(), 4u);
}
