// Every program session of a binary that links the run windows holds their
// run services and live-graph windows, on the program's run context and
// main frame, each at its place in the program's order.
#include "../SessionComposers.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunWindowsContext.h"

namespace {
using testsupport::ComposeAt;
using testsupport::ComposeInEverySession;
const bool kRegistered =
    ComposeInEverySession(
        [](app::Session& s) {
          if (!s.FindState<run::RunWindowServicesState>())
            run::ComposeRunWindowServicesState(s, run::ProgramRunContext, run::SessionTimers);
        },
        ComposeAt::RunWindowServices) &&
    ComposeInEverySession(
        [](app::Session& s) {
          if (!s.FindState<run::RunGraphWindowsState>())
            run::ComposeRunGraphWindowsState(s, []() -> app::MainFrame& { return app::Service<app::MainFrame>(); });
        },
        ComposeAt::RunGraphWindows);
}  // namespace
