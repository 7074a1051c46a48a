#include "session/SessionCommands.h"

#include "shared/InstrumentOptions.h"
#include "shared/Session.h"

CommandHost& ProgramCommandHost() {
  CommandHost& host = app::SessionPart(&app::SessionParts::commandHost);
  host.showCommsErrors = &InstrumentOptions().ShowCommsErrors;
  return host;
}
