// The program ended from outside (SIGTERM as a logout sends it, SIGINT,
// SIGHUP, or the desktop session's end) while a command of the main
// window shows its box or dialog: galvora-try starts the program
// (galvora-end-over-a-box, the program with a scripted user) offscreen on
// the try-out's simulated units, the user clicks the command, and the
// program is ended once the command's box is open. The program ends within
// seconds with exit code 0 and nothing on its error output that an abort
// leaves ("terminate called", a sanitizer's report); what the command was
// to write is not written: the project file another program changed keeps
// that program's bytes, and a read-only one its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "SpawnedProgram.h"
#include "UsersFiles.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

struct BoxCase {
  const char* name;
  const char* command;      // GALVORA_BOX_COMMAND: the menu item or button clicked
  const char* box;          // what the box ended over says (its title or text holds it)
  const char* prepare = "";  // GALVORA_BOX_PREPARE
  const char* at = "";       // GALVORA_BOX_AT: the boxes before it are answered
  const char* end = "SIGTERM";  // GALVORA_BOX_END
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

// galvora-try with the program in place; its exit code.
int RunTryOut(const TempDir& dir, const BoxCase& c, std::chrono::steady_clock::time_point& endedAt) {
  const std::vector<std::string> args = {GALVORA_TRY,     "--folder",      dir / "try-out", "--sim",
                                         GALVORA_SIM,     "--chamber-sim", GALVORA_CHAMBER_SIM,
                                         "--gpib-library", GALVORA_GPIB_LIBRARY, "--program", GALVORA_BOX_PROGRAM};
  const std::vector<std::string> env = testsupport::EnvironmentWith({
      "GALVORA_BOX_FOLDER=" + (dir / "try-out"),
      std::string("GALVORA_BOX_COMMAND=") + c.command,
      std::string("GALVORA_BOX_PREPARE=") + c.prepare,
      std::string("GALVORA_BOX_AT=") + c.at,
      std::string("GALVORA_BOX_END=") + c.end,
      "QT_QPA_PLATFORM=offscreen",
  });
  return testsupport::RunToItsEnd(args, env, dir / "out.txt", dir / "err.txt", std::chrono::seconds(120), &endedAt);
}

class EndOverABox : public testing::TestWithParam<BoxCase> {};

TEST_P(EndOverABox, TheProgramEndsCleanlyAndTheCommandWritesNothingMore) {
  const BoxCase& c = GetParam();
  TempDir dir;
  std::chrono::steady_clock::time_point ended;
  const int rc = RunTryOut(dir, c, ended);
  const std::string out = TempDir::Read(dir / "out.txt");
  const std::string err = TempDir::Read(dir / "err.txt");
  EXPECT_EQ(rc, 0) << "standard output:\n" << out << "\nstandard error:\n" << err;
  for (const char* crash : {"terminate called", "Aborted", "AddressSanitizer", "LeakSanitizer",
                            "UndefinedBehaviorSanitizer", "runtime error:", "end-over-a-box: no "})
    EXPECT_EQ(err.find(crash), std::string::npos) << crash << " in the standard error:\n" << err;

  // The program was ended over the command's own box, and was gone within
  // seconds of it.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("end-over-a-box: over ([\\s\\S]*?) at ([0-9]+)\n"))) << out << err;
  EXPECT_NE(std::string(m[1]).find(c.box), std::string::npos) << out;
  const std::chrono::steady_clock::time_point over{std::chrono::nanoseconds(std::stoll(m[2]))};
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - over).count(), 10000)
      << "the program went on after the end";

  // What the command was to write was not written: the user's files are
  // as they were when the program was ended.
  EXPECT_EQ(testsupport::UsersFiles(dir / "try-out"), TempDir::Read(dir / "try-out/box-state.txt"));
  ASSERT_TRUE(std::regex_search(out, m, std::regex("end-over-a-box: project (.*)"))) << out;
  const std::string project = m[1];
  if (std::string(c.prepare) == "changed") {
    EXPECT_EQ(TempDir::Read(project), TempDir::Read(dir / "try-out/theirs.gvp"))
        << "the project file lost the other program's save";
  }
  if (std::string(c.prepare) == "readonly") {
    EXPECT_EQ(TempDir::Read(project), TempDir::Read(dir / "try-out/before.gvp"));
  }
}

