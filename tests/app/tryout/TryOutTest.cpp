// The try-out's preparation: the announcements of galvora-sim read into
// ports, the prepared folder read back with the program's own loaders
// against simulated units started here, and a second preparation that
// replaces the first whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "experiment/Exp.h"
#include "experimenteditor/ExpEditor.h"
#include "experiment/Project.h"
#include "hardware/System.h"
#include "platform/Settings.h"
#include "schedule/Schedule.h"
#include "shared/GnrlFunc.h"
#include "sim/SimulatedUnit.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tryout/TryOut.h"

namespace fs = std::filesystem;

namespace {

TEST(TryOutPorts, ListeningLinesGiveEachInstrumentItsPort) {
  struct Case {
    const char* line;
    bool read;
  };
  const Case cases[] = {
      {"unit 0 listening on 127.0.0.1:40001", true},
      {"unit 1 listening on 127.0.0.1:40002\r", true},
      {"fra 0 listening on 127.0.0.1:40003", true},
      {"unit 2 listening on 0.0.0.0:40004", false},       // not the loopback address
      {"unit 2 listening on 192.168.0.7:40004", false},
      {"unit 2 listening on 127.0.0.1:0", false},         // no port
      {"unit 2 listening on 127.0.0.1:70000", false},     // out of range
      {"unit 2 listening on 127.0.0.1:4x", false},
      {"unit 5 listening on 127.0.0.1:40004", false},     // out of order
      {"boot monitor on /dev/pts/3", false},
      {"", false},
  };
  tryout::SimulatedPorts ports;
  for (const Case& c : cases) EXPECT_EQ(tryout::ReadListeningLine(c.line, ports), c.read) << c.line;
  EXPECT_EQ(ports.units, (std::vector<uint16_t>{40001, 40002}));
  EXPECT_EQ(ports.fras, (std::vector<uint16_t>{40003}));
}

TEST(TryOutEnvironment, PointsTheProgramsFoldersIntoTheTryOutAndKeepsTheRest) {
  const tryout::TryOutPaths p = tryout::PathsOf("/tmp/try");
  const auto env = tryout::TryOutEnvironment(
      p, {"HOME=/home/lab", "XDG_CONFIG_HOME=/home/lab/.config", "XDG_DATA_HOME=/home/lab/.local/share", "LANG=C"});
  EXPECT_EQ(env, (std::vector<std::string>{"HOME=/home/lab", "LANG=C", "XDG_CONFIG_HOME=/tmp/try/config",
                                           "XDG_DATA_HOME=/tmp/try/share", "XDG_CACHE_HOME=/tmp/try/cache"}));
}

TEST(TryOutSimulator, UnitsRunInRealTimeOnTheTryOutsCells) {
  EXPECT_EQ(tryout::kTimeScale, 1.0);
  EXPECT_EQ(tryout::SimulatorArguments(), (std::vector<std::string>{"--units", "2", "--fras", "1", "--time-scale", "1",
                                                                    "--cell-capacity", "120"}));
}

class TryOutFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& u : units) ASSERT_TRUE(u.Start());
    ports.units = {units[0].Port(), units[1].Port()};
    ports.fras = {40999};
    oldData = DataFolderPath;
  }
  void TearDown() override { DataFolderPath = oldData; }

  // Reads the hardware list the program would read in the try-out.
  void LoadHardwareList(const tryout::TryOutPaths& p) {
    DataFolderPath = p.dataFolder;
    ASSERT_TRUE(TheSystem().Load());
  }

  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi uiScope{&ui};
  gsim::SimulatedUnit units[2];
  tryout::SimulatedPorts ports;
  std::string oldData;
};

