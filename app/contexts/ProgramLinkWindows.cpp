/*
 * Wraps the program's link context for the instrument link windows.
 */
#include "contexts/ProgramLinkWindows.h"

#include "contexts/ProgramLinkContext.h"

LinkWindowsContext ProgramLinkWindowsContext() { return {.link = ProgramLinkContext()}; }
