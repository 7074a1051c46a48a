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
// the libraries below), and only what the session does not hold yet, so
// the registration order does not matter.
#include <vector>

#include "session/Session.h"

namespace testsupport {

using SessionComposer = void (*)(app::Session&);

inline std::vector<SessionComposer>& SessionComposers() {
  static std::vector<SessionComposer> composers;
  return composers;
}

// Composes every registered library state into `session`.
inline void ComposeLibraryStates(app::Session& session) {
  for (SessionComposer compose : SessionComposers()) compose(session);
}

// Registers `compose`; a process session made before the registration
// gets the state at once.
inline bool ComposeInEverySession(SessionComposer compose) {
  SessionComposers().push_back(compose);
  if (app::HasCurrentSession()) compose(app::CurrentSession());
  return true;
}

// Composes S with `compose` unless the session holds one.
template <class S>
void ComposeOnce(app::Session& session, S& (*compose)(app::Session&)) {
  if (!session.FindState<S>()) compose(session);
}

}  // namespace testsupport
