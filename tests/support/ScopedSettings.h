#pragma once
// Settings double: the in-memory store, counting the writes it receives.
#include "platform/Settings.h"
#include "support/ScopedService.h"

namespace testsupport {

class RecordingSettings : public platform::MemorySettings {
 public:
  void Set(const std::string& section, const std::string& key, const std::string& value) override {
    ++sets;
    written.push_back(key);
    MemorySettings::Set(section, key, value);
  }
  int sets = 0;
  std::vector<std::string> written;  // key names in the order written
};

using ScopedSettings = ScopedInstall<platform::Settings, &platform::Services::settings>;

}  // namespace testsupport
