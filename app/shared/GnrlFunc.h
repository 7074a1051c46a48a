#pragma once
// GeneralFunctions: the program's shared procedures, all in GnrlFunc.cpp.
// Their declarations are grouped by what their callers use, and each
// source includes the groups it calls: a change to one group rebuilds only
// its users. This header gathers every group; no source includes it.
#include "DbgTrace.h"
#include "FileHeads.h"
#include "FileIds.h"
#include "Folders.h"
#include "LoadedLibraries.h"
#include "NumberCompare.h"
#include "Pacing.h"
#include "PathText.h"
#include "ProjectEntries.h"
#include "ProjectPaths.h"
#include "TextHelpers.h"
