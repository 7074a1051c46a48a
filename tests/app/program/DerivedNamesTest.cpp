// Every name the program makes from another name: a sweep's point file,
// the experiment its runs are filed under and its temperature log, a run's
// files, the CSV the data file window's Convert proposes, a report, a
// repair's backup, a calibration table's next file, a new project's
// folder, a firmware DSP code's base, a decoded copy, a snapshot and the
// sequential data file names. Each takes its source without the source's
// own extension and nothing more: a dot in the source's name or in a
// folder stays, and two sources whose names differ after a dot ("Sweep
// v1.exp" and "Sweep v1.2.exp") never meet in one name.
//
// Each writer of such a name, with a link planted at the name (leading to
// a file of the user's, or dangling): the writer makes its file as a name
// of its own, never through the link.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "caltables/CalTableFiles.h"
#include "chamber/SweepPlan.h"
#include "datafiles/DataFileRepair.h"
#include "datafiles/DecodeData.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/Snapshot.h"
#include "dialogs/Report.h"
#include "experiment/Exp.h"
#include "experiment/SessionProject.h"
#include "firmware/FirmwareUpgrade.h"
#include "platform/CurrentUi.h"
#include "platform/binio.h"
#include "projectwindow/ProjectSettings.h"
#include "projectwindow/SnapshotCommand.h"
#include "run/RunRules.h"
#include "run/Validation.h"
#include "session/SessionOptions.h"
#include "session/SessionWindows.h"
#include "shared/FileIds.h"
#include "shared/PathText.h"
#include "shared/WindowRegistry.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewers/CsvExport.h"
#include "viewers/FileConv.h"

