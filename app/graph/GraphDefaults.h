#pragma once
// The values a new graph starts from: fixed defaults for a live or a
// historic graph, the four graph colours of the graph options, and the
// style of the user's default graph file (the options' DefaultGraphFile)
// laid over them when that file exists. The graph window's
// SetGraphDefaultsRealTime and SetGraphDefaultsHistoric call
// ApplyGraphDefaults and switch their chart's first label to the
// visibility it returns.
#include <cstdint>

#include "graph/GraphConfig.h"

struct GraphOptionsType;

// Points a live trace keeps (ArraySize) for the options' MaxRtPoints choice.
int32_t RealTimeArraySize(int16_t maxRtPoints);

// Colour of trace k (0..7) on a new graph, 0x00BBGGRR.
int32_t DefaultTraceColour(int k);

// Sets the defaults of a new live (realTime) or historic graph from the
// graph options; returns whether the chart's first label is shown (hidden
// on a live graph until it becomes historic). The default graph file's
// load shows its status on `ui`.
bool ApplyGraphDefaults(platform::Ui& ui, GraphConfigClass& GraphConfig, bool realTime,
                        const GraphOptionsType& options, int16_t temperatureUnit);
