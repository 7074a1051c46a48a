// The raw command window's reply text: a unit's reply code is read out in
// words, an analyser's own answer is shown as it came, without line ends.
#include <gtest/gtest.h>

#include "link/InstrumentTools.h"
#include "platform/CurrentUi.h"
#include "support/ScriptedUi.h"

namespace {

TEST(ShownReply, OnlyAUnitsReplyCodeIsReadOut) {
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use{&ui};
  const struct {
    const char* reply;
    const char* shown;
  } cases[] = {
      {"00:Norvane 7350E", "00:Norvane 7350E   (Command received ok)"},
      {"00:Norvane 7350E\r\n", "00:Norvane 7350E   (Command received ok)"},
      {"01:SN5;", "01:SN5;   (The command was not recognised by the instrument\r\n    Step number)"},
      {"LAB01\n", "LAB01"},
      {"LAB01\r\n", "LAB01"},
      {"1.234E+00,5.6E-01\n", "1.234E+00,5.6E-01"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(linktools::ShownReply(platform::ui(), c.reply), c.shown) << c.reply;
}

}  // namespace
