// Every family of the program's writers, saving a file the user keeps
// behind a link or made read-only: through a link the link stays and the
// file it leads to gets the new contents; a read-only file is refused with
// that save's own message and left as it was; so is a run's data file,
// which the program holds open for writing, by any spelling.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "caltables/CalTableFiles.h"
#include "caltables/SessionCalibration.h"
#include "datafiles/SessionDataFiles.h"
#include "dialogs/Report.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "graph/GraphConfig.h"
#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "platform/Settings.h"
#include "platform/binio.h"
#include "schedule/Schedule.h"
#include "session/SessionOptions.h"
#include "session/SessionWindows.h"
#include "shared/FileIds.h"
#include "shared/WindowRegistry.h"
#include "support/OtherProcessWriting.h"
#include "support/RecordingErrorReport.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewers/CsvExport.h"

using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// One writer: saves its file at `path` and says whether it did; a writer
// that reports by throwing or by an error text leaves that text in `error`.
struct Writer {
  const char* family;
  const char* name;     // the file's name
  const char* message;  // the message box a refused save shows; "" for a writer that reports in `error`
  std::function<bool(const std::string& path, std::string& error)> save;
};

// Turns a writer that throws into one that reports in `error`.
bool Caught(const std::function<void()>& write, std::string& error) {
  try {
    write();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

class SaveThroughLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    app::Windows().RegisterForm("frmTextView", {.open = [](const std::string&) { return true; }});
    experiment_ = home_ / "cell.exp";
    ExperimentClass e(Project());
    e.SetFileId(kIdExperiment);
    e.SetVersion("11");
    ASSERT_TRUE(e.Save(ui_, experiment_));
    fra_ = home_.Write("sweep.fra", dftest::FraFile("5", {dftest::FraPoint{}}));
  }

  std::vector<Writer> Writers() {
    return {
        {"settings", "galvora.ini", "",
         [this](const std::string& p, std::string& error) {
           platform::IniSettings ini(p);
           ini.Set("Options", "ConfirmExit", "True");
           error = ini.LastError();
           if (!errors_.reports.empty()) error += " / " + errors_.reports.back().description;
           return error.empty();
         }},
        {"project", "p.gvp", "An error has occurred whilst trying to save the project",
         [](const std::string& p, std::string&) { return Project().Save(p); }},
        {"experiment", "e.exp", "An error has occurred whilst trying to save the experiment",
         [this](const std::string& p, std::string&) {
           ExperimentClass e(Project());
           return e.Save(ui_, p);
         }},
        {"schedule", "s.tsc", "An error occurred whilst saving the specified schedule",
         [this](const std::string& p, std::string&) {
           ScheduleClass s;
           return s.Save(ui_, p);
         }},
        {"graph set-up", "g.gra", "An error occurred whilst saving the graph configuration",
         [this](const std::string& p, std::string&) {
           GraphConfigClass g;
           return g.Save(ui_, p, Project());
         }},
        {"hardware list", "hardware.cfg", "An error occurred whilst trying to save the system hardware list",
         [](const std::string& p, std::string&) {
           DataFolderPath() = fs::path(p).parent_path().string();
           return TheSystem().Save();
         }},
        {"report", "cell.txt", dialogs::kReportWriteError,
         [this](const std::string& p, std::string&) {
           const dialogs::ReportFiling filing{Project(), app::Windows(), ui_, [] {}};
           return dialogs::GenerateReport({experiment_, false, false, p}, 0, 45000.0, filing);
         }},
        {"CSV export", "sweep_fra.csv", "",
         [this](const std::string& p, std::string& error) {
           CsvExportHooks hooks(ui_);
           hooks.Reader = datafiles::ProgramDataFileOptions();
           hooks.Finished = [](const std::string&) {};
           hooks.Error = &error;
           return ConvertFraFileToCSV(fra_, p, true, hooks) == 0;
         }},
        {"calibration table", "U1.ftb", "",
         [](const std::string& p, std::string& error) {
           return Caught([&] { SaveCalFile(CalFile::Ftb, 0, p); }, error);
         }},
    };
  }

  // Each case saves into a folder of its own, removed at the case's end:
  // the session's project forgets the file it saved in the case before,
  // as a project newly opened would.
  static void ForgetTheProjectFileSaved() { Project() = ProjectClass(); }

  // Saves through `w` at `named`, a save that is to be refused: what the
  // user is told (the writer's message box, or its error text).
  std::string Refusal(const Writer& w, const std::string& named) {
    errors_.reports.clear();
    if (*w.message) ui_.ExpectMsg(w.message);
    std::string error;
    EXPECT_FALSE(w.save(named, error));
    return !*w.message ? error : ui_.shown.empty() ? std::string() : ui_.shown.back().text;
  }

  TempDir home_;
  ScriptedUi ui_;
  ScopedUi scopedUi_{&ui_};
  testsupport::RecordingErrorReport errors_;
  testsupport::ScopedErrorReport scopedErrors_{&errors_};
  std::string experiment_, fra_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

}  // namespace