TEST_F(TryOutFolder, PreparedFilesLoadAndNameTheStartedUnits) {
  const std::string folder = dir / "try-out";
  std::string error;
  ASSERT_TRUE(tryout::PrepareTryOut(folder, ports, &error)) << error;
  const tryout::TryOutPaths p = tryout::PathsOf(folder);

  // The settings send the program's data folder into the try-out.
  platform::IniSettings settings(p.settingsFile);
  EXPECT_EQ(settings.Get("Options", "DataFolder", ""), fs::path(p.dataFolder).parent_path().string());
  EXPECT_EQ(fs::path(p.dataFolder).filename(), "Galvora");

  LoadHardwareList(p);
  SystemClass& sys = TheSystem();
  EXPECT_EQ(sys.CommsMode(), 0);
  ASSERT_EQ(sys.UnitCount(), 2);
  for (int u = 0; u < 2; ++u) {
    SCOPED_TRACE(u);
    UnitClass& unit = sys.UnitAt(u);
    EXPECT_EQ(TrimString(unit.UniqueId()), tryout::kUnitIds[u]);
    EXPECT_EQ(unit.IpAddress(), gsim::SimulatedUnit::LoopbackAddress());
    EXPECT_EQ(static_cast<uint16_t>(unit.PortNumber()), units[u].Port());
    EXPECT_EQ(unit.CardNumber(), 4);
  }
  ASSERT_EQ(sys.FraCount(), 1);
  EXPECT_EQ(sys.FraAt(0).AssignedToUnit(), 0);
  EXPECT_EQ(sys.FraAt(0).IpAddress(), gsim::SimulatedUnit::LoopbackAddress());

  // A charge to a voltage, a rest and a discharge ending on voltage.
  ScheduleClass sched;
  ASSERT_TRUE(sched.Load(p.schedule));
  ASSERT_EQ(sched.StepCount, 3);
  struct Expected {
    int16_t type;
    float level;
    int16_t condition;
    float volts;
  };
  const Expected steps[] = {{StepTypeNormal, 1.0f, ExitConditionAtOrAbove, 4.1f},
                            {StepTypeRest, 0, 0, 0},
                            {StepTypeNormal, -1.0f, ExitConditionAtOrBelow, 3.0f}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    StepClass& s = sched.StepAt(i);
    EXPECT_EQ(s.StepType, steps[i].type);
    // A reading a second, at a fixed rate.
    EXPECT_TRUE(s.NormalMode);
    EXPECT_EQ(s.NormalRate, 2);
    if (s.StepType != StepTypeNormal) continue;
    EXPECT_EQ(s.mode, ModeCurrent);
    EXPECT_FLOAT_EQ(s.StartLevel, steps[i].level);
    EXPECT_TRUE(s.ExitSteps[0].Enabled);
    EXPECT_EQ(s.ExitSteps[0].Quantity, ExitQuantityVoltage);
    EXPECT_EQ(s.ExitSteps[0].Condition, steps[i].condition);
    EXPECT_FLOAT_EQ(s.ExitSteps[0].Value, steps[i].volts);
  }

  // Two channels of the first simulated unit run that schedule.
  ExperimentClass e;
  ASSERT_TRUE(e.Load(p.experiment));
  UnitClass& eu = e.UnitAt(0);
  EXPECT_EQ(TrimString(eu.UniqueId()), tryout::kUnitIds[0]);
  EXPECT_EQ(static_cast<uint16_t>(eu.PortNumber()), units[0].Port());
  int configured = 0;
  for (int c = 0; c < UnitClass::kMainChannels; ++c) {
    MainChannelClass& ch = eu.MainChannelAt(c);
    if (!ch.Configured()) continue;
    ++configured;
    EXPECT_EQ(TrimString(ch.ScheduleFilename()), p.schedule);
  }
  EXPECT_EQ(configured, 2);
  EXPECT_EQ(TrimString(e.DataFile()), p.dataFile);
  EXPECT_TRUE(fs::is_directory(fs::path(p.dataFile).parent_path()));

  // The project holds the schedule and the experiment.
  ProjectClass project;
  ASSERT_TRUE(project.Load(p.project));
  ASSERT_EQ(project.ScheduleCount(), 1);
  ASSERT_EQ(project.ExperimentCount(), 1);
  project.SetScheduleIndex(0);
  project.SetExperimentIndex(0);
  // Entries relative to the project's folder, so the moved folder reads.
  EXPECT_EQ(TrimString(project.Schedule()), "\\" + fs::path(p.schedule).filename().string());
  EXPECT_EQ(TrimString(project.Experiment()), "\\" + fs::path(p.experiment).filename().string());
  EXPECT_EQ(TrimString(project.ScheduleDefaultFileName()), p.schedule);
}