namespace {

struct Road {
  const char* what;
  std::function<std::string(const std::string&)> make;
  std::string sourceExt;  // the extension the source is known by
  std::string ending;     // what the made name has in place of it
};

TEST(DerivedNames, EachCutsOnlyItsSourcesOwnExtension) {
  const Road roads[] = {
      {"a sweep's point experiment file", chamber::PointExperimentFile, ".exp", ".tmp"},
      {"the experiment a point's run is filed under",
       [](const std::string& s) { return run::ParentExperimentFile(s); }, ".tmp", ".exp"},
      {"a sweep's temperature log", [](const std::string& s) { return chamber::TemperatureLogName(s, 1); }, ".exp",
       "_1.tdf"},
      {"a sweep point's data file",
       [](const std::string& s) { return chamber::PointDataFile(s, 298.15F, ".dat", 2, ','); }, ".dat",
       "_298K15.dat"},
      {"a run's data file", RunDatFile, ".dat", ".dat"},
      {"a run's impedance file", RunFraFile, ".dat", ".fra"},
      {"the data file window's Convert", ConvertTargetFor, ".dat", ".csv"},
      {"a report", dialogs::ReportPathFor, ".exp", ".txt"},
      {"a repaired data file's backup",
       [](const std::string& s) { return datafiles::RepairBackupName(s, ".dat"); }, ".dat", ".old"},
      {"a repaired impedance file's backup",
       [](const std::string& s) { return datafiles::RepairBackupName(s, ".fra"); }, ".fra", ".old"},
      {"a calibration table's next file",
       [](const std::string& s) { return CalFileBase(s, CalFile::Ftb) + CalFileExtension(CalFile::Etm); }, ".ftb",
       ".etm"},
      {"a new project's own folder",
       [](const std::string& s) { return projectwindow::ProjectDirFor(TrimToDir(s), TrimToFile(s)); }, ".gvp", ""},
      {"a firmware DSP code's base",
       [](const std::string& s) { return firmware::ChosenBoxText(firmware::FirmwareBox::MainDsp, s); }, ".mpm", ""},
      {"a decoded copy", DecodedFileName, ".dat", ".res"},
      {"a snapshot", SnapshotFileName, ".dat", "_Snapshot.dat"},
      {"a sequential data file",
       [](const std::string& s) { return run::SequentialName(TrimToDir(s), run::SequentialStem(s), 1, "dat"); },
       ".exp", "_001.dat"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    // A dotted source, a dotted folder, an undotted source.
    for (const char* base : {"/lab/Sweep v1.2", "/lab/run.1/cell", "/lab/cell"})
      EXPECT_EQ(road.make(base + road.sourceExt), base + road.ending) << base;
    // Sources whose names differ after a dot make names of their own.
    std::set<std::string> made;
    for (const char* base : {"/lab/Sweep v1", "/lab/Sweep v1.2", "/lab/Sweep v1.3"})
      EXPECT_TRUE(made.insert(road.make(base + road.sourceExt)).second) << base << " meets another source";
  }
}

// One writer of a name made from another file's name. `setUp` makes the
// writer's sources in the folder `lab` and answers the name it will write;
// `write` writes it, answering whether it did (a refusal in `error`).
struct DerivedWriter {
  const char* what;
  std::function<std::string(const std::string& lab)> setUp;
  std::function<bool(const std::string& lab, std::string& error)> write;
};

std::string WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A complete DC data file (its summary written) at `path`.
std::string WholeDataFile(const std::string& path) {
  dftest::DatBuilder b;
  b.Chan(0, 0).H(0x15, 4).H(0x23, 1).Reading(8000, 100, true).Reading(8100, 100, true).End();
  return WriteFile(path, b.Finish(dftest::Summary({})));
}

// A data file a run left without its summary.
std::string LeftDataFile(const std::string& path) {
  dftest::DatBuilder b;
  b.Chan(0, 0).H(0x23, 1).H(0x15, 2).W(5).W(6).H(0x30, 0).W(7).W(8).H(0x30, 0);
  return WriteFile(path, b.Raw());
}

// A CSV export as the file conversion window runs it, the target box
// holding `box`.
bool Convert(const std::vector<std::string>& sources, const std::string& box, std::string& error) {
  CsvExportHooks hooks(platform::ui());
  hooks.Reader = datafiles::ProgramDataFileOptions();
  hooks.Finished = [](const std::string&) {};
  const ConversionOutcome o = RunConversion(sources, box, false, {}, hooks);
  error = o.Message;
  return o.Result == 0;
}

// A run's files under sequential names in `lab`: named by the start's
// data-file step, then made as the engine makes them.
bool SequentialRunFiles(const std::string& lab, std::string& error) {
  ExperimentClass e(Project());
  e.SetLastSaveLocation(lab + "/Sweep v1.2.exp");
  run::DataFileContext ctx;
  ctx.seqFileNaming = true;
  ctx.dataDefaultFileName = lab + "/last.dat";
  ctx.dataFolder = &SessionDataFolder();
  ctx.ui = []() -> platform::Ui& { return platform::ui(); };
  if (!run::SettleDataFiles(e, ctx).ok) return false;
  try {
    ::close(binio::CreateNewFile(e.FullPathOf(e.DataFile())));
    ::close(binio::CreateNewFile(e.FullPathOf(e.FraFile())));
    return true;
  } catch (const binio::IoError& ex) {
    error = ex.what();
    return false;
  }
}

class DerivedNameWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    app::Windows().RegisterForm("frmTextView", {.open = [](const std::string&) { return true; }});
  }
  void TearDown() override { Project() = ProjectClass(); }

