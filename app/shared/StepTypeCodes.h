#pragma once
// The codes a schedule file stores for a step's type and sub-type (what
// each kind of step is: schedule/StepKind.h).
#include <cstdint>

enum StepTypeCode : int16_t {
  StepTypeNone = 0,
  StepTypeNormal = 1,
  StepTypeRest = 2,
  StepTypeImpedance = 3,
  StepTypeLoop = 4,
  StepTypeImport = 5,   // a choice of the step-type dialog only, never stored
  StepTypeComplex = 6,  // offered by the dialog, not implemented
};

// SubType of a normal step.
enum SignalTypeCode : int16_t { SignalConstant = 0, SignalRamp = 1, SignalPulseSquare = 2, SignalPulseTriangular = 3 };
// SubType of a loop marker.
enum LoopMarkerCode : int16_t { LoopStart = 0, LoopEnd = 1 };
