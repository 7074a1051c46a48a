// The kinds of step: each stored code reaches the kind that declares it,
// every other code the unknown kind, and what the kinds declare is what
// the editor, the unit and the status grid have always shown.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "schedule/Step.h"
#include "schedule/StepKind.h"

namespace {

// Both the expected rows of the table and the observed result take this shape, so the two can be
// compared field by field. The texts are never null here: a kind without one is held as "".
struct KindCase {
  int16_t code;
  bool known;
  bool unitStep;
  const char* button;    // step-type dialog, "" for none
  const char* activity;  // status grid, "" for by the current
  bool byFrequencies;
};

// The code's kind as seen through the descriptor list.
KindCase Described(int16_t code) {
  // The overload for stepkind::Unknown is an exact non-template match, so it wins over the generic
  // lambda. The generic body is therefore instantiated only for kinds that declare kCode, kChoice
  // and the other constants. Both lambdas return KindCase, which gives the visit a single result
  // type.
  return VisitStepKind(code, Overloaded{[&](stepkind::Unknown u) {
                                          EXPECT_EQ(u.code, code);
                                          return KindCase{code, false, false, "", "", false};
                                        },
                                        [&](auto kind) {
                                          using Kind = decltype(kind);
                                          EXPECT_EQ(Kind::kCode, code);
                                          // A null button or activity text is turned into ""
                                          // because EXPECT_STREQ treats a null pointer and an
                                          // empty string as different.
                                          return KindCase{code,
                                                          true,
                                                          Kind::kUnitStep,
                                                          Kind::kChoice.button ? Kind::kChoice.button : "",
                                                          Kind::kActivity.text ? Kind::kActivity.text : "",
                                                          Kind::kTimeLeft == stepkind::TimeLeftBy::Frequencies};
                                        }});
}

TEST(StepKinds, EachStoredCodeReachesTheKindThatDeclaresIt) {
  // StepTypeNone and StepTypeImport have names but no kind, so they are expected as unknown, just
  // like 7, -1 and 32767. StepTypeComplex is a known kind without a button.
  const KindCase cases[] = {
      {StepTypeNone, false, false, "", "", false},
      {StepTypeNormal, true, true, "btnSignal", "", false},
      {StepTypeRest, true, true, "btnRest", "Resting", false},
      {StepTypeImpedance, true, true, "btnImpedance", "Impedance", true},
      {StepTypeLoop, true, false, "btnLoop", "", false},
      {StepTypeImport, false, false, "", "", false},
      {StepTypeComplex, true, false, "", "", false},
      {7, false, false, "", "", false},
      {-1, false, false, "", "", false},
      {32767, false, false, "", "", false},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    const KindCase d = Described(c.code);
    EXPECT_EQ(d.known, c.known);
    // The two predicates are asked separately from the visit, so a kind added to one side but not
    // the other fails here.
    EXPECT_EQ(IsKnownStepType(c.code), c.known);
    EXPECT_EQ(d.unitStep, c.unitStep);
    EXPECT_EQ(IsUnitStep(c.code), c.unitStep);
    EXPECT_STREQ(d.button, c.button);
    EXPECT_STREQ(d.activity, c.activity);
    EXPECT_EQ(d.byFrequencies, c.byFrequencies);
  }
}

TEST(StepKinds, AreListedOnceEachWithTheirOwnCodeInTheDialogsOrder) {
  std::vector<int16_t> codes;
  std::vector<std::string> buttons;
  ForEachStepKind([&](auto kind) {
    using Kind = decltype(kind);
    codes.push_back(Kind::kCode);
    if (Kind::kChoice.button) buttons.push_back(Kind::kChoice.button);
  });
  // A set drops duplicates, so equal sizes mean that no code is listed twice.
  EXPECT_EQ(std::set<int16_t>(codes.begin(), codes.end()).size(), codes.size());
  // Vector equality also fixes the order of the buttons. Kinds whose button is null were skipped
  // above and may stand anywhere in the list.
  EXPECT_EQ(buttons, (std::vector<std::string>{"btnSignal", "btnRest", "btnImpedance", "btnLoop"}));
}

TEST(StepKinds, RowPicturesFollowTheSubType) {
  struct Case {
    // The sub-type matters only for some kinds: a rest step gives "rest" even for sub-type 9,
    // while a normal step with 4 or -1 has no picture.
    int16_t type, sub;
    const char* picture;  // null: a sub-type the kind does not have
  };
  const Case cases[] = {
      {StepTypeNormal, SignalConstant, "constant"}, {StepTypeNormal, SignalRamp, "ramp"},
      {StepTypeNormal, SignalPulseSquare, "square"}, {StepTypeNormal, SignalPulseTriangular, "triang"},
      {StepTypeNormal, 4, nullptr},                 {StepTypeNormal, -1, nullptr},
      {StepTypeRest, 9, "rest"},                    {StepTypeImpedance, 0, "imped"},
      {StepTypeLoop, LoopStart, "loopstart"},       {StepTypeLoop, LoopEnd, "loopend"},
      {StepTypeLoop, 2, nullptr},                   {StepTypeComplex, 0, "complex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.sub));
    // An unknown type answers "?" rather than null; otherwise it would satisfy the rows that
    // expect null. The explicit return types let both lambdas agree.
    const char* picture = VisitStepKind(c.type, Overloaded{[](stepkind::Unknown) -> const char* { return "?"; },
                                                           [&](auto kind) -> const char* {
                                                             return decltype(kind)::RowPicture(c.sub);
                                                           }});
    if (c.picture)
      EXPECT_STREQ(picture, c.picture);
    else
      EXPECT_EQ(picture, nullptr);
  }
}

}  // namespace