// The roads a user meets the end on with a question of the project's save
// open, ended each way the program is ended from outside.
constexpr const char* kChanged = "Project File Changed";
INSTANTIATE_TEST_SUITE_P(
    ProjectFileChanged, EndOverABox,
    testing::Values(
        // F2 over a file another program changed.
        BoxCase{.name = "SaveProjectBySigterm", .command = "mnuSaveProject", .box = kChanged, .prepare = "changed"},
        BoxCase{.name = "SaveProjectBySigint", .command = "mnuSaveProject", .box = kChanged, .prepare = "changed",
                .end = "SIGINT"},
        BoxCase{.name = "SaveProjectBySighup", .command = "mnuSaveProject", .box = kChanged, .prepare = "changed",
                .end = "SIGHUP"},
        BoxCase{.name = "SaveProjectByTheSessionsEnd", .command = "mnuSaveProject", .box = kChanged,
                .prepare = "changed", .end = "session"},
        BoxCase{.name = "SaveButton", .command = "btnSave", .box = kChanged, .prepare = "changed"},
        // Save Project As onto the same file.
        BoxCase{.name = "SaveProjectAsBySigterm", .command = "mnuSaveProjectAs", .box = kChanged,
                .prepare = "changed", .at = kChanged},
        BoxCase{.name = "SaveProjectAsByTheSessionsEnd", .command = "mnuSaveProjectAs", .box = kChanged,
                .prepare = "changed", .at = kChanged, .end = "session"},
        // Recent Projects, Yes to save the project first.
        BoxCase{.name = "RecentProjectSavedFirst", .command = "recent", .box = kChanged, .prepare = "changed",
                .at = kChanged}),
    [](const testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });

