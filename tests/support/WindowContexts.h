#pragma once
// The context each windows library's registration is handed, built from
// the current session (each test's own) by the functions the program
// builds them with at start-up (galvora_window_contexts): a window test
// registers its windows as the program does,
//
//   RegisterCalibrationWindows(registry, ProgramCaltablesWindowsContext());
//
// A test links galvora_window_contexts for these.
#include "contexts/ProgramCalscriptsWindows.h"
#include "contexts/ProgramCaltablesWindows.h"
#include "contexts/ProgramChamberWindows.h"
#include "contexts/ProgramDatafilesWindows.h"
#include "contexts/ProgramDialogsWindows.h"
#include "contexts/ProgramExperimenteditorWindows.h"
#include "contexts/ProgramFirmwareWindows.h"
#include "contexts/ProgramGraphWindows.h"
#include "contexts/ProgramGraphloadWindows.h"
#include "contexts/ProgramGraphsetupWindows.h"
#include "contexts/ProgramHardwareeditorWindows.h"
#include "contexts/ProgramScheduleeditorWindows.h"
#include "contexts/ProgramLinkWindows.h"
#include "contexts/ProgramMainwindowWindows.h"
#include "contexts/ProgramProjectwindowWindows.h"
#include "contexts/ProgramRunWindows.h"
#include "contexts/ProgramViewersWindows.h"
