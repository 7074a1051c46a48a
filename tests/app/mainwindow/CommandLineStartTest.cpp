// The start-up's start of the experiment named on the command line, with
// no project open, against a host that records the start: the experiment
// alone reads its names in its own folder, and the project reads and
// stores its names against its own folder meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "experiment/SessionProject.h"
#include "mainwindow/SessionStartup.h"
#include "mainwindow/Startup.h"
#include "session/SessionRuns.h"
#include "shared/FileIds.h"
#include "shared/ProjectPaths.h"
#include "shared/RunningExperiments.h"
#include "shared/TextHelpers.h"
#include "support/SettingsClockUi.h"
#include "support/StartupHostStub.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;

// A host whose run start records what it was handed and runs what the
// user does while the run starts.
struct StartingHost : StartupHostStub {
  bool StartExperiment(int slot, const std::string& path, const std::string& folder) override {
    started = std::to_string(slot) + " " + path;
    namesFolder = folder;
    if (duringTheStart) duringTheStart();
    return true;
  }
  std::function<void()> duringTheStart;
  std::string started;
  std::string namesFolder;
};

class CommandLineStart : public ::testing::Test, public SettingsClockUi {
 protected:
  void SetUp() override { Runs().RemoveAll(); }
  void Run(const std::string& commandLine) {
    bool splashDone = false;
    mainwindow::StartupSequence start(host, mainwindow::SessionStartupState(splashDone),
                                      {dir / "prog", dir / "data", dir / "galvora.log", {}}, 1, 6, 0);
    start.Run(commandLine);
  }
  TempDir dir;
  StartingHost host;
};

}  // namespace

// While the run named on the command line starts, with no project open,
// the project reads and stores its names against its own folder, never
// against the experiment's: a file filed in the project without a folder
// (the run's data file under its experiment) keeps its full path, a
// project opened meanwhile finds its files in its own folder, not in the
// experiment's, and one saved into another folder files what is there
// relative to that folder.
TEST_F(CommandLineStart, AProjectOpenedOrSavedWhileTheRunStartsKeepsItsOwnFolder) {
  const std::string cells = dir / "cells", lab = dir / "lab", other = dir / "other";
  std::string id = kIdExperiment;
  id.resize(48, ' ');
  const std::string exp = dir.Write("cells/cell.exp", id);
  // The experiment's folder holds a file of the name the project's entry has.
  dir.Write("cells/Data/a.dat", "the experiment's folder's readings");
  const std::string own = dir.Write("lab/Data/a.dat", "the project's readings");
  std::filesystem::create_directories(other);
  Project().CreateDefault(dir / "data");
  ASSERT_TRUE(Project().SaveAs(lab + "/lab.gvp"));
  std::string filed = own;
  Project().AddFile(filed, "", false, false, kIdData);
  // The program starts with no project open.
  Project().CreateDefault(dir / "data");

  host.duringTheStart = [&] {
    std::string dat = cells + "/Data/cell.dat";
    Project().AddFile(dat, exp, false, false, kIdData);
    Project().SetDataIndex(0);
    EXPECT_EQ(TrimString(Project().Data()), "[" + exp + "]" + dat);

    ASSERT_TRUE(Project().Load(lab + "/lab.gvp"));
    Project().SetDataIndex(0);
    EXPECT_EQ(TrimString(Project().Data()), "\\Data\\a.dat");
    EXPECT_EQ(CreateAbsolutePath(Project().Data()), own);

    ASSERT_TRUE(Project().SaveAs(other + "/moved.gvp"));
    std::string moved = dir.Write("other/Data/b.dat", "readings saved beside the moved project");
    Project().AddFile(moved, "", false, false, kIdData);
    Project().SetDataIndex(1);
    EXPECT_EQ(TrimString(Project().Data()), "\\Data\\b.dat");
    EXPECT_EQ(CreateAbsolutePath(Project().Data()), moved);
  };
  Run(exp);
  EXPECT_EQ(host.started, "0 " + exp);
  // The experiment alone reads its names in its own folder.
  EXPECT_EQ(host.namesFolder, cells);
}
