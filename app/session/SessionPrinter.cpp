#include "session/SessionPrinter.h"

#include "shared/Session.h"

platform::PrinterSettings& CurrentPrinter() { return app::SessionPart(&app::SessionParts::printer); }
