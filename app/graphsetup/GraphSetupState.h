#pragma once
// What the graph set-up library keeps for a program session: the set-up
// service that the dialog's registration makes and offers to the graph
// windows. Composed among what the runs use (app/ProgramComposition.cpp)
// and by the tests' fixtures.
#include <memory>

#include "graph/GraphServices.h"

namespace app {
class Session;
}

namespace graphsetup {
// The set-up service offered to the graph windows.
struct KeptSetupService {
  std::unique_ptr<graph::GraphSetupService> service;
};
}  // namespace graphsetup

struct GraphSetupState {
  GraphSetupState() = default;
  GraphSetupState(const GraphSetupState&) = delete;
  GraphSetupState& operator=(const GraphSetupState&) = delete;

  graphsetup::KeptSetupService kept;
};

GraphSetupState& ComposeGraphSetupState(app::Session& session);
