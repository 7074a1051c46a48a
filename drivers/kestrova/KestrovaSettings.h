#pragma once
// The Kestrova driver's settings file (.set): baud rate, heater-only mode,
// the off state, the stability test and the PID table block; and the PID
// file the driver writes after an auto-tune.
#include <cstdint>
#include <string>
#include <vector>

namespace tc {

// One band of a PID table: parameters used up to ToK kelvin.
struct PidBand {
  float ToK = 0.0f;
  bool Auto = true;  // the controller tunes itself in this band
  float Pb = 1.0f;
  int32_t Ti = 100000;  // register image, written unchanged
  int32_t Td = 100000;
  float Hcb = 1.0f;
  float Lcb = 1.0f;
  float RelC = 1.0f;
};

using PidTable = std::vector<PidBand>;  // highest ToK first once sorted

enum class OffMode { SetPoint, ManualOutput };

struct KestrovaSettings {
  long BaudRate = 9600;
  bool HeaterOnly = true;
  OffMode OffState = OffMode::ManualOutput;
  float OffValue = 0.0f;
  int64_t TStabPeriod = 20;
  float TStabSD = 1.414f;
  float TStabControlTolerance = 1.0f;
  float TStabSampleTolerance = 3.0f;
  bool TStabControlTarget = true;
  bool TStabSampleTarget = true;
  // How long a request waits for the controller's reply before it counts
  // as a failed attempt, in milliseconds (kShortestReplyTimeoutMs to kLongestReplyTimeoutMs).
  int ReplyTimeoutMs = 1000;
  PidTable ControlTable;
  PidTable SampleTable;
  int TableVersion = 1;
  std::string PidFileName;     // as written in the file
  std::string SettingsFolder;  // folder of the settings file read
};

// The reply wait a settings file may set, in milliseconds; a value outside
// is taken as the nearer end.
inline constexpr int kShortestReplyTimeoutMs = 10;
inline constexpr int kLongestReplyTimeoutMs = 60000;

// Reads a settings file over the defaults already in `s`. False with the
// message (in the drivers' words) on failure.
bool LoadSettings(const std::string& path, KestrovaSettings& s, std::string& message);

// Orders a table highest ToK first, keeping the order of equal bands.
void SortPidTable(PidTable& table);

// The band to use at x kelvin: the one with the smallest ToK not below x,
// the first band above all of them, the last below all; none when empty.
const PidBand* FindPidBand(const PidTable& table, float kelvin);
PidBand* FindPidBand(PidTable& table, float kelvin);

// The PID file's text for the current tables.
std::string PidFileText(const KestrovaSettings& s);
// Where the PID file goes: a relative name lies in the settings file's folder.
std::string PidFilePath(const KestrovaSettings& s);
// Writes the PID file, replacing an older one only once complete; nothing
// when no name is set. False with the reason when it could not be written.
bool WritePidFile(const KestrovaSettings& s, std::string* error = nullptr);

}  // namespace tc