// Every command of the main window's menus and toolbar that shows a box or
// dialog in the try-out, ended by SIGTERM at its first one; and the boxes
// a save's error, a snapshot and a conversion show. (The user guide's
// commands are left out: they show a box only where no web browser can be
// started.)
INSTANTIATE_TEST_SUITE_P(
    Commands, EndOverABox,
    testing::Values(
        BoxCase{.name = "NewProject", .command = "mnuNewProject", .box = "save your current project first"},
        BoxCase{.name = "NewProjectButton", .command = "btnNew", .box = "save your current project first"},
        BoxCase{.name = "NewGraph", .command = "mnuNewGraph", .box = "Graph Configuration"},
        BoxCase{.name = "GraphButton", .command = "btnGraph", .box = "Graph Configuration"},
        BoxCase{.name = "NewReport", .command = "mnuNewReport", .box = "Generate a report..."},
        BoxCase{.name = "ReportButton", .command = "btnReport", .box = "Generate a report..."},
        BoxCase{.name = "OpenFromDisk", .command = "mnuOpen", .box = "Choose a file to open..."},
        BoxCase{.name = "OpenButton", .command = "btnOpen", .box = "Choose a file to open..."},
        BoxCase{.name = "AddFiles", .command = "mnuAdd", .box = "Choose a file to add..."},
        BoxCase{.name = "AddFilesButton", .command = "btnAddFiles", .box = "Choose a file to add..."},
        BoxCase{.name = "SaveProjectAsDialog", .command = "mnuSaveProjectAs", .box = "Enter a file to save to..."},
        BoxCase{.name = "ProjectSettings", .command = "mnuProjectSettings", .box = "Project Settings"},
        BoxCase{.name = "AutomaticBackup", .command = "mnuBackup", .box = "Automatic-backup settings"},
        BoxCase{.name = "PrinterSetup", .command = "mnuPrinterSetup", .box = "Page Setup"},
        BoxCase{.name = "PrinterSetupButton", .command = "btnPrinterSetup", .box = "Page Setup"},
        BoxCase{.name = "Exit", .command = "mnuExit", .box = "Are you sure you wish to exit"},
        BoxCase{.name = "StartExperiment", .command = "mnuStart", .box = "Please choose an experiment to start..."},
        BoxCase{.name = "StartButton", .command = "btnStart", .box = "Please choose an experiment to start..."},
        BoxCase{.name = "Hardware", .command = "mnuHardware", .box = "System Hardware"},
        BoxCase{.name = "HardwareButton", .command = "btnHardware", .box = "System Hardware"},
        BoxCase{.name = "SearchForListeners", .command = "mnuSearchGPIB", .box = "Searching for GPIB listeners..."},
        BoxCase{.name = "SearchButton", .command = "btnSearch", .box = "Searching for GPIB listeners..."},
        BoxCase{.name = "RepairWizard", .command = "mnuRepair", .box = "Data File Repair Wizard"},
        BoxCase{.name = "FileConversion", .command = "mnuFileConv", .box = "File Conversion to CSV"},
        BoxCase{.name = "FileConversionButton", .command = "btnFileConv", .box = "File Conversion to CSV"},
        BoxCase{.name = "DecompressDataFile", .command = "mnuDecode", .box = "Choose a data file to convert..."},
        BoxCase{.name = "UpgradeFirmware", .command = "mnuProg", .box = "Upgrade 7350 Firmware"},
        BoxCase{.name = "AddAllFilesInAFolder", .command = "mnuAddAll", .box = "Select a Directory"},
        BoxCase{.name = "ViewLogFile", .command = "mnuOpenLog", .box = "log file"},
        BoxCase{.name = "Options", .command = "mnuOptions", .box = "Options"},
        BoxCase{.name = "OptionsButton", .command = "btnOptions", .box = "Options"},
        BoxCase{.name = "Manual", .command = "mnuManual", .box = "manual"},
        BoxCase{.name = "FrequentlyAskedQuestions", .command = "mnuFAQ", .box = "FAQ"},
        BoxCase{.name = "TipOfTheDay", .command = "mnuHelpTipOfDay", .box = "Tip of the Day"},
        BoxCase{.name = "About", .command = "mnuAbout", .box = "About Galvora..."},
        BoxCase{.name = "ProjectPopUpAdd", .command = "mnuProjectPopUpAdd", .box = "Choose a file to add..."},
        BoxCase{.name = "ProjectPopUpRemove", .command = "mnuProjectPopUpRemove", .box = "You can't remove this item"},
        BoxCase{.name = "ProjectPopUpCopy", .command = "mnuProjectPopupCopy", .box = "You can't copy this item"},
        BoxCase{.name = "ProjectPopUpRename", .command = "mnuProjectPopUpRename", .box = "You can't rename this item"},
        BoxCase{.name = "ProjectPopUpDelete", .command = "mnuProjectPopUpDelete", .box = "You can't delete this item"},
        BoxCase{.name = "ProjectPopUpSettings", .command = "mnuProjectPopUpSettings", .box = "Project Settings"},
        BoxCase{.name = "ProjectPopUpGraph", .command = "mnuProjectPopUpGraph", .box = "Graph Configuration"},
        BoxCase{.name = "ProjectPopUpReport", .command = "mnuProjectPopUpReport", .box = "Generate a report..."},
        // A save's error: the project file the user made read-only.
        BoxCase{.name = "SaveProjectRefused", .command = "mnuSaveProject",
                .box = "An error has occurred whilst trying to save the project", .prepare = "readonly"},
        // A snapshot of the sample experiment, whose data file is not there.
        BoxCase{.name = "Snapshot", .command = "mnuSnapShot", .box = "so no snapshot was made",
                .prepare = "select:Sample experiment"},
        // A conversion of a file that is no data file.
        BoxCase{.name = "DecompressAFileThatIsNoDataFile", .command = "mnuDecode",
                .box = "is not a valid DC data (.DAT) file", .at = "not a valid"}),
    [](const testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });

}  // namespace
