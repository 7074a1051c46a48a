#pragma once
// What the hardware library keeps for a program session: the hardware
// list, whose file lies in the session's data folder and whose messages go
// to the session's Ui. Composed after the
// session's own state (session/Session.h) by the program, the try-out and
// the tests' fixtures.
#include <memory>

#include "hardware/System.h"

class DataFolder;
struct FileOptionsType;
namespace app {
class Session;
}
namespace platform {
struct Services;
}

struct HardwareState {
  HardwareState(DataFolder& dataFolder, const FileOptionsType& fileOptions, platform::Services& services);
  HardwareState(const HardwareState&) = delete;
  HardwareState& operator=(const HardwareState&) = delete;

  // Puts a new, empty list in the place of the list.
  void Reset();

  std::unique_ptr<SystemClass> list;

 private:
  std::unique_ptr<SystemClass> NewList() const;

  DataFolder& dataFolder_;
  const FileOptionsType& fileOptions_;
  platform::Services& services_;
};

// Composes the session's hardware state from its data folder, options and
// services.
HardwareState& ComposeHardwareState(app::Session& session);
