/*
 * Answers run questions from the RunControl composed into the current session, and stops runs
 * through the program's command host.
 */
#include "session/SessionRuns.h"

#include "session/Session.h"
#include "session/SessionCommands.h"

RunControl& Runs() { return app::CurrentSession().State<RunsState>().runs; }

// Runs() looks up the state composed here.
RunsState& ComposeRunsState(app::Session& session) { return session.Compose<RunsState>(); }

int16_t ExperimentsRunning() { return Runs().RunningCount(); }
int FirstFreeExperimentSlot() { return Runs().FirstFreeSlot(); }
void StopAllExperiments() { Runs().StopAllExperiments(ProgramCommandHost()); }
