#pragma once
// The firmware upgrade window's context from the current session.
#include "firmware/FirmwareWindowsContext.h"

FirmwareWindowsContext ProgramFirmwareWindowsContext();
