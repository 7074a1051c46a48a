/*
 * Fills a graph configuration with the values a new graph starts from. ApplyGraphDefaults writes
 * fixed values first, takes colours and the live array size from the options, and ends with
 * ApplyDefaultGraphFile, whose style settings win where both set a value. The traces are reached
 * by moving the configuration's own TraceIndex, so a caller must set that index again before it
 * uses a trace.
 */
#include "graph/GraphDefaults.h"

#include <array>

#include "shared/AxisTables.h"
#include "shared/DbgTrace.h"
#include "shared/Folders.h"
#include "shared/GraphOptions.h"
#include "shared/TextHelpers.h"
#include "platform/CurrentUi.h"

namespace {

// 1 January 1970 as a date value.
constexpr double kUnixEpochDate = 25569;

// The lowest byte is red: 255 is pure red, 65280 (0x00FF00) green and 16711680 (0xFF0000) blue.
constexpr std::array<int32_t, GraphConfigClass::kTraces> kTraceColours{
    255, 65280, 16711680, 65535, 16711935, 16776960, 12632256, 8421504};

std::string AxisTitle(platform::Ui& ui, int16_t code, int16_t timeScale, int16_t temperatureUnit) {
  return GetAxisName(ui, code) + GetAxisUnits(ui, code, false, false, timeScale, temperatureUnit);
}

// Lays the style of the user's default graph file over a new graph; a file
// that is missing or will not load changes nothing.
void ApplyDefaultGraphFile(platform::Ui& ui, GraphConfigClass& g, bool realTime, const std::string& defaultGraphFile) {
  const std::string path = TrimString(defaultGraphFile);
  if (!FileExists(path)) return;
  // The file is read into a separate object, so a load that fails part way leaves the new graph
  // untouched.
  GraphConfigClass style;
  if (!style.Load(ui, path, nullptr)) return;
  g.SetGraphPlotted(false);
  for (int16_t k = 0; k < GraphConfigClass::kTraces; ++k) {
    g.SetTraceIndex(k);
    // Each configuration has its own index, and both must move together or one trace would take
    // another's style.
    style.SetTraceIndex(k);
    auto to = g.TraceConfig();
    auto from = style.TraceConfig();
    to->SetStyle(from->Style());
    to->SetThickness(from->Thickness());
    to->SetSymbol(from->Symbol());
    to->SetColour(from->Colour());
  }
  g.SetLegend(style.Legend());
  g.SetTitleSize(style.TitleSize());
  g.SetTitleFont(style.TitleFont());
  g.SetTitleBold(style.TitleBold());
  // A live graph keeps the cursor switched off, whatever the file says.
  if (!realTime) g.SetCursor(style.Cursor());
  g.SetGrid(style.Grid());
  g.SetGridMinor(style.GridMinor());
  g.SetIsotropic(style.Isotropic());
  g.SetInvertYAxis(style.InvertYAxis());
}

}  // namespace

// The choice is a position in the table: 3 gives 500 points. A negative choice, or one of 6 and
// above, gives 10000.
int32_t RealTimeArraySize(int16_t maxRtPoints) {
  static constexpr std::array<int32_t, 6> kSizes{10, 50, 100, 500, 1000, 5000};
  if (maxRtPoints >= 0 && maxRtPoints < static_cast<int16_t>(kSizes.size()))
    return kSizes[static_cast<size_t>(maxRtPoints)];
  return 10000;
}

// An index outside 0..7 throws std::out_of_range.
int32_t DefaultTraceColour(int k) { return kTraceColours.at(static_cast<size_t>(k)); }

bool ApplyGraphDefaults(platform::Ui& ui, GraphConfigClass& g, bool realTime, const GraphOptionsType& options,
                        int16_t temperatureUnit) {
  if (!realTime) DbgBox("Setting defaults historic");
  g.SetFirstTime(true);
  g.SetGraphPlotted(false);
  g.SetRealTime(realTime);
  for (int16_t k = 0; k < GraphConfigClass::kTraces; ++k) {
    g.SetTraceIndex(k);
    auto t = g.TraceConfig();
    t->SetDataFileDateTimeStamp(kUnixEpochDate);
    t->SetAttachToY2Axis(false);
    t->SetEnabled(false);
    t->SetCompleted(false);
    t->SetDataFile("");
    t->SetFraFile("");
    t->SetLegend("");
    t->SetStyle(1);
    t->SetThickness(2);
    t->SetSymbol(1);
    t->SetStepNumber(0);
    t->SetStepRepeatNumber(0);
    t->SetCycleNumber(0);
    t->SetDateTimeMode(true);
  }
  for (int16_t k = 0; k < GraphConfigClass::kTraces; ++k) {
    g.SetTraceIndex(k);
    g.TraceConfig()->SetColour(DefaultTraceColour(k));
  }
  // A historic graph starts with its first trace switched on; a live graph starts with none
  // enabled.
  if (!realTime) {
    g.SetTraceIndex(0);
    g.TraceConfig()->SetEnabled(true);
  }
  g.SetPlotType(0);
  g.SetTimeAllowed(true);
  g.SetXAxisType(0);
  g.SetYAxisType(1);
  g.SetY2AxisType(2);
  // The titles are set for a live graph only. A historic graph keeps those it already holds.
  if (realTime) {
    g.SetXAxisTitle(AxisTitle(ui, 0, options.GraphTimeScale, temperatureUnit));
    g.SetYAxisTitle(AxisTitle(ui, 1, options.GraphTimeScale, temperatureUnit));
    g.SetY2AxisTitle(AxisTitle(ui, 2, options.GraphTimeScale, temperatureUnit));
  }
  g.SetXAxisScaleAuto(true);
  g.SetYAxisScaleAuto(true);
  g.SetY2AxisScaleAuto(true);
  g.SetY2AxisEnabled(false);
  g.SetLegend(true);
  g.SetBackgroundColour(options.GraphBackColour);
  g.SetTextColour(options.GraphTextColour);
  g.SetCursorColour(options.GraphCursorColour);
  g.SetGridColour(options.GraphGridColour);
  g.SetGraphTitle("");
  g.SetTitleSize(10);
  g.SetTitleFont("Arial");
  g.SetTitleBold(false);
  if (realTime) g.SetArraySize(RealTimeArraySize(options.MaxRtPoints));
  g.SetCursor(!realTime);
  g.SetGrid(true);
  g.SetGridMinor(false);
  g.SetIsotropic(true);
  g.SetInvertYAxis(true);
  // This has to come last, as the fixed values above would otherwise overwrite the user's style.
  ApplyDefaultGraphFile(ui, g, realTime, options.DefaultGraphFile);
  return !realTime;
}
