// The trace style dialog's lists and how its caller writes the choices back.
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include "graph/TraceStyle.h"

namespace {

using namespace graph;

// Checks how stored trace codes map to list positions, and what EditTraceStyle writes back to a
// trace, without opening a real dialog. The view's setters record what EditTraceStyle loads,
// ShowModal runs the scripted user on those same fields, and the getters then return whatever the
// fields hold.
class ScriptedStyleView : public TraceStyleView {
 public:
  int32_t colour = -1;
  // -2 is neither a list position nor the -1 for no selection, so a setter that was never called
  // fails the symbol check below.
  int thickness = -2, symbol = -2, style = -2;
  std::function<void(ScriptedStyleView&)> user;
  bool ok = false;
  void SetColour(int32_t c) override { colour = c; }
  int32_t Colour() const override { return colour; }
  void SetThicknessPosition(int p) override { thickness = p; }
  int ThicknessPosition() const override { return thickness; }
  void SetSymbolPosition(int p) override { symbol = p; }
  int SymbolPosition() const override { return symbol; }
  void SetStylePosition(int p) override { style = p; }
  int StylePosition() const override { return style; }
  void ShowModal() override {
    // Calling an empty std::function throws, so a case without a user leaves the fields as loaded.
    if (user) user(*this);
  }
  bool OkPressed() const override { return ok; }
};

TEST(TraceStyle, StoredCodesAndListPositions) {
  // Codes count from 1 and positions from 0: in a list of three, code 3 gives position 2 and code
  // 4 gives -1.
  const std::tuple<int16_t, int, int> cases[] = {{1, 3, 0}, {3, 3, 2}, {4, 3, -1}, {0, 6, -1},
                                                 {-1, 6, -1}, {6, 6, 5}, {11, 11, 10}, {12, 11, -1}};
  for (auto [code, count, position] : cases) EXPECT_EQ(TraceStyleListPosition(code, count), position) << code;
  EXPECT_EQ(TraceStyleCode(7, 1), 8);   // "Horizonta Line"
  EXPECT_EQ(TraceStyleCode(-1, 42), 42);  // nothing chosen: the stored code stays
  EXPECT_STREQ(kDataPointSymbolItems[7], "Horizonta Line");
  EXPECT_STREQ(kTraceStyleItems[5], "Dash Dot");
}

TEST(TraceStyle, OkTakesTheChoicesAndCancelNothing) {
  struct Case {
    bool ok;
    std::function<void(ScriptedStyleView&)> user;
    int32_t colour;
    int16_t thickness, symbol, style;
  };
  const Case cases[] = {
      {true, nullptr, 0x123456, 2, 99, 4},  // OK without a choice: all kept, 99 too
      {true,
       [](ScriptedStyleView& v) {
         v.colour = 0xFF;
         // Positions 2, 7 and 5 come back as codes 3, 8 and 6; the colour is stored unchanged.
         v.thickness = 2;
         v.symbol = 7;
         v.style = 5;
       },
       0xFF, 3, 8, 6},
      {false, [](ScriptedStyleView& v) { v.colour = 0xFF; v.thickness = 0; }, 0x123456, 2, 99, 4},
  };
  for (const Case& c : cases) {
    TraceConfigClass t;
    t.SetColour(0x123456);
    t.SetThickness(2);
    t.SetSymbol(99);
    t.SetStyle(4);
    ScriptedStyleView v;
    v.ok = c.ok;
    v.user = c.user;
    EditTraceStyle(t, v);
    // Only an unscripted case is sure to still hold the loaded position, since a script may
    // overwrite it.
    if (!c.user) {
      EXPECT_EQ(v.symbol, -1);  // a code outside the list selects nothing
    }
    EXPECT_EQ(t.Colour(), c.colour);
    EXPECT_EQ(t.Thickness(), c.thickness);
    EXPECT_EQ(t.Symbol(), c.symbol);
    EXPECT_EQ(t.Style(), c.style);
  }
}

}  // namespace
