// The experiment editor window's size rules offscreen: it never shrinks
// below 6000 x 4000 twips, its buttons drop their pictures below an inner
// height of 6500 twips and never grow taller than 1000 twips.
#include <QPushButton>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "experimenteditor/frmExp.h"
#include "platform/qt/Pictures.h"
#include "support/QtTestApp.h"
#include "support/Screenshot.h"

namespace {

class ExpLayoutTest : public exptest::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    testsupport::QtTestApp();
    platform::UseIconTheme();
  }
};

TEST_F(ExpLayoutTest, SmallWindowKeepsItsMinimumAndShowsCaptionsAlone) {
  frmExp w;
  w.show();
  w.resize(700, 600);  // 9000 twips high
  EXPECT_GT(w.btnSaveAs->iconSize().height(), 0);
  EXPECT_LE(w.btnSaveAs->height(), 1000 / 15);
  w.resize(700, 6400 / 15);
  EXPECT_EQ(w.btnSaveAs->iconSize(), QSize(0, 0));
  EXPECT_EQ(w.btnClose->iconSize(), QSize(0, 0));
  testsupport::SaveScreenshot(w.grab(), "expedit_frmExp_small");
  w.resize(700, 3000 / 15);
  EXPECT_EQ(w.height(), 4000 / 15);
  w.resize(100, 300);
  EXPECT_EQ(w.width(), 6000 / 15);
  w.resize(700, 600);
  EXPECT_GT(w.btnClose->iconSize().height(), 0);
  w.close();
}

}  // namespace
