// Every program session of a binary that links the chamber's session
// library holds the chamber binding and the sweeps' run side, each at its
// place in the program's order (the sweeps on the run owner, composed
// first).
#include "../SessionComposers.h"
#include "chamber/ChamberStates.h"
#include "session/SessionRuns.h"

namespace {
using testsupport::ComposeAt;
using testsupport::ComposeInEverySession;
using testsupport::ComposeOnce;
const bool kRegistered =
    ComposeInEverySession([](app::Session& s) { ComposeOnce(s, &chamber::ComposeChamberControlState); },
                          ComposeAt::ChamberControl) &&
    ComposeInEverySession(
        [](app::Session& s) {
          ComposeOnce(s, &ComposeRunsState);
          ComposeOnce(s, &chamber::ComposeSweepsState);
        },
        ComposeAt::Sweeps);
}  // namespace
