#pragma once
// The Polvenn driver's settings file (.set): baud rate and the temperature
// and humidity stability tests.
#include <cstdint>
#include <string>

namespace tc {

struct PolvennSettings {
  long BaudRate = 9600;
  bool TStableTarget = true;
  int64_t TStablePeriod = 20;
  float TStableSD = 1.414f;
  float TStableTolerance = 1.0f;
  bool HStableTarget = false;
  int64_t HStablePeriod = 20;
  float HStableSD = 0.5f;
  float HStableTolerance = 3.0f;
};

// Reads a settings file over the defaults already in `s`. False with the
// message (in the drivers' words) on failure.
bool LoadSettings(const std::string& path, PolvennSettings& s, std::string& message);

}  // namespace tc
