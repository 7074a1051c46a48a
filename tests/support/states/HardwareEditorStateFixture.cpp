// Every program session of a binary that links the hardware editor's
// session library holds the editor's three states, each at its place in
// the program's order.
#include "../SessionComposers.h"
#include "hardware/HardwareState.h"
#include "hardwareeditor/HardwareEditorState.h"
#include "platform/CurrentUi.h"
#include "session/SessionGpibBus.h"

namespace {
HardwareEditorAnalyserState& ComposeAnalyser(app::Session& session) {
  return ComposeHardwareEditorAnalyserState(
      session, {.bus = []() -> platform::gpib::GpibBus& { return app::SessionGpibBus(); },
                .ui = []() -> platform::Ui& { return platform::ui(); }});
}

const bool kEngine = testsupport::ComposeInEverySession(
    [](app::Session& session) {
      testsupport::ComposeOnce(session, &ComposeHardwareState);
      testsupport::ComposeOnce(session, &ComposeHardwareEditorEngineState);
    },
    testsupport::ComposeAt::EditorEngine);
const bool kAnalyser = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeAnalyser); },
    testsupport::ComposeAt::EditorAnalyser);
const bool kWindow = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeHardwareEditorWindowState); },
    testsupport::ComposeAt::WindowSlots);
}  // namespace
