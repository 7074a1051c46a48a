#pragma once
// What the graph windows offer the other windows beyond "frmGraphDisplay"'s
// show and open: the graph windows register these calls, and a window of
// another library (the data information, the graph set-up, the runs' live
// graphs) asks the window registry for them.
#include <functional>
#include <memory>

#include "shared/WindowRegistry.h"

class GraphConfigClass;

namespace graph {

class GraphDisplay;
class TraceStyleView;
struct GraphContext;

// A new historic graph window of the program's graph context, set up by
// `setUp` before its set-up dialog shows.
inline constexpr app::WindowCall<void(const std::function<void(GraphConfigClass&)>& setUp)> kNewHistoricGraph{
    "NewHistoricGraph", "The graph window"};

// The trace style dialog over the modal dialog that asks for it, handed to
// `edit` (which shows it).
inline constexpr app::WindowCall<void(const std::function<void(TraceStyleView&)>& edit)> kEditTraceStyle{
    "EditTraceStyle", "The trace style dialog"};

// A graph window of the main window's document area made with `context`,
// not shown yet: the document area owns it, the caller keeps its handle.
inline constexpr app::WindowCall<std::weak_ptr<GraphDisplay>(const GraphContext& context)> kNewGraphWindow{
    "NewGraphWindow", "The graph window"};

// Makes a graph visible: a graph window shows (which loads it), any other
// graph loads.
inline constexpr app::WindowCall<void(GraphDisplay& graph)> kShowGraphWindow{"ShowGraphWindow", "The graph window"};

}  // namespace graph