// The user keeps the file in another folder (a dotfiles folder, a shared
// project) and a link to it where the program saves: after the save the
// link is still the same link and the real file holds the new contents,
// with the permissions it had. Nothing is left beside either name.
TEST_F(SaveThroughLinks, EveryWriterSavesTheFileALinkLeadsToAndKeepsTheLink) {
  for (const Writer& w : Writers()) {
    for (const bool relative : {false, true}) {
      SCOPED_TRACE(std::string(w.family) + (relative ? ", relative link" : ", absolute link"));
      ForgetTheProjectFileSaved();
      TempDir d;
      const std::string real = d.Write(std::string("real/") + w.name, "old");
      fs::permissions(real, static_cast<fs::perms>(0640));
      fs::create_directories(d / "links");
      const std::string link = d / (std::string("links/") + w.name);
      const std::string to = relative ? std::string("../real/") + w.name : real;
      fs::create_symlink(to, link);

      std::string error;
      ASSERT_TRUE(w.save(link, error)) << error;

      ASSERT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link).string(), to);
      const std::string now = TempDir::Read(real);
      EXPECT_NE(now, "old");
      EXPECT_FALSE(now.empty());
      EXPECT_EQ(ModeOf(real), 0640u);
      EXPECT_TRUE(TempDir::SaveLeftovers(d / "real").empty());
      EXPECT_TRUE(TempDir::SaveLeftovers(d / "links").empty());
    }
  }
}

// A file the user made read-only, named directly or through a link, is
// refused by every writer with that writer's own message, which says the
// file is read-only; the file keeps its contents and its permissions.
TEST_F(SaveThroughLinks, EveryWriterRefusesAReadOnlyFileWithItsOwnMessage) {
  for (const Writer& w : Writers()) {
    for (const bool throughLink : {false, true}) {
      for (const mode_t mode : {0444u, 0400u, 0555u}) {
        SCOPED_TRACE(std::string(w.family) + (throughLink ? " through a link" : "") + " mode " +
                     std::to_string(mode));
        ForgetTheProjectFileSaved();
        TempDir d;
        const std::string real = d.Write(std::string("real/") + w.name, "old");
        fs::permissions(real, static_cast<fs::perms>(mode));
        std::string named = real;
        if (throughLink) {
          named = d / (std::string("links/") + w.name);
          fs::create_directories(d / "links");
          fs::create_symlink(real, named);
        }
        const std::string told = Refusal(w, named);
        EXPECT_NE(told.find("read-only"), std::string::npos) << told;
        EXPECT_EQ(TempDir::Read(real), "old");
        EXPECT_EQ(ModeOf(real), mode);
        if (throughLink) {
          EXPECT_TRUE(fs::is_symlink(named));
        }
        EXPECT_TRUE(TempDir::SaveLeftovers(d / "real").empty());
      }
    }
  }
}

// A Save As pointed at a run's data file (the engine holds it open for
// writing), by its own name, through a link or through a linked folder, is
// refused by every writer with that writer's own message; the run's file
// keeps every byte written into it and the writer's file is not left
// beside it.
TEST_F(SaveThroughLinks, EveryWriterRefusesARunsDataFileByAnySpelling) {
  for (const Writer& w : Writers()) {
    // The hardware list is saved under its own name in the data folder:
    // no name a user chooses reaches it.
    if (std::string(w.family) == "hardware list") continue;
    TempDir d;
    const std::string data = d / "data/cell.dat";
    fs::create_directories(d / "data");
    const int recording = binio::CreateNewFile(data);
    ASSERT_GE(recording, 0);
    ASSERT_EQ(::write(recording, "readings", 8), 8);
    fs::create_symlink(data, d / "cell-link.dat");
    fs::create_directory_symlink(d / "data", d / "linked");
    for (const std::string& spelled : {data, d / "cell-link.dat", d / "linked/cell.dat", d.Path() + "//data/./cell.dat"}) {
      SCOPED_TRACE(std::string(w.family) + " onto " + spelled);
      ForgetTheProjectFileSaved();
      const std::string told = Refusal(w, spelled);
      EXPECT_NE(told.find("is being written"), std::string::npos) << told;
      EXPECT_EQ(TempDir::Read(data), "readings");
      EXPECT_TRUE(TempDir::SaveLeftovers(d / "data").empty());
    }
    ::close(recording);
  }
}

// A Save As pointed at the data file another program's run records into
// (its engine's mark on the file), by its own name, through a link or a
// linked folder, is refused by every writer with the message it gives for
// this program's own run; the file keeps its bytes and stays the same file.
TEST_F(SaveThroughLinks, EveryWriterRefusesADataFileAnotherProgramRecordsInto) {
  for (const Writer& w : Writers()) {
    if (std::string(w.family) == "hardware list") continue;
    TempDir d;
    const std::string data = d.Write("data/cell.dat", "readings");
    const platform::FileIdentity before = platform::FileIdentity::OfPath(data);
    testsupport::OtherProcessWriting other(data);
    ASSERT_TRUE(other.Marked());
    fs::create_symlink(data, d / "cell-link.dat");
    fs::create_directory_symlink(d / "data", d / "linked");
    for (const std::string& spelled : {data, d / "cell-link.dat", d / "linked/cell.dat"}) {
      SCOPED_TRACE(std::string(w.family) + " onto " + spelled);
      ForgetTheProjectFileSaved();
      const std::string told = Refusal(w, spelled);
      EXPECT_NE(told.find("is being written"), std::string::npos) << told;
      EXPECT_EQ(TempDir::Read(data), "readings");
      EXPECT_TRUE(platform::FileIdentity::OfPath(data).SameAs(before));
      EXPECT_TRUE(TempDir::SaveLeftovers(d / "data").empty());
    }
  }
}
