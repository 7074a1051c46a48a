/*
 * Checks how the bytes of a tips file become a list of tips, how a random draw becomes a position
 * in that list, and how TipOfDay joins the two. The draw source is passed in as a function, so
 * fixed draws make the chosen tip predictable.
 */
#include <gtest/gtest.h>

#include "DialogsTestEnv.h"
#include "dialogs/Tips.h"
#include "platform/ErrorReport.h"

using namespace dialogs;

using TipsTests = DialogsTest;

TEST_F(TipsTests, LinesOfTheFileAreTheTips) {
  struct Case {
    std::string bytes;
    std::vector<std::string> tips;
  };
  // The file is read as single-byte text and handed on as UTF-8, so byte E9 becomes C3 A9. An
  // empty file is a valid list without tips, unlike a missing one, which gives no list.
  const Case cases[] = {
      {"Only tip\r\n", {"Only tip"}},
      {"One\r\n\r\nThree\r\n", {"One", "", "Three"}},
      {"One\r\nLast without end", {"One", "Last without end"}},
      {"  kept as written  \r\n", {"  kept as written  "}},
      {"Caf\xe9\r\n", {"Caf\xc3\xa9"}},
      {"", {}},
  };
  for (const auto& k : cases) {
    auto tips = LoadTips(home.Write("TIPOFDAY.TXT", k.bytes));
    ASSERT_TRUE(tips);
    EXPECT_EQ(*tips, k.tips) << k.bytes;
  }
  EXPECT_FALSE(LoadTips(""));
  EXPECT_FALSE(LoadTips(home / "none.txt"));
  EXPECT_FALSE(LoadTips(home.Path()));  // a folder is no tips file
}

// Each of four tips owns a quarter of the range: 0.2499 * 4 is just under 1 and gives 0, while
// 0.25 * 4 gives 1. A draw of 1.0 would land on 4, past the end, and has to be held at 3.
TEST_F(TipsTests, PickCoversEveryPositionEvenly) {
  EXPECT_EQ(PickTip(0, [] { return 0.7; }), 0u);
  EXPECT_EQ(PickTip(4, [] { return 0.0; }), 0u);
  EXPECT_EQ(PickTip(4, [] { return 0.2499; }), 0u);
  EXPECT_EQ(PickTip(4, [] { return 0.25; }), 1u);
  EXPECT_EQ(PickTip(4, [] { return 0.9999999; }), 3u);
  EXPECT_EQ(PickTip(4, [] { return 1.0; }), 3u);
}

TEST_F(TipsTests, TipWindowStateFollowsTheFile) {
  // With three lines, 0.6 * 3 = 1.8 picks index 1 and 0.1 * 3 = 0.3 picks index 0.
  std::vector<double> draws = {0.6, 0.1};
  size_t n = 0;
  TipOfDay tip([&] { return draws[n++ % draws.size()]; });
  ASSERT_TRUE(tip.Load(home.Write("t.txt", "A\r\n\r\nC")));
  EXPECT_EQ(tip.Text(), "");  // 0.6 of three: the empty line
  tip.Next();
  EXPECT_EQ(tip.Text(), "A");

  TipOfDay one([] { return 0.99; });
  ASSERT_TRUE(one.Load(home.Write("one.txt", "Just this\r\n")));
  one.Next();
  EXPECT_EQ(one.Text(), "Just this");

  TipOfDay missing;
  EXPECT_FALSE(missing.Load(home / "TIPOFDAY.TXT.none"));
  EXPECT_EQ(missing.Text(), TipsMissingText());
  missing.Next();
  EXPECT_EQ(missing.Text(), TipsMissingText());
  EXPECT_EQ(TipsMissingText(),
            "That the TIPOFDAY.TXT file was not found? \r\n\r\nCreate a text file named TIPOFDAY.TXT using NotePad with "
            "1 tip per line. Then place it in the same directory as the application. ");

  TipOfDay empty;
  ASSERT_TRUE(empty.Load(home.Write("empty.txt", "")));
  EXPECT_EQ(empty.Text(), "");
}

TEST_F(TipsTests, DeliveredTipsFileHoldsTips) {
  auto tips = LoadTips(GALVORA_TIPS_FILE);
  ASSERT_TRUE(tips);
  EXPECT_GE(tips->size(), 10u);
  for (const auto& t : *tips) EXPECT_FALSE(t.empty());
}
