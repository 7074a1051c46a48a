#pragma once
// The graphs: which open when a run starts, how they look and how they
// behave (the options dialog's "Graphics" page and the graph settings of
// its other pages).
// One area of the user's preferences (shared/Options.h); a source that
// needs only this area includes only this header.
#include <cstdint>
#include <string>

// Empty, 0 and false until LoadOptions.
struct GraphOptionsType {
  bool ShowNewGraph = false;
  bool ShowSecondGraph = false;
  bool ShowThirdGraph = false;
  bool PromptForGraphSetup = false;
  std::string DefaultGraphFile;
  bool PreserveTempSweepGraphs = false;
  int16_t GraphCursorDecimalPlaces = 0;
  int16_t GraphColourScheme = 0;
  int32_t GraphBackColour = 0;   // colours are 0x00BBGGRR
  int32_t GraphGridColour = 0;
  int32_t GraphTextColour = 0;
  int32_t GraphCursorColour = 0;
  int16_t GraphTimeScale = 0;
  bool LinearExponent = false;
  bool EngCursor = false;
  int16_t MaxRtPoints = 0;
  bool ForceLandscapePrint = false;
  int16_t GraphWidth = 0;
  bool CloseGraph = false;
  bool AutoArrange = false;
  bool Complex = false;
};
