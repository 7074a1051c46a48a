// Every program session of a binary that links run control's program side
// holds its states, each at its place in the program's order.
#include "../SessionComposers.h"
#include "contexts/ProgramRunContext.h"

namespace {
using testsupport::ComposeAt;
using testsupport::ComposeInEverySession;
using testsupport::ComposeOnce;
const bool kRegistered =
    ComposeInEverySession([](app::Session& s) { ComposeOnce(s, &run::ComposeRunEngineState); }, ComposeAt::RunEngines) &&
    ComposeInEverySession([](app::Session& s) { ComposeOnce(s, &run::ComposeRunServiceState); }, ComposeAt::RunService) &&
    ComposeInEverySession([](app::Session& s) { ComposeOnce(s, &run::ComposeTimersState); }, ComposeAt::Timers) &&
    ComposeInEverySession([](app::Session& s) { ComposeOnce(s, &run::ComposeStartCommandState); },
                          ComposeAt::StartCommand);
}  // namespace
