// Every program session of a binary that links the hardware editor's
// session library holds the editor's three states, in the program's order.
#include "../SessionComposers.h"
#include "hardware/HardwareState.h"
#include "hardwareeditor/HardwareEditorState.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession([](app::Session& session) {
  testsupport::ComposeOnce(session, &ComposeHardwareState);
  testsupport::ComposeOnce(session, &ComposeHardwareEditorEngineState);
  testsupport::ComposeOnce(session, &ComposeHardwareEditorAnalyserState);
  testsupport::ComposeOnce(session, &ComposeHardwareEditorWindowState);
});
}  // namespace
