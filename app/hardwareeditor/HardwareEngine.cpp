/*
 * Passes the editor's instrument calls on to the ActiveXHost behind the CommandHost, which is
 * looked up afresh on each call, and turns a failed delete into a message box and a false answer.
 */
#include "HardwareEngine.h"

#include <vector>

#include "link/ActiveXHost.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"

namespace hwedit {
namespace {

ActiveXHost& Host(CommandHost* commands) {
  auto* host = commands ? dynamic_cast<ActiveXHost*>(commandEngine(*commands)) : nullptr;
  if (!host) throw platform::AppError(91, "The communications ActiveX is not loaded");
  return *host;
}

}  // namespace

void HostEngine::CreateInstrument(int16_t id, const InstrumentAddress& a) {
  Host(commands).CreateInstrument(id, a.board, a.address, a.type, a.port);
}

void HostEngine::DeleteInstrument(int16_t id) { Host(commands).DeleteInstrument(id); }

std::vector<std::string> HostEngine::GetInstrumentInfo(int16_t id) { return Host(commands).GetInstrumentInfo(id); }

bool HostEngine::AbortDataTransfer() {
  // Looks the host up without Host(), which would throw: with none loaded the answer is simply
  // false.
  auto* host = commands ? dynamic_cast<ActiveXHost*>(commandEngine(*commands)) : nullptr;
  return host && host->DoAbortDataTransfer();
}

bool DeleteFromEngine(platform::Ui& ui, HardwareEngine& engine, int16_t id, const std::string& what) {
  try {
    engine.DeleteInstrument(id);
  } catch (const std::exception& e) {
    const std::string error = e.what();
    // Only a text that begins with these words counts as already gone; the same words further on
    // in a message still lead to the error box.
    if (error.rfind("Instrument does not exist", 0) == 0) return true;
    DbgBox("Error occurred removing the instrument from the engine : " + error);
    ui.MsgBox("The instrument could not be removed from the instrument engine, so " + what + ".\r\n\r\n" + error,
              platform::MsgButtons::OK, platform::MsgIcon::Critical);
    return false;
  }
  return true;
}

}  // namespace hwedit
