#pragma once
// The trace style dialog's rules: its three lists, the list position a
// stored code shows and the code a choice stores, and the set-up dialog's
// use of it on one trace (fill it, show it, take the choices on OK).
#include <array>
#include <cstdint>

#include "graph/TraceConfig.h"

namespace graph {

inline constexpr std::array<const char*, 3> kTraceThicknessItems = {"1", "2", "3"};
inline constexpr std::array<const char*, 6> kTraceStyleItems = {"Solid",      "Long Dash",            "Dotted",
                                                                "Short Dash", "Long Dash Short Dash", "Dash Dot"};
inline constexpr std::array<const char*, 11> kDataPointSymbolItems = {
    "None", "Dot", "Box", "Triangle", "Diamond", "Star", "Vertical Line", "Horizonta Line", "Cross", "Circle", "Square"};

// The list position (from 0) of a stored code (from 1); -1, nothing
// selected, for a code outside the list.
int TraceStyleListPosition(int16_t code, int count);
// The code a list position stores; with nothing chosen (-1) the stored
// code stays as it was.
int16_t TraceStyleCode(int position, int16_t stored);

// The dialog as its caller fills and reads it.
class TraceStyleView {
 public:
  virtual ~TraceStyleView() = default;
  virtual void SetColour(int32_t colour) = 0;
  virtual int32_t Colour() const = 0;
  virtual void SetThicknessPosition(int position) = 0;
  virtual int ThicknessPosition() const = 0;
  virtual void SetSymbolPosition(int position) = 0;
  virtual int SymbolPosition() const = 0;
  virtual void SetStylePosition(int position) = 0;
  virtual int StylePosition() const = 0;
  virtual void ShowModal() = 0;
  virtual bool OkPressed() const = 0;
};

// Fills the dialog from the trace, shows it, and on OK writes the colour,
// thickness, symbol and style back into the trace.
void EditTraceStyle(TraceConfigClass& trace, TraceStyleView& dialog);

}  // namespace graph
