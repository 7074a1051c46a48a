#pragma once
// The states the libraries a test binary, benchmark or fuzz target links
// compose into each of its program sessions. Each library that owns a
// state adds a small fixture to such binaries (galvora_session_fixture,
// cmake/GalvoraHelpers.cmake) that registers its composer here; the
// per-test session (SessionPerTest.cpp) and the process session
// (ProcessSession.cpp) run every registered composer, and a test that
// makes a second session runs them for it with ComposeLibraryStates.
//
// A composer composes what its state is made from first (the fixtures of
// the libraries below), and only what the session does not hold yet. A
// state whose place in the program's order (program/ProgramComposition.h)
// matters is registered at that place (ComposeAt): the composers run in
// that order whatever order the fixtures registered in, so that the states
// go in the reverse of it, as in the program.
#include <algorithm>
#include <vector>

#include "session/Session.h"

namespace testsupport {

using SessionComposer = void (*)(app::Session&);

// The places of the states in the program's order of composition; a
// state registered without one is composed before all of these.
enum class ComposeAt {
  First,
  EditorEngine,
  AnalyserFiles,
  DataFileHooks,
  Link,
  RunEngines,
  ChamberControl,
  EditorAnalyser,
  GraphReading,
  Graphload,
  Viewers,
  ProjectTree,
  RunService,
  RunWindowServices,
  AnalyserRunServices,
  RunGraphWindows,
  Runs,
  Sweeps,
  ScriptRun,
  Timers,
  StartCommand,
  PopUpGraph,
  CalibrationWindows,
  WindowSlots,
  FirmwareWindow,
  MainWindow,
};

struct PlacedComposer {
  ComposeAt place;
  SessionComposer compose;
};

inline std::vector<PlacedComposer>& SessionComposers() {
  static std::vector<PlacedComposer> composers;
  return composers;
}

// Composes every registered library state into `session`, in the
// program's order.
inline void ComposeLibraryStates(app::Session& session) {
  for (const PlacedComposer& c : SessionComposers()) c.compose(session);
}

// Registers `compose` at its place; a process session made before the
// registration gets the state at once.
inline bool ComposeInEverySession(SessionComposer compose, ComposeAt place = ComposeAt::First) {
  auto& composers = SessionComposers();
  const auto at = std::upper_bound(composers.begin(), composers.end(), place,
                                   [](ComposeAt p, const PlacedComposer& c) { return p < c.place; });
  composers.insert(at, {place, compose});
  if (app::HasCurrentSession()) compose(app::CurrentSession());
  return true;
}

// Composes S with `compose` unless the session holds one.
template <class S>
void ComposeOnce(app::Session& session, S& (*compose)(app::Session&)) {
  if (!session.FindState<S>()) compose(session);
}

}  // namespace testsupport
