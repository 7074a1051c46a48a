/*
 * Works out where the status grid and the graph windows go, without touching a window. Both
 * layouts keep one half of the client area for the grid, even when it isn't loaded, and divide the
 * other half among the graphs.
 */
#include "WindowLayout.h"

#include <cmath>

namespace mainwindow {

// Nearest whole twip, halves to the even neighbour.
static float RoundTwip(float v) { return static_cast<float>(std::nearbyint(v)); }

LayoutResult LayoutGraphsBelowGrids(float W, float H, int n, bool grid, bool project) {
  LayoutResult r;
  if (grid) r.statusGrid = WindowRect{0, 0, W, H / 2};
  if (n >= 1 && n <= 4) {
    float w = RoundTwip(W / n);
    for (int k = 0; k < n; ++k) r.graphs.push_back({k * w, H / 2, w, H / 2});
  } else if (n >= 5) {
    // An odd count is rounded up so that the upper row takes the extra window: 5 graphs give count
    // 6 and c 3, so three stand above and two below.
    int count = n % 2 ? n + 1 : n;
    int c = count / 2;
    float w = RoundTwip(W / c);
    for (int k = 0; k < n; ++k) {
      if (k < c) r.graphs.push_back({k * w, 0.5f * H, w, H / 4});
      else r.graphs.push_back({(k - c) * w, 0.75f * H, w, H / 4});
    }
  }
  r.projectToBack = project;
  return r;
}

LayoutResult LayoutGraphsNextToGrids(float W, float H, int n, bool grid, bool project) {
  LayoutResult r;
  if (grid) r.statusGrid = WindowRect{0, 0, W / 2, H};
  if (n >= 1) {
    float h = RoundTwip(H / n);
    for (int k = 0; k < n; ++k) r.graphs.push_back({W / 2, k * h, W / 2, h});
  }
  r.projectToBack = project;
  return r;
}

}  // namespace mainwindow