  std::vector<DerivedWriter> Writers() {
    const std::string dat = "/cell 18.12.dat";
    return {
        {"a decoded copy (Decompress Data File)",
         [=](const std::string& lab) { return DecodedFileName(WholeDataFile(lab + dat)); },
         [=](const std::string& lab, std::string&) {
           return DecodeDataFile(lab + dat, datafiles::ProgramDataFileOptions()) == 0;
         }},
        {"a snapshot",
         [=](const std::string& lab) { return SnapshotFileName(LeftDataFile(lab + dat)); },
         [=](const std::string& lab, std::string&) { return !projectwindow::SnapshotOfDataFile(platform::ui(), lab + dat).empty(); }},
        {"the CSV the data file window's Convert proposes",
         [=](const std::string& lab) { return ConvertTargetFor(WholeDataFile(lab + dat)); },
         [=](const std::string& lab, std::string& error) {
           return Convert({lab + dat}, ConvertTargetFor(lab + dat), error);
         }},
        {"the CSV the conversion window names from its source",
         [=](const std::string& lab) { return TrimOffOwnExt(WholeDataFile(lab + dat), ".dat") + "_dat.csv"; },
         [=](const std::string& lab, std::string& error) { return Convert({lab + dat}, kPlaceholderTarget, error); }},
        {"a CSV of one of several sources",
         [=](const std::string& lab) {
           WholeDataFile(lab + "/other.dat");
           return ConvertTargetFor(WholeDataFile(lab + dat));
         },
         [=](const std::string& lab, std::string& error) {
           return Convert({lab + dat, lab + "/other.dat"}, lab + "/x.csv", error);
         }},
        {"a report under its proposed name",
         [](const std::string& lab) {
           ExperimentClass e(Project());
           e.SetFileId(kIdExperiment);
           e.SetVersion("11");
           EXPECT_TRUE(e.Save(platform::ui(), lab + "/Sweep v1.2.exp"));
           return dialogs::ReportPathFor(lab + "/Sweep v1.2.exp");
         },
         [](const std::string& lab, std::string&) {
           const std::string exp = lab + "/Sweep v1.2.exp";
           const dialogs::ReportFiling filing{Project(), app::Windows(), platform::ui(), [] {}};
           return dialogs::GenerateReport({exp, false, false, dialogs::ReportPathFor(exp)}, 0, 45000.0, filing);
         }},
        {"a repaired data file's backup",
         [=](const std::string& lab) { return datafiles::RepairBackupName(LeftDataFile(lab + dat), ".dat"); },
         [=, this](const std::string& lab, std::string&) {
           ui_.ExpectMsg("File repaired successfully");
           return datafiles::CompleteDataFile(platform::ui(), lab + dat) == datafiles::RepairResult::Repaired;
         }},
        {"a sequential data file, made as the engine makes a run's file",
         [](const std::string& lab) { return run::SequentialName(lab, "Sweep v1.2", 1, "dat"); },
         SequentialRunFiles},
    };
  }

  testsupport::ScriptedUi ui_;
  testsupport::ScopedUi scopedUi_{&ui_};
};

}  // namespace

// The name a writer makes from its source's name is its own: a link
// planted there, whether it leads to a file of the user's or nowhere, is
// never written through. The user's file keeps its bytes, nothing is made
// where a dangling link points, and the writer still writes its file.
TEST_F(DerivedNameWriters, NoneWritesThroughALinkPlantedAtItsName) {
  namespace fs = std::filesystem;
  for (const DerivedWriter& w : Writers()) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(w.what) + (dangling ? ", a dangling link" : ", a link to the user's file"));
      Project() = ProjectClass();
      testsupport::TempDir d;
      fs::create_directories(d / "lab");
      const std::string name = w.setUp(d / "lab");
      const std::string mine = d.Write("mine/results.txt", "the user's own file");
      const std::string nowhere = d / "mine/not yet.txt";
      fs::create_symlink(dangling ? nowhere : mine, name);

      std::string error;
      EXPECT_TRUE(w.write(d / "lab", error)) << error;

      EXPECT_TRUE(testsupport::TempDir::Read(mine) == "the user's own file") << "the user's file was written";
      EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
      std::vector<std::string> inMine;
      for (const auto& f : fs::directory_iterator(d / "mine")) inMine.push_back(f.path().filename().string());
      EXPECT_EQ(inMine, std::vector<std::string>{"results.txt"});
      EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(d / "lab").empty());
      ui_.VerifyAllShown();
    }
  }
}
