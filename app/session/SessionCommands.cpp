#include "session/SessionCommands.h"

#include "session/SessionOptions.h"
#include "shared/InstrumentOptions.h"
#include "session/Session.h"

CommandHost& ProgramCommandHost() {
  CommandHost& host = app::SessionPart(&app::SessionParts::commandHost);
  host.showCommsErrors = &InstrumentOptions().ShowCommsErrors;
  return host;
}
