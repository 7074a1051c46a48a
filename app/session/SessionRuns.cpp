#include "session/SessionRuns.h"

#include "session/Session.h"
#include "session/SessionCommands.h"

RunControl& Runs() { return app::SessionPart(&app::SessionParts::runs); }

int16_t ExperimentsRunning() { return Runs().RunningCount(); }
int FirstFreeExperimentSlot() { return Runs().FirstFreeSlot(); }
void StopAllExperiments() { Runs().StopAllExperiments(ProgramCommandHost()); }
