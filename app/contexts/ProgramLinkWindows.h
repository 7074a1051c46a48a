#pragma once
// The instrument link windows' context from the current session.
#include "link/LinkWindowsContext.h"

LinkWindowsContext ProgramLinkWindowsContext();
