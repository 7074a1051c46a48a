// What Qt writes beside the program's settings for the program's own file
// dialogs counts as the try-out's: a try-out in which a file dialog was
// opened and cancelled is replaced at the next start, keeping no earlier
// copy; anything else in that file keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTimer>

#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/qt/QtUi.h"
#include "session/SessionOptions.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tryout/TryOut.h"

namespace fs = std::filesystem;

namespace {

// Cancels the next modal dialog once it is open.
void CancelWhenOpen() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      dialog->reject();
    }
  });
  timer->start(10);
}

TEST(TryOutDialogState, AFileDialogOpenedAndCancelledKeepsNoEarlierCopy) {
  testsupport::QtTestApp();
  testsupport::TempDir dir;
  testsupport::ScriptedUi scripted;
  testsupport::ScopedUi uiScope{&scripted};
  const std::string oldData = DataFolderPath();
  tryout::TryOutBench bench;
  bench.gpib = true;
  std::string error, note;
  auto prepare = [&](const std::string& folder) {
    note.clear();
    return tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, folder,
                                 tryout::SimulatedPorts{}, bench, &error, &note);
  };
  struct Case {
    const char* what;
    std::string added;  // written into Qt's file after the dialogs
    bool kept;
  };
  const Case cases[] = {
      {"the dialogs' state alone", "", false},
      {"a setting of another program's beside it", "\n[Other]\nsize=3\n", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir / ("try" + std::to_string(++n));
    ASSERT_TRUE(prepare(folder)) << error;
    const tryout::TryOutPaths p = tryout::PathsOf(folder);
    // The program's Qt keeps its dialogs' state in its configuration
    // folder, the try-out's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(p.configHome));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(p.configHome));
    platform::QtUi qt;
    platform::FileDialogOptions open;
    open.title = "Open Project";
    open.filter = "Project Files (*.gvp)|*.gvp";
    open.initialDir = fs::path(p.project).parent_path().string();
    CancelWhenOpen();
    EXPECT_TRUE(qt.OpenFileDialog(open).empty());
    CancelWhenOpen();
    EXPECT_EQ(qt.SaveFileDialog(open), "");
    const std::string written = p.configHome + "/QtProject.conf";
    ASSERT_TRUE(fs::is_regular_file(written));
    if (!c.added.empty()) std::ofstream(written, std::ios::app) << c.added;
    const std::string state = testsupport::TempDir::Read(written);

    ASSERT_TRUE(prepare(folder)) << error;
    EXPECT_EQ(fs::exists(folder + " (earlier)"), c.kept);
    if (c.kept) {
      EXPECT_NE(note.find("'config/QtProject.conf'"), std::string::npos) << note;
      EXPECT_EQ(testsupport::TempDir::Read(folder + " (earlier)/config/QtProject.conf"), state);
    } else {
      EXPECT_EQ(note, "");
      EXPECT_FALSE(fs::exists(written)) << state;
    }
  }
  DataFolderPath() = oldData;
}

}  // namespace
