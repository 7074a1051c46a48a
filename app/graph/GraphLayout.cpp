/*
 * Works out rectangles and font sizes from the numbers passed in and keeps no state, so calls may
 * come in any order. LayoutGraphWindow takes its font size from GraphFontSize and places the other
 * parts from the window's edges or centre. PrintRect works apart from these, on page pixels.
 */
#include "graph/GraphLayout.h"

#include <algorithm>
#include <cmath>

namespace graph {

namespace {
// Whole numbers with halves to the even neighbour.
double RoundEven(double v) { return std::nearbyint(v); }
}  // namespace

double GraphWindowFraction(int16_t graphWidth) {
  switch (graphWidth) {
    case 0: return 0.25;
    case 1: return 0.33;
    case 2: return 0.5;
    case 3: return 0.66;
    default: return 0.75;
  }
}

// 12000 twips give 2.4 + 6 = 8.4, so 8. The cap comes before the cast, so a very wide window
// cannot overflow int16_t.
int16_t GraphFontSize(double outerWidthTwips) {
  const double s = std::floor(outerWidthTwips / 5000 + 6);
  return static_cast<int16_t>(std::min(s, 11.0));
}

GraphWindowLayout LayoutGraphWindow(const GraphWindowMetrics& m, bool squareChart) {
  GraphWindowLayout l;
  l.fontSize = GraphFontSize(m.outerWidth);
  const double h = m.innerHeight - 45 - m.dataLabelHeight;
  const double w = m.innerWidth - 90;
  if (squareChart) {
    // The shorter side sets the square: w 9000 and h 6000 give 6000.
    const double d = RoundEven(w >= h ? h : w);
    l.chart = {(m.innerWidth - d - 90) / 2 + 45, (m.innerHeight - d - 45 - m.dataLabelHeight) / 2 + 45, d, d};
  } else {
    l.chart = {45, 45, w, h};
  }
  l.dataLabel = {500, m.innerHeight - m.dataLabelHeight, m.innerWidth * 0.8 - 500, m.dataLabelHeight};
  l.cursorBar = {m.innerWidth * 0.8, m.innerHeight - m.cursorBarHeight - 75, m.innerWidth * 0.2 - 500,
                 m.cursorBarHeight};
  l.loading = {m.innerWidth / 2 - m.loadingWidth / 2, m.innerHeight / 2 - m.loadingHeight / 2, m.loadingWidth,
               m.loadingHeight};
  return l;
}

DrawRect PrintRect(int pageWidth, int pageHeight, int16_t plotType) {
  const double W = pageWidth, H = pageHeight;
  const double share = plotType == 2 ? 0.6 : 0.8;
  const double w = share * W, h = share * H;
  const double left = W / 2 - w / 2;
  // For type 2 the terms cancel to the top edge: H 1000 gives 500 - 300 - 200 = 0.
  const double top = plotType == 2 ? H / 2 - h / 2 - h / 3 : H / 2 - h / 2;
  auto px = [](double v) { return static_cast<int>(RoundEven(v)); };
  return {px(left), px(top), px(w), px(h)};
}

}  // namespace graph
