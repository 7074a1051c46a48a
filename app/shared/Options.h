#pragma once
// The user's preferences: the 70 settings of section "Options", loaded once
// at start-up into the current session's `Options().*` and saved by the
// options dialog and the new-hardware dialog.
#include <cstdint>
#include <string>

// The option variables. Empty, 0 and false until LoadOptions.
struct OptionsType {
  std::string DataFolder;
  bool CheckEquipCal = false;
  bool Collapse = false;
  bool EditIcon = false;
  bool WarnUnsavedProject = false;
  bool WarnUnsavedFile = false;
  bool WarnDataFileOverwrite = false;
  bool WarnEquipmentInUse = false;
  bool ConfirmExit = false;
  bool ConfirmNewProject = false;
  bool ConfirmFileRemoval = false;
  bool ConfirmStepRemoval = false;
  bool ConfirmHardwareRemoval = false;
  bool ConfirmChannelCopy = false;
  bool RemoteFilePrompt = false;
  int16_t TemperatureUnit = 0;   // 0 'C, 1 'F, 2 K
  int16_t TreeImageSize = 0;     // 0 small, 1 medium, 2 large
  std::string SepChar = " ";     // one character: the CSV field separator
  int16_t CsvTime = 0;           // time stamp format of CSV files and tables
  bool MonitorDiskSpace = false;
  std::string DriveToMonitor = " ";  // a mount point, or an older store's drive letter
  bool ShowRegularFreeSpaceMessage = false;
  float FreeSpaceLimit = 0;      // MB
  bool BeepBelowLimit = false;
  bool ShowNewGraph = false;
  bool ShowSecondGraph = false;
  bool ShowThirdGraph = false;
  bool PromptForGraphSetup = false;
  std::string DefaultGraphFile;
  bool PreserveTempSweepGraphs = false;
  int16_t PerformanceIndex = 0;  // 0..3: 200, 500, 1000, 5000 ms
  int16_t GraphCursorDecimalPlaces = 0;
  int16_t GraphColourScheme = 0;
  int32_t GraphBackColour = 0;   // colours are 0x00BBGGRR
  int32_t GraphGridColour = 0;
  int32_t GraphTextColour = 0;
  int32_t GraphCursorColour = 0;
  int16_t GraphTimeScale = 0;
  bool ExpStepInfo = false;
  bool ExpEstTimeLeft = false;
  bool ExpVoltage = false;
  bool ExpCurrent = false;
  bool ExpPower = false;
  bool ExpRes = false;
  bool ExpFreq = false;
  bool ExpImped = false;
  bool ExpPhase = false;
  bool ShowPowResGrid = false;
  bool SeqFileNaming = false;
  bool UseOldMOC = false;
  bool DataErrors = false;
  bool LinearExponent = false;
  bool EngCursor = false;
  bool ResMem = false;
  int16_t CalDownload = 0;
  bool ShowCommsErrors = false;
  int16_t MaxRtPoints = 0;
  bool ForceLandscapePrint = false;
  bool CorruptWarning = false;
  bool Cache = false;
  int16_t GridWidth = 0;
  int16_t GraphWidth = 0;
  bool CloseGraph = false;
  bool AverageFilter = false;
  bool AutoArrange = false;
  bool Complex = false;
  bool AllowIP = false;
  bool CsvUnstim = false;
  std::string OtherTempControlDll;
  std::string OtherTempControlSet;
};

// The current session's options.
OptionsType& Options();

// Section names of the settings store.
inline constexpr const char* kSectionOptions = "Options";
inline constexpr const char* kSectionMisc = "Misc";
inline constexpr const char* kSectionRecentFiles = "Recent Files";
inline constexpr const char* kSectionCal = "Cal";

// Fills every option variable from section "Options" (defaults for missing
// settings). A stored text that does not convert is reported, the variable
// keeps its value and the next setting is read.
void LoadOptions();
// Writes every option variable to section "Options".
void SaveOptions();

// The number of option settings LoadOptions reads and SaveOptions writes.
inline constexpr int kOptionCount = 70;
// Their names, in the order LoadOptions reads them.
const char* OptionName(int index);

// Graph update and engine reading interval for Options.PerformanceIndex:
// 0, 1, 2 give 200, 500, 1000 ms; any other value 5000 ms.
int ReadingIntervalFromPerformanceIndex(int performanceIndex);

// The tip of the day at start-up: read from the store each time (default
// true), written as "-1" or "0".
bool GetShowTipOfDay();
void SaveShowTipOfDay(bool show);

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
