#pragma once
// The user's preferences: the 70 settings of section "Options", loaded once
// at start-up into the program session's options and saved by the options
// dialog and the new-hardware dialog.
#include <cstdint>
#include <string>

#include "shared/DiskOptions.h"
#include "shared/FileOptions.h"
#include "shared/GraphOptions.h"
#include "shared/InstrumentOptions.h"
#include "shared/PromptOptions.h"
#include "shared/ViewOptions.h"

class DataFolder;
namespace platform {
class Settings;
}

// Every option variable, area by area. A source that needs one area
// includes that area's header and is handed that area's variables;
// loading, saving and the options dialog work on the whole.
struct OptionsType : PromptOptionsType,
                     DiskOptionsType,
                     GraphOptionsType,
                     ViewOptionsType,
                     FileOptionsType,
                     InstrumentOptionsType {};

// Section names of the settings store.
inline constexpr const char* kSectionOptions = "Options";
inline constexpr const char* kSectionMisc = "Misc";
inline constexpr const char* kSectionRecentFiles = "Recent Files";
inline constexpr const char* kSectionCal = "Cal";

// Fills every option variable from section "Options" (defaults for missing
// settings). A stored text that does not convert is reported, the variable
// keeps its value and the next setting is read. A list separator not yet
// chosen follows the decimal character: ";" after ",", else ",". Read
// from `settings`.
void LoadOptions(platform::Settings& settings, OptionsType& options, const std::string& decimalChar,
                 DataFolder& dataFolder);
// Writes every option variable to section "Options" of `settings`.
void SaveOptions(platform::Settings& settings, const OptionsType& options);

// The number of option settings LoadOptions reads and SaveOptions writes.
inline constexpr int kOptionCount = 70;
// Their names, in the order LoadOptions reads them.
const char* OptionName(int index);

// Graph update and engine reading interval for Options.PerformanceIndex:
// 0, 1, 2 give 200, 500, 1000 ms; any other value 5000 ms.
int ReadingIntervalFromPerformanceIndex(int performanceIndex);

// The tip of the day at start-up: read from the store each time (default
// true), written as "-1" or "0".
bool GetShowTipOfDay(platform::Settings& settings);
void SaveShowTipOfDay(platform::Settings& settings, bool show);

// Text forms of stored values, shared by every reader of the store.
// Booleans: "True"/"False" in any letter case, or a number (0 false).
// Numbers: decimal text. Reals: written with "." whatever the locale; read
// with "." or ",". A text that does not convert throws platform::AppError
// (13 "Type mismatch", 6 "Overflow").
bool SettingToBool(const std::string& text);
int16_t SettingToInt16(const std::string& text);
int32_t SettingToInt32(const std::string& text);
float SettingToSingle(const std::string& text);
std::string BoolToSetting(bool value);
std::string SingleToSetting(float value);
