#include <gtest/gtest.h>

#include "dialogs/Welcome.h"

using namespace dialogs;

TEST(StartQuestion, AskedAtTheUsersActivationOnly) {
  StartQuestionGate gate;
  EXPECT_FALSE(gate.Activated(false, 3));  // a tick missing
  EXPECT_FALSE(gate.Activated(true, 0));   // no experiment
  ASSERT_TRUE(gate.Activated(true, 1));
  gate.Asking();
  gate.Deactivated();  // the box takes the focus
  EXPECT_FALSE(gate.Activated(true, 1));
  gate.Answered();  // No
  // The focus coming back as the box closes is no new activation.
  EXPECT_FALSE(gate.Activated(true, 1));
  EXPECT_FALSE(gate.Activated(true, 1));
  // The user clicks elsewhere and back: asked again.
  gate.Deactivated();
  EXPECT_TRUE(gate.Activated(true, 1));
}
