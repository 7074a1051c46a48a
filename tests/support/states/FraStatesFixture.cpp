// Every program session of a binary that links the analysers' program side
// holds their files and frequency lists and their run services' state,
// each at its place in the program's order.
#include "../SessionComposers.h"
#include "fra/FraRunProgram.h"

namespace {
using testsupport::ComposeAt;
using testsupport::ComposeInEverySession;
using testsupport::ComposeOnce;
const bool kRegistered =
    ComposeInEverySession([](app::Session& s) { ComposeOnce(s, &fra::ComposeFraState); }, ComposeAt::AnalyserFiles) &&
    ComposeInEverySession([](app::Session& s) { ComposeOnce(s, &fra::ComposeFraRunState); },
                          ComposeAt::AnalyserRunServices);
}  // namespace
