#pragma once
// The current session's options, area by area (the same variables as
// Options()), and the program's decimal character, for the windows, the
// entry points and the tests; model code is handed the area it uses.
#include <string>

#include "shared/DataFolder.h"

// Declared only: a source includes the header of each area it reads
// (shared/GraphOptions.h ...), or shared/Options.h for the whole, so a
// change to one area rebuilds only its readers.
struct OptionsType;
struct PromptOptionsType;
struct DiskOptionsType;
struct GraphOptionsType;
struct ViewOptionsType;
struct FileOptionsType;
struct InstrumentOptionsType;

OptionsType& Options();
PromptOptionsType& PromptOptions();
DiskOptionsType& DiskOptions();
GraphOptionsType& GraphOptions();
ViewOptionsType& ViewOptions();
FileOptionsType& FileOptions();
InstrumentOptionsType& InstrumentOptions();

// Loads and saves the current session's options; loading uses its decimal
// character and its data folder.
void LoadOptions();

// The current session's data folder; the folder it chose ("" until it
// chose one; a folder set here is the choice); what the start-up tells the
// user about the choice (FolderNotices.h).
DataFolder& SessionDataFolder();
std::string& DataFolderPath();
std::string DataFolderNotice();
// The current session's data folder for its options (DataFolder::Path).
std::string GetPathMyData();
void SaveOptions();

// The program's decimal character, set at start-up from
// GetLocalDecimalChar; "." until then.
std::string& DecimalChar();
