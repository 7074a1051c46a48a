#pragma once
// The graph window's data cursor: the point nearest the mouse pointer
// (within 5 pixels) or the point the cursor bar steps to, written as one
// line into the window's read-out, with the crosshair, the cursor label
// and the cursor bar following it.
#include <cstdint>
#include <string>
#include <vector>

#include "graph/Chart.h"
#include "shared/GraphOptions.h"

namespace platform {
class Ui;
}
namespace graph {
class GraphDisplay;
}

namespace graphload {

class HistoricPlot;

// How the read-out prints numbers: engineering form with units, or fixed
// decimals (0 "0.000", 1 "0.000###", other "0.000######"); times follow
// the graph time scale (0/1 "hh:mm:ss", 2 hours, other seconds).
struct CursorFormat {
  bool engineering = false;
  int16_t decimalPlaces = 0;
  int16_t timeScale = 0;
  char decimal = '.';
  int16_t temperatureUnit = 0;  // of temperature units: 0 'C, 1 'F, 2 K
};
// The form the graph options give, with the user's decimal character as
// the program keeps it (empty: ".") and temperature unit.
CursorFormat CursorFormatOf(const GraphOptionsType& options, const std::string& decimalChar, int16_t temperatureUnit);

// The X part of a time axis ("X = 01:02:05.2500").
std::string CursorTimeText(double x, const CursorFormat& f);
// A value of an axis quantity in the read-out's value form.
// A bad axis code says so on `ui`.
std::string CursorValueText(platform::Ui& ui, double v, int16_t axisType, const CursorFormat& f);

// The cursor's state in one window and its two handlers.
class GraphCursor {
 public:
  static constexpr int kPickDistance = 5;

  // The mouse moved to pixel (px, py) of the chart with the buttons and
  // modifiers held (shift 2 is Ctrl alone). Returns true when the read-out
  // was rewritten. scrollValue gets the point the cursor label is on.
  bool MouseMove(graph::GraphDisplay& g, HistoricPlot& plot, int button, int shift, int px, int py,
                 int& scrollValue, const CursorFormat& f);
  // The cursor bar moved to point v of the series last picked. Nothing
  // before a point has been picked with the mouse.
  bool ScrollChange(graph::GraphDisplay& g, HistoricPlot& plot, int v, const CursorFormat& f);

  bool CursorOnY2 = false;
  graph::NearestIndex NearestY1, NearestY2;
  double CursorX = 0, CursorY1 = 0, CursorY2 = 0;

 private:
  std::string Line(graph::GraphDisplay& g, const HistoricPlot& plot, int group, int series, int point,
                   bool fromScrollBar, const CursorFormat& f);
  bool picked_ = false;
};

}  // namespace graphload
