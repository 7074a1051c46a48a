/*
 * Hands out the session's printer settings by reference, so changes persist there.
 */
#include "shared/PrinterSettings.h"

#include "shared/Session.h"

platform::PrinterSettings& CurrentPrinter() { return app::SessionPart<platform::PrinterSettings>(app::PartSlot::Printer); }
