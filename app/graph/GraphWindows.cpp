// The graph windows and commands the program offers: "frmGraphDisplay"
// (New Graph, and opening a graph file or a data file's graph) and the
// graph pop-up menu's commands, which act on the graph that opened it.
// Each graph window is made with the current session's graph context.
#include "graph/GraphDefaults.h"
#include "graph/GraphPopupMenu.h"
#include "graph/SessionGraph.h"
#include "graph/frmGraphDisplay.h"
#include "shared/GnrlFunc.h"
#include "shared/WindowRegistry.h"

namespace {

// File, New, Graph: a historic graph set up before it shows.
void NewGraph(const graph::GraphContext& context) {
  frmGraphDisplay* w = frmGraphDisplay::Create(context);
  w->GraphConfig().SetRealTime(false);
  w->SetGraphDefaultsHistoric();
  w->ShowConfigForm();
}

// A graph file opens as it was saved; any other file is a data file whose
// graph is set up first.
bool OpenGraph(const graph::GraphContext& context, const std::string& path) {
  frmGraphDisplay* w = frmGraphDisplay::Create(context);
  if (GetFileID(path) == "Galvora_Graph") {
    if (w->OpenGraphFile(path)) return true;
    w->CloseGraph();
    return false;
  }
  w->GraphConfig().SetRealTime(false);
  w->SetGraphDefaultsHistoric();
  GraphConfigClass& g = w->GraphConfig();
  g.SetTraceIndex(0);
  auto trace = g.TraceConfig();
  trace->SetEnabled(true);
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".fra") == 0) {
    g.SetPlotType(1);
    g.SetXAxisType(23);
    g.SetYAxisType(24);
    g.SetY2AxisType(25);
    trace->SetFraFile(path);
  } else {
    g.SetPlotType(0);
    trace->SetDataFile(path);
  }
  w->ShowConfigForm();
  return true;
}

}  // namespace

void RegisterGraphWindows(app::WindowRegistry& r) {
  r.RegisterForm("frmGraphDisplay", {.show = [] { NewGraph(graph::SessionGraphContext()); },
                                      .open = [](const std::string& path) {
                                        return OpenGraph(graph::SessionGraphContext(), path);
                                      },
                                      .loaded = {},
                                      .close = {},
                                      .helpId = 16});
  for (const auto& [item, member] : graph::GraphPopupMembers()) {
    const std::string name = member;
    r.RegisterCommand(item, [name] {
      const auto graph = graph::PopUpGraphForm().lock();
      if (!graph) return;
      if (!graph->CallMember(name)) app::NotAvailable("\"" + name + "\" of the graph window");
    });
  }
}
