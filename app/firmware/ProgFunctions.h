#pragma once
// The firmware upgrade's remembered settings (sercfg.dat in the
// application-data folder) and its pause.
#include <cstdint>
#include <string>
#include <vector>

namespace firmware {

inline constexpr size_t kConfigurationSize = 1030;
inline constexpr size_t kConfigTextWidth = 255;

// The port and the four firmware names. DSP entries hold base paths (the
// ".mpm"/".mdm" pair without its extension).
struct Configuration {
  int16_t ComPort = 1;
  std::string MarshallingCode{};
  std::string ChannelCode{};
  std::string TmpChannelCode{};
  std::string OpChannelCode{};
};

// The record's 1030 bytes: texts cut to 255 characters and padded with
// blanks, the four unused integers written as 1.
std::vector<uint8_t> EncodeConfiguration(const Configuration& cfg);
// The record from its bytes, texts without their padding; the defaults
// (COM 1, empty names) for a short record or a port field of 0.
Configuration DecodeConfiguration(const std::vector<uint8_t>& bytes);

// sercfg.dat in the application-data folder.
std::string SettingsPath();
// Reads the record; an absent file is created empty and gives the
// defaults, as does any failure.
Configuration readSettings();
Configuration ReadSettingsFile(const std::string& path);
// Writes the record whole; a failure is not reported (the settings are a
// convenience, and the file is replaced only by a complete record).
void writeSettings(const Configuration& wrCfg);
void WriteSettingsFile(const std::string& path, const Configuration& wrCfg);

// Pauses for `wait` milliseconds while the event loop goes on; serves the
// loop at least once, also for 0.
void Tdelay(int64_t wait);

}  // namespace firmware
