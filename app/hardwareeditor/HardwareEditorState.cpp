/*
 * Ties the hardware editor to a program session: it passes the analyser calls on to FraFunctions
 * and composes the editor's three states in the session. The analyser state refers to the
 * session's HardwareState, which it takes from there.
 */
#include "hardwareeditor/HardwareEditorState.h"

#include "fra/FraFunc.h"
#include "hardware/HardwareState.h"
#include "session/Session.h"
#include "session/SessionState.h"

namespace hwedit {

bool ProgramFraGpib::FraInitialise(int16_t slot) {
  // The list pointer is followed at each call, so it must point to a list by then.
  return FraFunctions::FraInitialise({commands_, *hardware_.list, gpib_}, slot);
}

std::string ProgramFraGpib::FraGetCal(int16_t slot) {
  return FraFunctions::FraGetCal({commands_, *hardware_.list, gpib_}, slot);
}

}  // namespace hwedit

HardwareEditorEngineState& ComposeHardwareEditorEngineState(app::Session& session) {
  return session.Compose<HardwareEditorEngineState>(session.state->commandHost);
}

HardwareEditorAnalyserState& ComposeHardwareEditorAnalyserState(app::Session& session, GpibFunctions::GpibPorts gpib) {
  return session.Compose<HardwareEditorAnalyserState>(session.state->commandHost, session.State<HardwareState>(),
                                                       std::move(gpib));
}

HardwareEditorWindowState& ComposeHardwareEditorWindowState(app::Session& session) {
  return session.Compose<HardwareEditorWindowState>();
}
