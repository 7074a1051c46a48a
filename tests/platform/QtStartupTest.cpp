// What every start makes of the program's QApplication: its own icon (the
// one its desktop entry shows) and the desktop entry's name, so that a
// desktop links its windows to the entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>

#include "platform/qt/QtStartup.h"
#include "support/QtTestApp.h"

TEST(QtStartup, WindowsCarryTheProgramsOwnIconAndDesktopEntry) {
  testsupport::QtTestApp();
  platform::DressProgramApplication("1.6.0.0");
  EXPECT_EQ(QGuiApplication::desktopFileName(), "galvora");
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_NE(icon.name(), "applications-science");
  // The picture is the program's own (packaging/galvora.svg), drawn even
  // where no installed theme holds it.
  const QImage own = QIcon(":/galvora/galvora.svg").pixmap(48, 48).toImage();
  ASSERT_FALSE(own.isNull());
  if (icon.name().isEmpty()) EXPECT_EQ(icon.pixmap(48, 48).toImage(), own);
  else EXPECT_EQ(icon.name(), "galvora");
}
