// Every program session of a binary that links the windows' contexts holds
// what the program keeps for the windows: the historic graphs' loader, the
// calibration window's slot and the script controls' state, composed in
// the program's order.
#include "../SessionComposers.h"
#include "contexts/ProgramCalscriptsWindows.h"
#include "contexts/ProgramCaltablesWindows.h"
#include "contexts/ProgramGraphloadWindows.h"

namespace {
const bool kLoaderRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeGraphloadState); },
    testsupport::ComposeAt::Graphload);
const bool kCalibrationRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) {
      testsupport::ComposeOnce(session, &ComposeCaltablesWindowsState);
      testsupport::ComposeOnce(session, &ComposeCalscriptsWindowsState);
    },
    testsupport::ComposeAt::CalibrationWindows);
}  // namespace
