// The About box as the user sees it: texts, links and its two pictures.
// The binary's test environment (frmMainTest.cpp) makes the QApplication.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>

#include "mainwindow/MainMenu.h"
#include "mainwindow/frmAbout.h"
#include "platform/qt/Pictures.h"
#include "session/CurrentSettings.h"

using mainwindow::Twips;

TEST(AboutBox, ShowsTheEngineVersionAndBothPictures) {
  platform::UseIconTheme();
  frmAbout box("1.6.0.0", UserDecimalChar());
  ASSERT_TRUE(box.Label("lblActiveXVersion"));
  EXPECT_EQ(box.Label("lblActiveXVersion")->text(), "ActiveX version 1.6.0.0");

  // The program's picture and the logo sit right of the texts, below the OK
  // button, each framed and holding a picture.
  const struct {
    const char* name;
    QRect place;
  } pictures[] = {{"Image1", QRect(Twips(4620), Twips(1320), Twips(1515), Twips(1136))},
                  {"Image2", QRect(Twips(4620), Twips(2700), Twips(1515), Twips(660))}};
  // Every text is shown whole in its label.
  for (const char* name : {"lblTitle", "lblVersion", "lblDescription", "lblActiveXVersion", "lblMem", "lblDisclaimer",
                           "lblURL", "lblEmail"}) {
    QLabel* l = box.Label(name);
    ASSERT_TRUE(l) << name;
    EXPECT_LE(l->sizeHint().width(), l->width()) << name << ": " << l->text().toStdString();
  }

  for (const auto& p : pictures) {
    auto* img = box.findChild<QLabel*>(p.name);
    ASSERT_TRUE(img) << p.name;
    EXPECT_EQ(img->geometry(), p.place) << p.name;
    EXPECT_EQ(img->frameShape(), QFrame::Box) << p.name;
    EXPECT_FALSE(img->pixmap().isNull()) << p.name;
    EXPECT_TRUE(box.rect().contains(img->geometry())) << p.name << " lies inside the box";
  }
}
