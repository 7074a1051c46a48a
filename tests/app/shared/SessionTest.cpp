// Two program sessions side by side: each keeps its own run owner, run
// flags, options and the rest of the program's state; what one changes the
// other never sees.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/DiskOptions.h"
#include "shared/FrameServices.h"
#include "session/SessionDiagnostics.h"
#include "session/SessionHelp.h"
#include "shared/InstrumentCommand.h"
#include "session/SessionBoosters.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "session/Session.h"
#include "session/SessionState.h"
#include "shared/WindowRegistry.h"
#include "session/SessionOptions.h"
#include "support/SessionComposers.h"

namespace {

using Log = std::vector<std::string>;

// A run that says when it is destroyed.
struct NamedRun : RunningExperiment {
  // The log is held by reference, so it must outlive the session that owns the run.
  NamedRun(std::string n, Log& l) : name(std::move(n)), log(l) {}
  ~NamedRun() override { log.push_back(name + " destroyed"); }
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return "/p/" + name + ".exp"; }
  std::string DataFile() const override { return "/p/" + name + ".dat"; }
  std::string name;
  Log& log;
};

// One piece of the program's state: how a session changes it from its
// fresh value, and whether the current session's is changed.
struct Piece {
  const char* name;
  // Both functions look up the current session when they are called, not when the Piece is built,
  // so one list can be applied to whichever session is current.
  std::function<void()> change;
  std::function<bool()> changed;
};

// Takes a pointer to the member rather than to a flag, so that Runs() is evaluated at each call
// and finds the current session's run owner.
Piece RunFlag(const char* name, bool RunControl::*flag) {
  return {name, [flag] { Runs().*flag = true; }, [flag] { return Runs().*flag; }};
}

// An engine that is never called.
struct IdleEngine : CommandEngine {
  void CreateInstrument(int16_t, int16_t, int32_t, int32_t, int32_t) override {}
  int32_t SendCommand(int16_t, const std::string&) override { return 0; }
  int32_t GetCommandResponse(int32_t, std::string&) override { return COMMAND_STATUS_FAILED; }
};

// Each change must move its piece away from the value a fresh session has, and each check must be
// false on a fresh session; otherwise the test below could not tell a leak from a default.
std::vector<Piece> Pieces(CommandEngine& engine) {
  return {
      RunFlag("ExperimentStartedFlag", &RunControl::ExperimentStartedFlag),
      RunFlag("CalibrationRunInProgress", &RunControl::CalibrationRunInProgress),
      RunFlag("FraMeasurementBusy", &RunControl::FraMeasurementBusy),
      RunFlag("ExperimentStartInProgress", &RunControl::ExperimentStartInProgress),
      {"runs counting", [] { Runs().RunStarted(); }, [] { return ExperimentsRunning() != 0; }},
      {"options", [] { DiskOptions().DriveToMonitor = "/lab"; }, [] { return DiskOptions().DriveToMonitor == "/lab"; }},
      {"CommandInProgress", [] { CommandInProgress(ProgramCommandHost()) = true; }, [] { return CommandInProgress(ProgramCommandHost()); }},
      {"AntiLockDcTimedOut", [] { AntiLockDcTimedOut(ProgramCommandHost()) = true; }, [] { return AntiLockDcTimedOut(ProgramCommandHost()); }},
      {"DebugWindowLoaded", [] { DebugWindowLoaded() = true; }, [] { return DebugWindowLoaded(); }},
      {"DataFolderPath", [] { DataFolderPath() = "/lab/data"; }, [] { return !DataFolderPath().empty(); }},
      {"DecimalChar", [] { DecimalChar() = ","; }, [] { return DecimalChar() == ","; }},
      {"HelpFilePath", [] { HelpFilePath() = "/lab/help/index.html"; }, [] { return !HelpFilePath().empty(); }},
      {"NewProjectPending", [] { app::NewProjectPending() = true; }, [] { return app::NewProjectPending(); }},
      {"PowerBoosterTable", [] { LoadBoosterList(); }, [] { return !PowerBoosterTable().empty(); }},
      {"window registry", [] { app::Windows().RegisterForm("frmPrSet", {}); },
       [] { return app::Windows().HasForm("frmPrSet"); }},
      {"command engine", [&engine] { SetCommandEngine(ProgramCommandHost(), &engine); }, [] { return commandEngine(ProgramCommandHost()) != nullptr; }},
  };
}

}  // namespace

