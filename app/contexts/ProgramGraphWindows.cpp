/*
 * Hands the graph windows the session's graph context function uncalled, and the pop-up form.
 */
#include "contexts/ProgramGraphWindows.h"

#include "graph/SessionGraph.h"

GraphWindowsContext ProgramGraphWindowsContext() {
  return {.graph = graph::SessionGraphContext, .popUp = graph::PopUpGraphForm()};
}
