#pragma once
// Where a graph window puts its chart, read-out line, cursor bar and
// loading label, the font size it gives the axes, and the rectangle a
// printed graph takes on its page: pure functions of the sizes, in twips
// (15 to a pixel at 96 dpi) for the window and device pixels for the page.
#include <cstdint>

#include "graph/Chart.h"

namespace graph {

struct TwipRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// The window's sizes as its layout reads them.
struct GraphWindowMetrics {
  double innerWidth = 0;   // client area
  double innerHeight = 0;
  double outerWidth = 0;   // with the frame
  double dataLabelHeight = 255;
  double cursorBarHeight = 255;
  double loadingWidth = 3435;
  double loadingHeight = 375;
};

struct GraphWindowLayout {
  int16_t fontSize = 6;
  TwipRect chart;
  TwipRect dataLabel;
  TwipRect cursorBar;
  TwipRect loading;
};

// Share of the screen's width and height a new graph window takes for
// the options' GraphWidth (0.25, 0.33, 0.5, 0.66, else 0.75).
double GraphWindowFraction(int16_t graphWidth);
// Font size of the axes, legend and read-out for the window's outer width:
// 6 below 5000 twips, one more per 5000, at most 11.
int16_t GraphFontSize(double outerWidthTwips);
// The window's controls; squareChart for a complex-plane graph drawn to
// equal scales, whose chart is a square centred above the read-out line.
GraphWindowLayout LayoutGraphWindow(const GraphWindowMetrics& m, bool squareChart);
// The chart's rectangle on a printed page of pageWidth x pageHeight device
// pixels: 60 % at the top edge for a complex-plane graph (plot type 2),
// else 80 % centred.
DrawRect PrintRect(int pageWidth, int pageHeight, int16_t plotType);

}  // namespace graph