TEST(Sessions, TwoSessionsSideBySideKeepTheirOwnRunOwnerRunFlagsAndOptions) {
  // The log and the engine are declared before the sessions and so outlive them: runs write to the
  // log as they are destroyed, and the first session is given the engine's address.
  Log log;
  IdleEngine engine;
  app::Session first;
  // Held by pointer so that the test can end this session while the first one lives on.
  auto second = std::make_unique<app::Session>();
  testsupport::ComposeLibraryStates(first);
  testsupport::ComposeLibraryStates(*second);

  {
    app::CurrentSessionScope current(first);
    Runs().Install(3, std::make_unique<NamedRun>("first", log));
    // Every piece is changed in the first session before the second is looked at, so a piece
    // shared between the two would show up there.
    for (const Piece& p : Pieces(engine)) p.change();
  }
  {
    app::CurrentSessionScope current(*second);
    EXPECT_FALSE(Runs().SlotInUse(3));
    for (const Piece& p : Pieces(engine)) EXPECT_FALSE(p.changed()) << p.name << " seen from the other session";
    // Slot 5 is used here and slot 3 in the first session, so a shared run owner would show in
    // either direction.
    Runs().Install(5, std::make_unique<NamedRun>("second", log));
    Runs().CalibrationRunInProgress = true;
    // A value other than "/lab", so that an overwrite of the first session's options would make
    // its "options" piece read as unchanged.
    DiskOptions().DriveToMonitor = "/other";
  }
  {
    app::CurrentSessionScope current(first);
    EXPECT_TRUE(Runs().SlotInUse(3));
    EXPECT_FALSE(Runs().SlotInUse(5));
    EXPECT_EQ(Runs().DataFile(3), "/p/first.dat");
    for (const Piece& p : Pieces(engine)) EXPECT_TRUE(p.changed()) << p.name << " lost";
  }

  // A session that ends takes its runs with it, and only its own.
  second.reset();
  // The first session's run would have written "first destroyed" had it gone too.
  EXPECT_EQ(log, (Log{"second destroyed"}));
  // Declared after the first session, so the scope ends before the session it points to is
  // destroyed.
  app::CurrentSessionScope current(first);
  EXPECT_TRUE(Runs().SlotInUse(3));
  EXPECT_EQ(DiskOptions().DriveToMonitor, "/lab");
}

TEST(Sessions, TheTestsOwnSessionIsCurrentAndFreshAgainAfterAnotherWasMadeCurrent) {
  // Kept as an address, to tell later whether the very same run owner is current again and not
  // just an equal one.
  RunControl& mine = Runs();
  {
    app::Session other;
    testsupport::ComposeLibraryStates(other);
    // The scope is the last thing declared in the block, so the earlier session is current again
    // before this one is destroyed.
    app::CurrentSessionScope current(other);
    EXPECT_NE(&Runs(), &mine);
    Runs().ExperimentStartInProgress = true;
  }
  EXPECT_EQ(&Runs(), &mine);
  EXPECT_FALSE(Runs().ExperimentStartInProgress);
}

namespace {

using Gone = std::vector<std::string>;

// A library's state of the test's own: it notes its name in `gone` when
// the session destroys it, and may look at the session's window registry
// then.
template <int N>
struct NotedState {
  // The number N only makes distinct types: a session finds a state by its type, so each state in
  // a test needs its own N. The list must be declared outside the session's block, since the
  // destructor writes to it.
  NotedState(std::string n, Gone& g, const app::WindowRegistry* windows = nullptr)
      : name(std::move(n)), gone(g), registry(windows) {}
  ~NotedState() {
    // The form is registered before the state is composed, so "registry kept" means that the
    // registry still held it when this destructor ran.
    if (registry) gone.push_back(registry->HasForm("frmLate") ? "registry kept" : "registry empty");
    gone.push_back(name);
  }
  std::string name;
  Gone& gone;
  const app::WindowRegistry* registry;
};

}  // namespace

TEST(SessionParts, GoInTheReverseOfTheirDeclaredOrderWhateverWasMadeFirst) {
  // The run owner, the sweeps and the timers are composed states, composed
  // in the program's order; asking for them in another order makes
  // nothing.
  using Asker = std::function<void(app::Session&)>;
  // State only looks up what is composed and throws if it is not there, so these askers must run
  // after the Compose calls.
  const Asker runs = [](app::Session& s) { s.State<NotedState<2>>(); };
  const Asker sweeps = [](app::Session& s) { s.State<NotedState<3>>(); };
  const Asker timers = [](app::Session& s) { s.State<NotedState<4>>(); };
  const std::vector<std::vector<Asker>> firstUse = {
      {runs, sweeps, timers},  // as start-up asks for them
      {timers, sweeps, runs},  // a run started before anything else was asked for
      {runs, timers, sweeps},
  };
  for (size_t order = 0; order < firstUse.size(); ++order) {
    Gone gone;
    {
      app::Session session;
      session.Compose<NotedState<0>>("systemList", gone);
      session.Compose<NotedState<1>>("openProject", gone);
      session.Compose<NotedState<2>>("runs", gone);
      session.Compose<NotedState<3>>("sweeps", gone);
      session.Compose<NotedState<4>>("timers", gone);
      // Only this order differs between the rounds. If first use decided the lifetime, the second
      // round would end with the runs destroyed first instead of the timers.
      for (const Asker& ask : firstUse[order]) ask(session);
    }
    EXPECT_EQ(gone, (Gone{"timers", "sweeps", "runs", "openProject", "systemList"})) << "order of first use " << order;
  }
}

