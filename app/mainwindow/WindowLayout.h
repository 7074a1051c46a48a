#pragma once
// The Window menu's two "Organize" layouts as pure functions: given the
// client area and the graph windows in opening order, where each goes.
#include <optional>
#include <vector>

namespace mainwindow {

struct WindowRect {
  float Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const WindowRect&) const = default;
};

struct LayoutResult {
  std::optional<WindowRect> statusGrid;   // set when the grid is loaded
  std::vector<WindowRect> graphs;         // one per graph window in the normal state
  bool projectToBack = false;
};

// W, H: client area in twips; graphsInNormalState: graph windows counted.
LayoutResult LayoutGraphsBelowGrids(float W, float H, int graphsInNormalState, bool statusGridLoaded,
                                    bool projectWindowLoaded);
LayoutResult LayoutGraphsNextToGrids(float W, float H, int graphsInNormalState, bool statusGridLoaded,
                                     bool projectWindowLoaded);

}  // namespace mainwindow
