/*
 * Translates between a trace's stored style codes, which count from 1, and list positions, which
 * count from 0, and runs one edit of a trace through a dialog view.
 */
#include "graph/TraceStyle.h"

namespace graph {

int TraceStyleListPosition(int16_t code, int count) { return code >= 1 && code <= count ? code - 1 : -1; }

int16_t TraceStyleCode(int position, int16_t stored) {
  return position < 0 ? stored : static_cast<int16_t>(position + 1);
}

void EditTraceStyle(TraceConfigClass& trace, TraceStyleView& dialog) {
  dialog.SetColour(trace.Colour());
  dialog.SetThicknessPosition(TraceStyleListPosition(trace.Thickness(), kTraceThicknessItems.size()));
  dialog.SetSymbolPosition(TraceStyleListPosition(trace.Symbol(), kDataPointSymbolItems.size()));
  dialog.SetStylePosition(TraceStyleListPosition(trace.Style(), kTraceStyleItems.size()));
  dialog.ShowModal();
  if (!dialog.OkPressed()) return;
  trace.SetColour(dialog.Colour());
  // The stored value goes in as the fallback, so a thickness of 5, shown as no selection, is still
  // 5 after OK.
  trace.SetThickness(TraceStyleCode(dialog.ThicknessPosition(), trace.Thickness()));
  trace.SetSymbol(TraceStyleCode(dialog.SymbolPosition(), trace.Symbol()));
  trace.SetStyle(TraceStyleCode(dialog.StylePosition(), trace.Style()));
}

}  // namespace graph
