// The graph windows and commands the program offers: "frmGraphDisplay"
// (New Graph, and opening a graph file or a data file's graph), the calls
// other windows make on graph windows (graph/GraphWindowCalls.h) and the
// graph pop-up menu's commands, which act on the graph that opened it.
// Each graph window the program opens is made with the graph context the
// registration is handed; a run's live graphs with the run's.
#include <functional>

#include <QApplication>

#include "platform/CurrentUi.h"
#include "graph/GraphDefaults.h"
#include "graph/GraphPopupMenu.h"
#include "graph/GraphWindowCalls.h"
#include "graph/GraphWindowsContext.h"
#include "graph/frmGraphDisplay.h"
#include "graph/frmGraphTraceStyle.h"
#include "platform/qt/Frame.h"
#include "shared/FileHeads.h"
#include "shared/WindowRegistry.h"

namespace {

// File, New, Graph: a historic graph set up before it shows; `setUp`
// fills in its configuration first (a data file's traces).
void NewGraph(const graph::GraphContext& context, const std::function<void(GraphConfigClass&)>& setUp = {}) {
  frmGraphDisplay* w = frmGraphDisplay::Create(context);
  w->GraphConfig().SetRealTime(false);
  w->SetGraphDefaultsHistoric();
  if (setUp) setUp(w->GraphConfig());
  w->ShowConfigForm();
}

void EditTraceStyle(const std::function<void(graph::TraceStyleView&)>& edit) {
  QWidget* over = QApplication::activeModalWidget();
  frmGraphTraceStyle dialog(over ? over : platform::FrameWindow());
  edit(dialog);
}

void ShowGraphWindow(graph::GraphDisplay& graph) {
  if (auto* window = dynamic_cast<frmGraphDisplay*>(&graph))
    window->ShowWindow();
  else
    graph.Load();
}

// The calls other windows make on graph windows.
void RegisterGraphWindowCalls(app::WindowRegistry& r, const GraphWindowsContext& cx) {
  r.RegisterCall(graph::kNewHistoricGraph, [cx](const std::function<void(GraphConfigClass&)>& setUp) {
    NewGraph(cx.graph(), setUp);
  });
  r.RegisterCall(graph::kEditTraceStyle, EditTraceStyle);
  r.RegisterCall(graph::kNewGraphWindow,
                 [](const graph::GraphContext& context) { return frmGraphDisplay::Create(context)->Handle(); });
  r.RegisterCall(graph::kShowGraphWindow, ShowGraphWindow);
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

void RegisterGraphWindows(app::WindowRegistry& r, const GraphWindowsContext& cx) {
  r.RegisterForm("frmGraphDisplay", {.show = [cx] { NewGraph(cx.graph()); },
                                      .open = [cx](const std::string& path) {
                                        return OpenGraph(cx.graph(), path);
                                      },
                                      .loaded = {},
                                      .close = {},
                                      .helpId = 16});
  RegisterGraphWindowCalls(r, cx);
  for (const auto& [item, member] : graph::GraphPopupMembers()) {
    const std::string name = member;
    r.RegisterCommand(item, [name, &popUp = cx.popUp] {
      const auto graph = popUp.lock();
      if (!graph) return;
      if (!graph->CallMember(name)) app::NotAvailable(platform::ui(), "\"" + name + "\" of the graph window");
    });
  }
}
