/*
 * Turns the upgrade settings into a fixed-size binary record and back, and keeps that record in a
 * file. The record carries no tags or lengths, so EncodeConfiguration and DecodeConfiguration must
 * keep the same field order and widths. Exceptions caught in the two file functions go no further:
 * a read gives the defaults, a write passes a text to DbgBox.
 */
#include "firmware/ProgFunctions.h"

#include <fstream>
#include <vector>

#include "platform/Timer.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/DbgTrace.h"
#include "shared/Folders.h"

namespace firmware {

namespace {

// Trailing blanks go first, then everything from the first NUL on: "abc", NUL and two blanks give
// "abc". A field of blanks gives an empty string.
std::string TrimPadding(std::string s) {
  const size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  const size_t nul = s.find('\0');
  if (nul != std::string::npos) s.erase(nul);
  return s;
}

}  // namespace

std::vector<uint8_t> EncodeConfiguration(const Configuration& cfg) {
  binio::BinWriter w;
  auto text = [&](const std::string& s) { w.WriteText(s, kConfigTextWidth); };
  // The fields add up to kConfigurationSize: 2 + 2 * 255 + 4 + 2 * 255 + 4 = 1030 bytes.
  w.WriteI16(cfg.ComPort);
  text(cfg.MarshallingCode);
  text(cfg.ChannelCode);
  w.WriteI16(1);
  w.WriteI16(1);
  text(cfg.TmpChannelCode);
  text(cfg.OpChannelCode);
  w.WriteI16(1);
  w.WriteI16(1);
  return w.Take();
}

Configuration DecodeConfiguration(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kConfigurationSize) return {};
  binio::BinReader r(bytes);
  Configuration cfg;
  cfg.ComPort = r.ReadI16();
  if (cfg.ComPort == 0) return {};
  cfg.MarshallingCode = TrimPadding(r.ReadText(kConfigTextWidth));
  cfg.ChannelCode = TrimPadding(r.ReadText(kConfigTextWidth));
  // The two unused integers must still be read, or the next name would start four bytes early.
  r.ReadI16();
  r.ReadI16();
  cfg.TmpChannelCode = TrimPadding(r.ReadText(kConfigTextWidth));
  cfg.OpChannelCode = TrimPadding(r.ReadText(kConfigTextWidth));
  return cfg;
}

std::string SettingsPath() { return GetPathAppData() + "/sercfg.dat"; }

Configuration ReadSettingsFile(const std::string& path) {
  try {
    // Made empty when missing, never through a link; a name that cannot
    // be made is simply read (or found empty) below.
    try {
      // Opened only to create the file; append mode leaves an existing record as it is.
      std::fclose(binio::OpenForAppend(path));
    } catch (const binio::IoError&) {
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(kConfigurationSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Cut to the bytes really read, so a short file fails the size check in DecodeConfiguration
    // instead of passing with a tail of zeros.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return DecodeConfiguration(bytes);
  } catch (const std::exception&) {
    return {};
  }
}

Configuration readSettings() { return ReadSettingsFile(SettingsPath()); }

void WriteSettingsFile(const std::string& path, const Configuration& wrCfg) {
  try {
    const std::vector<uint8_t> bytes = EncodeConfiguration(wrCfg);
    binio::AtomicSave save(path);
    save.File().WriteBytes(bytes.data(), bytes.size());
    save.Commit();
  } catch (const std::exception& e) {
    // The settings only spare the user some typing next time.
    DbgBox("Upgrade settings not saved to " + path + ": " + e.what());
  }
}

void writeSettings(const Configuration& wrCfg) { WriteSettingsFile(SettingsPath(), wrCfg); }

// A negative wait counts as 0.
void Tdelay(int64_t wait) { platform::WaitDelay(wait > 0 ? wait : 0); }

}  // namespace firmware
