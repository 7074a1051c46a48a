#pragma once
// The historic loading's context from the current session, and what the
// program keeps for it: the loader, which plots with the session's graph
// and view options, shared graph reading, hardware list and decimal
// character.
#include "graphload/GraphLoadWindowsContext.h"

namespace app {
class Session;
}

struct GraphloadState {
  explicit GraphloadState(graphload::HistoricContext context) : loader(std::move(context)) {}
  GraphloadState(const GraphloadState&) = delete;
  GraphloadState& operator=(const GraphloadState&) = delete;

  graphload::GraphDataLoader loader;
};

GraphloadState& ComposeGraphloadState(app::Session& session);

GraphLoadWindowsContext ProgramGraphloadWindowsContext();
