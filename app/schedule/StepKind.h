#pragma once
// The kinds of step a schedule holds. Each kind declares what it is in its
// own header in schedule/kinds/ (its stored code, whether the unit runs it,
// its step-type button, its row picture, its status text and colour, what
// its time left follows from, its checks before sending); StepKinds below
// lists them, and every kind is checked against StepKindDescriptor, so a
// kind that leaves something out does not compile.
//
// The places that act on a kind's data go through VisitStepKind with one
// generic handler; the places whose work is a kind's own (the unit
// commands, the editor's form) keep one handler per kind, and a visitor
// without an overload for a kind does not compile: a new kind makes the
// compiler name every place that has not learnt it.
//
//   VisitStepKind(step.StepType, Overloaded{
//       [](stepkind::Normal) { ... }, [](stepkind::Rest) { ... },
//       [](stepkind::Impedance) { ... }, [](stepkind::Loop) { ... },
//       [](stepkind::Complex) { ... }, [](stepkind::Unknown) { ... }});
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "schedule/kinds/Complex.h"
#include "schedule/kinds/Impedance.h"
#include "schedule/kinds/Loop.h"
#include "schedule/kinds/Normal.h"
#include "schedule/kinds/Rest.h"
#include "schedule/kinds/StepKindParts.h"
#include "shared/StepTypeCodes.h"

namespace stepkind {

template <StepKindDescriptor... Kinds>
struct KindList {
  // No two kinds share a stored code.
  static constexpr bool DistinctCodes() {
    const int16_t codes[] = {Kinds::kCode...};
    for (size_t i = 0; i < sizeof...(Kinds); ++i)
      for (size_t j = i + 1; j < sizeof...(Kinds); ++j)
        if (codes[i] == codes[j]) return false;
    return true;
  }
};

// Every kind of step, in the order the step-type dialog offers them.
using StepKinds = KindList<Normal, Rest, Impedance, Loop, Complex>;
static_assert(StepKinds::DistinctCodes(), "two kinds of step declare the same stored code");

// A stored code no kind has (a damaged or foreign schedule).
struct Unknown {
  int16_t code = 0;
  static constexpr bool kUnitStep = false;
};

template <class Visitor, class... Kinds>
decltype(auto) Visit(int16_t stepType, Visitor&& visitor, KindList<Kinds...>) {
  using Result = decltype(visitor(Unknown{}));
  if constexpr (std::is_void_v<Result>) {
    if (!((stepType == Kinds::kCode ? (visitor(Kinds{}), true) : false) || ...)) visitor(Unknown{stepType});
  } else {
    Result result{};
    if (!((stepType == Kinds::kCode ? (result = visitor(Kinds{}), true) : false) || ...))
      result = visitor(Unknown{stepType});
    return result;
  }
}

// Calls f with each kind's tag, in StepKinds' order.
template <class F, class... Kinds>
void ForEach(F&& f, KindList<Kinds...>) {
  (f(Kinds{}), ...);
}

}  // namespace stepkind

// Calls the visitor with the tag of the kind `stepType` names.
template <class Visitor>
decltype(auto) VisitStepKind(int16_t stepType, Visitor&& visitor) {
  return stepkind::Visit(stepType, visitor, stepkind::StepKinds{});
}

// Calls f with the tag of every kind of step.
template <class F>
void ForEachStepKind(F&& f) {
  stepkind::ForEach(f, stepkind::StepKinds{});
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
