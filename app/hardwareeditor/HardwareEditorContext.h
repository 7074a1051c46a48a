#pragma once
// What the hardware editor's commands and the new-hardware dialog work
// with besides the hardware list and the engine. The program's windows
// build it from the session (ProgramEditorContext); a test builds its own.
#include <cstdint>
#include <functional>
#include <vector>

#include "caltables/CalRecords.h"

class RunControl;
struct InstrumentOptionsType;
struct PowerBoosterLimitsType;
struct PromptOptionsType;

namespace app {
class TemperatureControlService;
}
namespace platform {
class Ui;
}

namespace hwedit {

class FraGpibService;

struct HardwareEditorContext {
  // Where the commands' questions, messages and file dialogs go.
  platform::Ui& ui;
  // ConfirmHardwareRemoval: a removal is asked first.
  const PromptOptionsType& prompts;
  // No mode change while experiments run.
  const RunControl& runs;
  // Get Info of a GPIB analyser (asked for when used: it is required only then).
  std::function<FraGpibService&()> fraGpib;
  // The type last stored with OK (0 unit, 1 analyser, 2 controller, 3 booster).
  int16_t& lastHardwareType;
  // The booster models a booster is chosen from.
  const std::vector<PowerBoosterLimitsType>& boosterModels;
  // The PC copy of each unit's tables: a unit's slot stored anew is marked
  // not calibrated.
  CalDataUnitTables& calUnits;
  // The "Other" chamber driver and settings file, saved with the options
  // when a controller is added with them.
  InstrumentOptionsType& instrument;
  std::function<void()> saveOptions;
  // The chamber driver a controller is put in place or set to 25 C with.
  std::function<app::TemperatureControlService&()> temperature;
};

}  // namespace hwedit