TEST(SessionStates, AStateComposedWhileTheSessionEndsGoesInTurn) {
  Gone gone;
  // A state whose end composes one that would have been composed after it
  // and so is already gone (the run owner's end asking for the Start
  // command's place).
  struct LateAsker {
    explicit LateAsker(app::Session& s, Gone& g) : session(s), gone(g) {}
    ~LateAsker() {
      // Runs while the session is already destroying its states, so the session must still accept
      // a new one at this point and destroy it in its turn.
      session.Compose<NotedState<1>>("startCommand", gone);
      gone.push_back("runs");
    }
    app::Session& session;
    Gone& gone;
  };
  {
    app::Session session;
    session.Compose<NotedState<0>>("systemList", gone);
    session.Compose<LateAsker>(session, gone);
  }
  // "runs" is written at the end of the asker's own destructor. The state it composed is then the
  // newest one left and goes next, ahead of "systemList", which was composed first.
  EXPECT_EQ(gone, (Gone{"runs", "startCommand", "systemList"}));
}

TEST(SessionStates, AStateAskedForBeforeItIsComposedFailsNamingIt) {
  Gone gone;
  app::Session session;
  session.Compose<NotedState<0>>("graphReading", gone);
  // FindState answers null for a state that is not composed, where State throws.
  EXPECT_EQ(session.FindState<NotedState<1>>(), nullptr);
  EXPECT_NE(session.FindState<NotedState<0>>(), nullptr);
  try {
    session.State<NotedState<1>>();
    ADD_FAILURE() << "a state never composed was given";
  } catch (const app::StateNotComposed& e) {
    // The message must carry the type's readable name, including its number, so that a missing
    // Compose call can be traced to one state.
    EXPECT_NE(std::string(e.what()).find("NotedState<1>"), std::string::npos) << e.what();
  }
}

TEST(SessionStates, GoInTheReverseOfTheirComposition) {
  Gone gone;
  {
    app::Session session;
    session.Compose<NotedState<0>>("hardware", gone);
    session.Compose<NotedState<1>>("project", gone);
    session.Compose<NotedState<2>>("runs", gone);
    session.Compose<NotedState<3>>("timers", gone);
  }
  EXPECT_EQ(gone, (Gone{"timers", "runs", "project", "hardware"}));
}

TEST(SessionStates, AreFoundByTheirTypeOnceComposedAndOnlyThen) {
  Gone gone;
  app::Session session;
  EXPECT_EQ(session.FindState<NotedState<0>>(), nullptr);
  EXPECT_THROW(session.State<NotedState<0>>(), app::StateNotComposed);
  NotedState<0>& made = session.Compose<NotedState<0>>("hardware", gone);
  // The address is compared to show that State returns the object that Compose made and not a
  // copy.
  EXPECT_EQ(&session.State<NotedState<0>>(), &made);
  EXPECT_EQ(session.FindState<NotedState<1>>(), nullptr);
}

TEST(SessionStates, AStateComposedTwiceIsRefusedAndTheFirstKept) {
  Gone gone;
  {
    app::Session session;
    NotedState<0>& first = session.Compose<NotedState<0>>("first", gone);
    // The refusal must come before the second object is constructed.
    EXPECT_THROW(session.Compose<NotedState<0>>("second", gone), app::StateComposedTwice);
    EXPECT_EQ(&session.State<NotedState<0>>(), &first);
    // A second state that was made and then dropped would have written "second" from its
    // destructor, so an empty list shows that it was never constructed.
    EXPECT_TRUE(gone.empty()) << "the second was made";
  }
  EXPECT_EQ(gone, (Gone{"first"}));
}

TEST(SessionStates, TheSessionsOwnStateOutlivesEveryComposedState) {
  Gone gone;
  {
    app::Session session;
    // The registry belongs to the session's own state and is not composed, so its lifetime is
    // separate from the order tested above.
    app::WindowRegistry& windows = session.state->windows;
    windows.RegisterForm("frmLate", {});
    // The state keeps a pointer to the registry and reads it in its destructor, which is valid
    // only while the session's own state is destroyed after the composed ones.
    session.Compose<NotedState<0>>("windows library", gone, &windows);
  }
  EXPECT_EQ(gone, (Gone{"registry kept", "windows library"}));
}
