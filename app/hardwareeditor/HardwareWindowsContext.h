#pragma once
// What the hardware windows' registration is handed by the program
// (contexts/ProgramHardwareeditorWindows.h) and by the tests: the hardware
// list and the engine host (taken when the window opens: the list may be
// replaced in between), the sockets layer started while the window is
// open, the slot that keeps the open window, what the editor's commands
// work with (taken when a window or dialog opens), the view options its
// trees are drawn with, the data folder, and the analyser driver offered
// to Get Info of a GPIB analyser with how to offer it.
#include <functional>
#include <string>

#include "HardwareEditorContext.h"
#include "HardwareEngine.h"

class SystemClass;
struct ViewOptionsType;
namespace Winsock {
struct SocketsLayer;
}
namespace app {
class WindowRegistry;
}

namespace hwedit {
class FraGpibService;
// The open window, kept by the program session
// (hardwareeditor/HardwareEditorState.h).
struct OpenHardwareWindow;
}  // namespace hwedit

struct HardwareWindowsContext {
  std::function<SystemClass&()> system;
  std::function<hwedit::HardwareEngine&()> engine;
  Winsock::SocketsLayer& sockets;
  hwedit::OpenHardwareWindow& open;
  std::function<hwedit::HardwareEditorContext()> editor;
  const ViewOptionsType& view;
  std::function<std::string()> dataFolder;
  hwedit::FraGpibService& fraGpib;
  std::function<void(hwedit::FraGpibService*)> offerFraGpib;
};

// Registers "frmHardware" (shown modally over the hardware list) and offers
// the analyser driver.
void RegisterHardwareWindows(app::WindowRegistry& registry, const HardwareWindowsContext& cx);
