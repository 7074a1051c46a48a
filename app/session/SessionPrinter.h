#pragma once
// The program's current printer settings, kept by the session: File,
// Printer Setup sets them and every print takes them.
#include "platform/PrinterSettings.h"

platform::PrinterSettings& CurrentPrinter();
