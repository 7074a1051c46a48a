// Every name the program makes from another name: a sweep's point file,
// the experiment its runs are filed under and its temperature log, a run's
// files, the CSV the data file window's Convert proposes, a report, a
// repair's backup, a calibration table's next file, a new project's
// folder, a firmware DSP code's base, a decoded copy, a snapshot and the
// sequential data file names. Each takes its source without the source's
// own extension and nothing more: a dot in the source's name or in a
// folder stays, and two sources whose names differ after a dot ("Sweep
// v1.exp" and "Sweep v1.2.exp") never meet in one name.
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "caltables/CalTableFiles.h"
#include "chamber/SweepPlan.h"
#include "datafiles/DataFileRepair.h"
#include "datafiles/DecodeData.h"
#include "datafiles/Snapshot.h"
#include "dialogs/Report.h"
#include "firmware/FirmwareUpgrade.h"
#include "projectwindow/ProjectSettings.h"
#include "run/RunRules.h"
#include "run/Validation.h"
#include "shared/PathText.h"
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

}  // namespace
