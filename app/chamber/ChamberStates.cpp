/*
 * Composes the chamber control and the sweeps' run side on a session. Both control variants go
 * through ComposeOn and differ only in the clock, where null selects the state's own real clock.
 */
#include "chamber/ChamberStates.h"

#include "platform/CurrentUi.h"
#include "session/Session.h"
#include "session/SessionOptions.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/FrameServices.h"

namespace chamber {

namespace {

ChamberControlState& ComposeOn(app::Session& session, platform::Clock* clock) {
  return session.Compose<ChamberControlState>([] { return GetPathMyData(); },
                                              []() -> platform::Ui& { return platform::ui(); }, clock);
}

}  // namespace

ChamberControlState& ComposeChamberControlState(app::Session& session) { return ComposeOn(session, nullptr); }

ChamberControlState& ComposeProgramChamberControlState(app::Session& session) {
  return ComposeOn(session, session.services.clock);
}

// The session's RunsState must be composed already, as its run owner is taken here. The run
// service, in contrast, is looked up at each start.
SweepsState& ComposeSweepsState(app::Session& session) {
  return session.Compose<SweepsState>(
      session.State<RunsState>().runs,
      [](int slot, const std::string& experimentFile, const std::string& filedUnder) {
        return app::Service<app::RunService>().StartExperimentInSlot(slot, experimentFile, {.filedUnder = filedUnder});
      });
}

}  // namespace chamber
