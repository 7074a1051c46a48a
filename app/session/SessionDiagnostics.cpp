#include "session/SessionDiagnostics.h"

#include "shared/Session.h"

namespace {
// The window's flag and the trace that sets it, one pair per session.
struct SessionTrace {
  bool windowLoaded = false;
  DebugTrace trace{windowLoaded};
};

SessionTrace& Part() { return app::SessionPart<SessionTrace>(app::PartSlot::Diagnostics); }
}  // namespace

DebugTrace& Diagnostics() { return Part().trace; }
bool& DebugWindowLoaded() { return Part().windowLoaded; }
