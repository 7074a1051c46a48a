#pragma once
// The current session's options, area by area (the same variables as
// Options()), and the program's decimal character, for the windows, the
// entry points and the tests; model code is handed the area it uses.
#include <string>

#include "shared/Options.h"

OptionsType& Options();
PromptOptionsType& PromptOptions();
DiskOptionsType& DiskOptions();
GraphOptionsType& GraphOptions();
ViewOptionsType& ViewOptions();
FileOptionsType& FileOptions();
InstrumentOptionsType& InstrumentOptions();

// Loads and saves the current session's options; loading uses its decimal
// character.
void LoadOptions();
void SaveOptions();

// The program's decimal character, set at start-up from
// GetLocalDecimalChar; "." until then.
std::string& DecimalChar();
