#pragma once
// What the graph set-up dialog's registration is handed by the program
// (contexts/ProgramGraphsetupWindows.h) and by the tests: what each newly
// loaded dialog works with (the project, hardware list and options are
// taken when the dialog is loaded), the slot that keeps the set-up service
// for the session, and how to offer the service to the graph windows.
#include <functional>

#include "graph/GraphServices.h"
#include "graphsetup/GraphSetupModel.h"

namespace app {
class WindowRegistry;
}

namespace graphsetup {
// The set-up service offered to the graph windows, kept by the program
// session (graphsetup/GraphSetupState.h).
struct KeptSetupService;
}  // namespace graphsetup

struct GraphSetupWindowsContext {
  std::function<graphsetup::GraphSetupContext()> setup;
  graphsetup::KeptSetupService& kept;
  std::function<void(graph::GraphSetupService*)> offer;
};

// Offers the graph windows a set-up service that loads a fresh
// frmGraphConfiguration on `cx` for each use.
void RegisterGraphSetupWindows(app::WindowRegistry& registry, const GraphSetupWindowsContext& cx);
