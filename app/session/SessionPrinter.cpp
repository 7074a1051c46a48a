#include "session/SessionPrinter.h"

#include "session/Session.h"

platform::PrinterSettings& CurrentPrinter() { return app::SessionPart(&app::SessionParts::printer); }
