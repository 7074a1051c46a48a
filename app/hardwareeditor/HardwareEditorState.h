#pragma once
// What the hardware editor keeps for a program session, in three states
// composed at their places in the program's order
// (app/ProgramComposition.cpp) and by the tests' fixtures: the engine host
// with the engine slots, the analyser driver among what the runs use, and
// the open window with the type last stored with OK among the windows.
#include <cstdint>
#include <utility>

#include "hardwareeditor/HardwareCommands.h"
#include "hardwareeditor/HardwareEngine.h"
#include "shared/GpibPorts.h"

struct CommandHost;
struct HardwareState;
namespace app {
class Session;
}

namespace hwedit {
class frmHardware;

// The open hardware window (nullptr: none).
struct OpenHardwareWindow {
  frmHardware* instance = nullptr;
};

// The editor's analyser commands (Get Info of a GPIB analyser) through the
// program's analyser driver, on the session's command host and on the
// hardware list current at each call (the list may be replaced).
class ProgramFraGpib : public FraGpibService {
 public:
  ProgramFraGpib(CommandHost& commands, HardwareState& hardware, GpibFunctions::GpibPorts gpib)
      : commands_(commands), hardware_(hardware), gpib_(std::move(gpib)) {}
  bool FraInitialise(int16_t slot) override;
  std::string FraGetCal(int16_t slot) override;

 private:
  CommandHost& commands_;
  HardwareState& hardware_;
  GpibFunctions::GpibPorts gpib_;
};
}  // namespace hwedit

// The editor's engine calls, through the session's command host.
struct HardwareEditorEngineState {
  explicit HardwareEditorEngineState(CommandHost& commands) : engine(&commands) {}
  HardwareEditorEngineState(const HardwareEditorEngineState&) = delete;
  HardwareEditorEngineState& operator=(const HardwareEditorEngineState&) = delete;

  hwedit::HostEngine engine;
};

// The analyser driver the hardware windows offer to Get Info.
struct HardwareEditorAnalyserState {
  HardwareEditorAnalyserState(CommandHost& commands, HardwareState& hardware, GpibFunctions::GpibPorts gpib)
      : fraGpib(commands, hardware, std::move(gpib)) {}
  HardwareEditorAnalyserState(const HardwareEditorAnalyserState&) = delete;
  HardwareEditorAnalyserState& operator=(const HardwareEditorAnalyserState&) = delete;

  hwedit::ProgramFraGpib fraGpib;
};

// The open hardware window and the type last stored with OK in the
// new-hardware dialog.
struct HardwareEditorWindowState {
  HardwareEditorWindowState() = default;
  HardwareEditorWindowState(const HardwareEditorWindowState&) = delete;
  HardwareEditorWindowState& operator=(const HardwareEditorWindowState&) = delete;

  hwedit::OpenHardwareWindow open;
  int16_t lastHardwareType = 0;
};

// Compose each state from the session's command host and hardware list.
HardwareEditorEngineState& ComposeHardwareEditorEngineState(app::Session& session);
// The analyser driver reads the program's descriptor and shows its
// failures through `gpib`.
HardwareEditorAnalyserState& ComposeHardwareEditorAnalyserState(app::Session& session, GpibFunctions::GpibPorts gpib);
HardwareEditorWindowState& ComposeHardwareEditorWindowState(app::Session& session);
