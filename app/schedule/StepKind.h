#pragma once
// The kinds of step a schedule holds, each declared once here with what
// it is; the places that act on a step's kind (the editor's forms and
// tree, validation, the unit commands, the status grid, the time-left
// estimate, the waveform) go through VisitStepKind. It hands the visitor
// the kind's tag, and a visitor without an overload for a kind does not
// compile: a new kind here makes the compiler name every place that has
// not learnt it.
//
//   VisitStepKind(step.StepType, Overloaded{
//       [](stepkind::Normal) { ... }, [](stepkind::Rest) { ... },
//       [](stepkind::Impedance) { ... }, [](stepkind::Loop) { ... },
//       [](stepkind::Complex) { ... }, [](stepkind::Unknown) { ... }});
#include <cstdint>

#include "shared/StepTypeCodes.h"

namespace stepkind {

// A step the unit runs: it gets a step number and its commands.
struct Normal {  // a constant level, ramp or pulse train (SubType: SignalTypeCode)
  static constexpr StepTypeCode kCode = StepTypeNormal;
  static constexpr bool kUnitStep = true;
};
struct Rest {  // no signal: the cell at open circuit (or held by the mode)
  static constexpr StepTypeCode kCode = StepTypeRest;
  static constexpr bool kUnitStep = true;
};
struct Impedance {  // a frequency sweep or spectral analysis
  static constexpr StepTypeCode kCode = StepTypeImpedance;
  static constexpr bool kUnitStep = true;
};
// Not run by the unit.
struct Loop {  // a loop's start or end marker (SubType: LoopMarkerCode)
  static constexpr StepTypeCode kCode = StepTypeLoop;
  static constexpr bool kUnitStep = false;
};
struct Complex {  // offered by the step-type dialog, not implemented
  static constexpr StepTypeCode kCode = StepTypeComplex;
  static constexpr bool kUnitStep = false;
};
// A stored code no kind has (a damaged or foreign schedule).
struct Unknown {
  int16_t code = 0;
  static constexpr bool kUnitStep = false;
};

}  // namespace stepkind

// Calls the visitor with the tag of the kind `stepType` names.
template <class Visitor>
decltype(auto) VisitStepKind(int16_t stepType, Visitor&& visitor) {
  switch (stepType) {
    case StepTypeNormal: return visitor(stepkind::Normal{});
    case StepTypeRest: return visitor(stepkind::Rest{});
    case StepTypeImpedance: return visitor(stepkind::Impedance{});
    case StepTypeLoop: return visitor(stepkind::Loop{});
    case StepTypeComplex: return visitor(stepkind::Complex{});
    default: return visitor(stepkind::Unknown{stepType});
  }
}

// Lambdas joined into one visitor.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Whether a stored code names a kind of step.
inline bool IsKnownStepType(int16_t stepType) {
  return VisitStepKind(stepType, Overloaded{[](stepkind::Unknown) { return false; }, [](auto) { return true; }});
}

// Whether steps of this type are run by the unit: numbered and sent.
inline bool IsUnitStep(int16_t stepType) {
  return VisitStepKind(stepType, [](auto kind) { return decltype(kind)::kUnitStep; });
}
