// The try-out's note in the program's window: why its units run on
// 127.0.0.1, in a box that does not hold the program up and that the user
// can turn off; turned off, it is not shown again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "platform/Settings.h"
#include "program/ProgramServices.h"
#include "support/QtTestApp.h"
#include "tryout/TryOut.h"

namespace {

TEST(TryOutNote, ShownNamingWhyUntilTheUserTurnsItOff) {
  testsupport::QtTestApp();
  QWidget window;
  platform::MemorySettings settings;
  const std::string note = tryout::EthernetFallbackNote("no simulated GPIB bus (/opt/libgpib.so.0 was not found)");

  EXPECT_EQ(ShowTryOutNote(&window, settings, nullptr), nullptr);
  EXPECT_EQ(ShowTryOutNote(&window, settings, ""), nullptr);

  // Closed with the check box clear: shown again at the next start.
  QPointer<QMessageBox> box = ShowTryOutNote(&window, settings, note.c_str());
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_EQ(box->text().toStdString(),
            "The try-out runs its simulated units on 127.0.0.1 (Ethernet), not on the simulated GPIB bus: no "
            "simulated GPIB bus (/opt/libgpib.so.0 was not found).");
  ASSERT_TRUE(box->checkBox());
  box->done(QMessageBox::Ok);
  EXPECT_FALSE(settings.Has(tryout::kNoteSection, tryout::kNoteShownKey));

  // Turned off: kept, and not shown again.
  box = ShowTryOutNote(&window, settings, note.c_str());
  ASSERT_TRUE(box);
  box->checkBox()->setChecked(true);
  box->done(QMessageBox::Ok);
  EXPECT_EQ(settings.Get(tryout::kNoteSection, tryout::kNoteShownKey), "False");
  EXPECT_EQ(ShowTryOutNote(&window, settings, note.c_str()), nullptr);
}

// Where the try-out kept an earlier try-out whole is shown every time there
// is such a note, the Ethernet note turned off or not, and holds nothing up.
TEST(TryOutNote, WhereTheEarlierTryOutWasKeptIsShown) {
  testsupport::QtTestApp();
  QWidget window;
  platform::MemorySettings settings;
  settings.Set(tryout::kNoteSection, tryout::kNoteShownKey, "False");
  EXPECT_EQ(ShowTryOutKept(&window, nullptr), nullptr);
  EXPECT_EQ(ShowTryOutKept(&window, ""), nullptr);
  const std::string kept = "The earlier try-out in /home/lab/tryA is kept whole as /home/lab/tryA (earlier): it holds "
                           "'project/Thesis', which the try-out did not make.";
  QPointer<QMessageBox> box = ShowTryOutKept(&window, kept.c_str());
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_EQ(box->text().toStdString(), kept);
  EXPECT_EQ(box->checkBox(), nullptr);
  box->done(QMessageBox::Ok);
}

}  // namespace
