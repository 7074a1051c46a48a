#include "session/SessionDiagnostics.h"

#include "session/Session.h"

namespace sessionparts {
// The window's flag and the trace that sets it, one pair per session.
struct SessionTrace {
  bool windowLoaded = false;
  DebugTrace trace{windowLoaded};
};
}  // namespace sessionparts

namespace {
sessionparts::SessionTrace& Part() { return app::SessionPart(&app::SessionParts::diagnostics); }
}  // namespace

DebugTrace& Diagnostics() { return Part().trace; }
bool& DebugWindowLoaded() { return Part().windowLoaded; }
