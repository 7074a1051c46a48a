// Every program session of a binary that links the graph's session library
// holds the graph's two states, each at its place in the program's order:
// the shared reading before the historic graphs' loader, the pop-up graph
// with the windows' state.
#include "../SessionComposers.h"
#include "graph/GraphStates.h"

namespace {
using testsupport::ComposeAt;
using testsupport::ComposeInEverySession;
using testsupport::ComposeOnce;
const bool kRegistered =
    ComposeInEverySession([](app::Session& s) { ComposeOnce(s, &graph::ComposeGraphReadingState); },
                          ComposeAt::GraphReading) &&
    ComposeInEverySession([](app::Session& s) { ComposeOnce(s, &graph::ComposePopUpGraphState); },
                          ComposeAt::PopUpGraph);
}  // namespace
