// The experiment editor window's size rules offscreen: it never shrinks
// below 6000 x 4000 twips, its buttons keep their pictures and whole
// captions at every size and never grow taller than 1000 twips.
#include <QPushButton>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "experimenteditor/frmExp.h"
#include "platform/qt/Pictures.h"
#include "support/QtTestApp.h"
#include "support/Screenshot.h"
#include "session/SessionWindows.h"
#include "shared/WindowRegistry.h"
#include "support/WindowContexts.h"

namespace {

class ExpLayoutTest : public exptest::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    testsupport::QtTestApp();
    platform::UseIconTheme();
  }
};

// Every button of the column shows a picture and its whole caption.
void ExpectPicturesAndCaptions(frmExp& w, const char* size) {
  for (QPushButton* b : {w.btnUpdate, w.btnEdit, w.btnCopy, w.btnTempCtrl, w.btnSafety, w.btnSaveAs, w.btnClose}) {
    const std::string name = b->text().toStdString() + " at " + size;
    EXPECT_FALSE(b->icon().isNull()) << name;
    EXPECT_FALSE(b->icon().pixmap(b->iconSize()).isNull()) << name;
    EXPECT_GE(b->iconSize().height(), 12) << name;
    EXPECT_LE(b->height(), 1000 / 15) << name;
    EXPECT_GE(b->height(), std::max(b->iconSize().height(), b->fontMetrics().height())) << name;
    const int room = b->contentsRect().width() - b->iconSize().width() - 4;
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), room) << name;
  }
}

TEST_F(ExpLayoutTest, SmallWindowKeepsItsMinimumAndItsButtonsTheirPictures) {
  frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
  w.show();
  w.resize(700, 600);  // 9000 twips high
  ExpectPicturesAndCaptions(w, "9000 twips");
  w.resize(700, 6400 / 15);
  ExpectPicturesAndCaptions(w, "6400 twips");
  w.resize(700, 3000 / 15);
  EXPECT_EQ(w.height(), 4000 / 15);
  ExpectPicturesAndCaptions(w, "the least height");
  w.resize(100, 300);
  EXPECT_EQ(w.width(), 6000 / 15);
  ExpectPicturesAndCaptions(w, "the least size");
  w.resize(700, 600);
  EXPECT_GT(w.btnClose->iconSize().height(), 0);
  w.close();
}

// The Temperature button has a picture even where the icon theme has
// none for it (Adwaita draws weather only as symbolic outlines).
TEST_F(ExpLayoutTest, TheTemperatureButtonShowsAPicture) {
  frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
  EXPECT_EQ(w.btnTempCtrl->text(), "Temperature");
  EXPECT_FALSE(w.btnTempCtrl->icon().pixmap(16, 16).isNull());
  EXPECT_FALSE(w.btnTempCtrl->icon().pixmap(32, 32).isNull());
}

}  // namespace