TEST_F(TryOutFolder, ASecondTryOutReplacesTheFirstWhole) {
  const std::string folder = dir / "try-out";
  std::string error;
  ASSERT_TRUE(tryout::PrepareTryOut(folder, ports, &error)) << error;
  const tryout::TryOutPaths p = tryout::PathsOf(folder);
  // What the first try-out left behind, and a folder a broken preparation
  // of this process left beside it.
  std::ofstream(p.dataFolder + "/left-over.txt") << "old";
  fs::create_directories(folder + ".new-" + std::to_string(::getpid()) + "/config");

  std::swap(ports.units[0], ports.units[1]);
  ASSERT_TRUE(tryout::PrepareTryOut(folder, ports, &error)) << error;
  EXPECT_FALSE(fs::exists(p.dataFolder + "/left-over.txt"));
  LoadHardwareList(p);
  EXPECT_EQ(static_cast<uint16_t>(TheSystem().UnitAt(0).PortNumber()), units[1].Port());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"try-out"});
}

TEST(TryOutLock, OneTryOutAtATimeHoldsAFolder) {
  testsupport::TempDir dir;
  std::string error;
  {
    tryout::TryOutLock first, second;
    ASSERT_TRUE(first.Acquire(dir / "try-out", &error)) << error;
    EXPECT_FALSE(second.Acquire(dir / "try-out", &error));
    EXPECT_EQ(error, "Another try-out is running in " + (dir / "try-out") + ".");
    tryout::TryOutLock other;
    EXPECT_TRUE(other.Acquire(dir / "other", &error)) << error;
  }
  tryout::TryOutLock again;
  EXPECT_TRUE(again.Acquire(dir / "try-out", &error)) << error;
}

TEST_F(TryOutFolder, AFailedPreparationLeavesTheEarlierTryOutAlone) {
  const std::string folder = dir / "try-out";
  std::string error;
  ASSERT_TRUE(tryout::PrepareTryOut(folder, ports, &error)) << error;
  const tryout::TryOutPaths p = tryout::PathsOf(folder);
  const std::string before = testsupport::TempDir::Read(p.hardwareList);

  tryout::SimulatedPorts one;
  one.units = {ports.units[0]};
  EXPECT_FALSE(tryout::PrepareTryOut(folder, one, &error));
  EXPECT_EQ(error, "The try-out needs two simulated units.");
  // A folder that cannot be made beside a file of the same name.
  std::ofstream(dir / "blocked") << "x";
  EXPECT_FALSE(tryout::PrepareTryOut(dir / "blocked/try-out", ports, &error));
  EXPECT_NE(error.find("could not be made"), std::string::npos) << error;

  EXPECT_EQ(testsupport::TempDir::Read(p.hardwareList), before);
  EXPECT_TRUE(fs::exists(p.project));
}

// Every sample experiment holds all of the try-out's equipment, as the
// hardware list has it: opening one in the experiment editor offers
// nothing to add or remove, and nothing is out of line with the list.
TEST_F(TryOutFolder, OpeningEachSampleExperimentInTheEditorAsksNothing) {
  const std::string folder = dir / "try-out";
  std::string error;
  ASSERT_TRUE(tryout::PrepareTryOut(folder, ports, &error)) << error;
  const tryout::TryOutPaths p = tryout::PathsOf(folder);
  LoadHardwareList(p);
  for (const std::string& experiment : {p.experiment}) {
    SCOPED_TRACE(experiment);
    expedit::ExpEditor editor;
    ASSERT_TRUE(editor.AutoLoadFile(experiment));
    ui.VerifyAllShown();
    ExperimentClass& e = editor.Experiment();
    EXPECT_EQ(e.UnitCount(), TheSystem().UnitCount());
    EXPECT_EQ(e.FraCount(), TheSystem().FraCount());
    EXPECT_EQ(e.TemperatureControllerCount(), TheSystem().TemperatureControllerCount());
    // Nothing was out of line with the list.
    EXPECT_FALSE(e.CheckForSystemHardwareChanges());
  }
}

}  // namespace
