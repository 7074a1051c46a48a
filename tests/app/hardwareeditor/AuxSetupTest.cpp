// Auxiliary voltage inputs linked to main channels: fitted inputs only, at
// most four to a channel, by Link Channels, Link All 1-to-1 and dropping.
#include <gtest/gtest.h>

#include "hardware/Unit.h"
#include "hardwareeditor/AuxSetup.h"

using namespace hwedit;

namespace {

// Keeps the order of the rows, so the comparisons below check the order in the tree as well as the
// parent of each row.
std::vector<std::string> Under(const std::vector<TreeRow>& rows, const std::string& parent) {
  std::vector<std::string> keys;
  for (const TreeRow& r : rows)
    if (r.parent == parent) keys.push_back(r.key);
  return keys;
}

}  // namespace

TEST(AuxSetup, TreeShowsFittedInputsUnderTheirChannels) {
  UnitClass u;
  // Slots count from 0 but channel links from 1, with 0 for no link: slot 2 linked to channel 1 is
  // "opv02" under "mch00".
  u.AuxVChannelAt(2).SetUsedWithMainChannel(1);
  u.AuxVChannelAt(9).SetUsedWithMainChannel(1);  // not fitted with 8 inputs
  u.AuxVChannelAt(5).SetUsedWithMainChannel(9);  // beyond the channels: not shown
  AuxSetupModel m(u, 8);
  const auto rows = m.Rows();
  EXPECT_EQ(rows[0], (TreeRow{"btu", "", "Norvane 7350/7360", "btu"}));
  EXPECT_EQ(Under(rows, "mch00"), std::vector<std::string>{"opv02"});
  // Fitted inputs without a link stand under the unit, after the channels. opv02 is missing as it
  // sits under mch00, and opv05 as its link to channel 9 keeps it out of both places.
  EXPECT_EQ(Under(rows, "btu"), (std::vector<std::string>{"mch00", "mch01", "mch02", "mch03", "mch04", "mch05", "mch06",
                                                           "mch07", "opv00", "opv01", "opv03", "opv04", "opv06",
                                                           "opv07"}));
}

// The cases share one unit and run in order, each building on the links left before it. Inputs 1
// to 4 fill mch02, so the fifth link and both drops there are refused; unlinking opv01 makes the
// room that opv04 then takes.
TEST(AuxSetup, LinkUnlinkAndDrop) {
  UnitClass u;
  AuxSetupModel m(u, 8);
  struct Case {
    const char* action;
    std::string key, target;
    int input;
    bool beep;
    std::string message;
    bool changed;
  } cases[] = {
      {"link", "btu", "", 1, true, "", false},
      {"link", "opv00", "", 1, true, "You need to select a main channel", false},
      {"link", "mch02", "", 1, false, "", true},
      {"link", "mch02", "", 2, false, "", true},
      {"link", "mch02", "", 3, false, "", true},
      {"link", "mch02", "", 4, false, "", true},
      {"link", "mch02", "", 5, false, AuxSetupModel::kChannelFull, false},
      {"drop", "opv04", "mch02", 0, false, AuxSetupModel::kChannelFull, false},
      {"drop", "opv00", "mch02", 0, false, AuxSetupModel::kChannelFull, false},  // already there, four held
      {"link", "mch03", "", 9, true, "Auxiliary voltage channel 9 is not fitted to this unit", false},
      {"unlink", "mch02", "", 0, true, "You need to select an auxiliary voltage channel", false},
      {"unlink", "opv01", "", 0, false, "", true},
      {"drop", "opv04", "mch02", 0, false, "", true},
      {"drop", "opv05", "btu", 0, false, "", false},
      {"drop", "opv05", "opv04", 0, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.key + " " + c.target + " " + std::to_string(c.input));
    AuxSetupModel::Answer a;
    // Link takes the channel's key and an input number from 1, while Unlink and Drop take the
    // input's own key: input 1 is "opv00".
    if (std::string(c.action) == "link") a = m.Link(c.key, c.input);
    else if (std::string(c.action) == "unlink") a = m.Unlink(c.key);
    else a = m.Drop(c.key, c.target);
    EXPECT_EQ(a.beep, c.beep);
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(a.changed, c.changed);
  }
  // Read from the unit itself with no step to apply the changes, so the model must work on u
  // directly. mch02 is stored as channel 3.
  EXPECT_EQ(u.AuxVChannelAt(4).UsedWithMainChannel(), 3);
  EXPECT_EQ(u.AuxVChannelAt(1).UsedWithMainChannel(), 0);
}

TEST(AuxSetup, LinkAllLinksFittedInputsWhereThereIsRoom) {
  struct Case {
    int fitted;
    std::vector<int> links;  // inputs 1..16 afterwards
  } cases[] = {
      {4, {1, 2, 3, 4, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
      {8, {0, 2, 3, 4, 5, 6, 7, 8, 1, 1, 1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    UnitClass u;
    // Inputs 9-12 are linked to channel 1 but not fitted: they take no
    // room. With 8 fitted, inputs 5-8 fill channel 1, so input 1 stays
    // unlinked and inputs 5-8 move to their own channels.
    for (int v = 8; v < 12; ++v) u.AuxVChannelAt(v).SetUsedWithMainChannel(1);
    // Fills channel 1 with fitted inputs. Input 1 has its turn before they move away and isn't
    // tried again, hence its 0.
    if (c.fitted == 8)
      for (int v = 4; v < 8; ++v) u.AuxVChannelAt(v).SetUsedWithMainChannel(1);
    AuxSetupModel m(u, c.fitted);
    m.LinkAll();
    std::vector<int> links;
    // Reads all 16 slots, fitted or not, to show that LinkAll leaves the links of inputs 9-12 at
    // 1.
    for (int v = 0; v < 16; ++v) links.push_back(u.AuxVChannelAt(v).UsedWithMainChannel());
    EXPECT_EQ(links, c.links) << c.fitted;
    m.UnlinkAll();
    // Unlike LinkAll, UnlinkAll also reaches inputs that aren't fitted: 9-12 drop from 1 to 0 too.
    for (int v = 0; v < 16; ++v) EXPECT_EQ(u.AuxVChannelAt(v).UsedWithMainChannel(), 0);
  }
}
