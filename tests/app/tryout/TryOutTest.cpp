// The try-out's preparation: the announcements of galvora-sim read into
// ports, the prepared folder read back with the program's own loaders
// against simulated units started here, and a second preparation that
// replaces the first whole.
#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "calscripts/CalScriptFiles.h"
#include "experiment/Exp.h"
#include "experimenteditor/ExpEditor.h"
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/Settings.h"
#include "schedule/Schedule.h"
#include "shared/ChamberSettingsFiles.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"
#include "shared/PromptOptions.h"
#include "platform/Gpib.h"
#include "sim/GpibBusDescription.h"
#include "sim/SimulatedGpibBus.h"
#include "sim/SimulatedUnit.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tryout/TryOut.h"
#include "session/SessionOptions.h"
#include "platform/CurrentUi.h"
#include "platform/Clock.h"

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
                                                                    "--cell-capacity", "120", "--station"}));
}

class TryOutFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& u : units) ASSERT_TRUE(u.Start());
    ports.units = {units[0].Port(), units[1].Port()};
    ports.fras = {40999};
    oldData = DataFolderPath();
  }
  void TearDown() override { DataFolderPath() = oldData; }

  // Reads the hardware list the program would read in the try-out.
  void LoadHardwareList(const tryout::TryOutPaths& p) {
    DataFolderPath() = p.dataFolder;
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
  ASSERT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, folder, ports, &error)) << error;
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
  ASSERT_TRUE(sched.Load(platform::ui(), p.schedule));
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
  ASSERT_TRUE(e.Load(platform::ui(), p.experiment));
  UnitClass& eu = e.UnitAt(0);
  EXPECT_EQ(TrimString(eu.UniqueId()), tryout::kUnitIds[0]);
  EXPECT_EQ(static_cast<uint16_t>(eu.PortNumber()), units[0].Port());
  int configured = 0;
  for (int c = 0; c < UnitClass::kMainChannels; ++c) {
    MainChannelClass& ch = eu.MainChannelAt(c);
    if (!ch.Configured()) continue;
    ++configured;
    EXPECT_EQ(TrimString(ch.ScheduleFilename()), "\\Charge rest discharge.tsc");
  }
  EXPECT_EQ(configured, 2);
  // The samples name their files relative to the project's folder, so that
  // a try-out folder kept under another name records into itself.
  EXPECT_EQ(TrimString(e.DataFile()), "\\Data\\Sample experiment.dat");

  // The calibration scripts find the station's resistors in the program's
  // application-data folder, every value read.
  const std::string resistors = calscripts::FindResistorFile(p.dataHome + "/Galvora", "");
  ASSERT_EQ(resistors, p.resistorTable);
  calscripts::ResistorValues values;
  EXPECT_EQ(calscripts::ReadResistorText(testsupport::TempDir::Read(resistors), values), "");
  ASSERT_TRUE(values.R01 && values.R10K);
  EXPECT_FLOAT_EQ(*values.R01, 0.1f);
  EXPECT_FLOAT_EQ(*values.R10K, 10000.0f);
  // The README's example calibration script lies in the project folder,
  // ready to open in the calibration window.
  EXPECT_EQ(fs::path(p.calibrationScript).parent_path(), fs::path(p.project).parent_path());
  ASSERT_TRUE(fs::exists(p.calibrationScript));
  EXPECT_EQ(testsupport::TempDir::Read(p.calibrationScript), testsupport::TempDir::Read(GALVORA_EXAMPLE_SCRIPT));
  // The samples carry their file version and the date they were made, as
  // the editors' saves do.
  EXPECT_EQ(TrimString(e.version()), kVerExperiment);
  EXPECT_GT(e.LastModDate(), 40000);
  EXPECT_EQ(TrimString(sched.version()), kVerSchedule);
  EXPECT_GT(sched.LastModDate, 40000);
  EXPECT_TRUE(fs::is_directory(fs::path(p.dataFile).parent_path()));

  // The project holds the schedule and the experiment.
  ProjectClass project{Project().Surroundings()};
  ASSERT_TRUE(project.Load(p.project));
  ASSERT_EQ(project.ScheduleCount(), 1);
  ASSERT_EQ(project.ExperimentCount(), 1);
  project.SetScheduleIndex(0);
  project.SetExperimentIndex(0);
  // Entries relative to the project's folder, so the moved folder reads.
  EXPECT_EQ(TrimString(project.Schedule()), "\\" + fs::path(p.schedule).filename().string());
  EXPECT_EQ(TrimString(project.Experiment()), "\\" + fs::path(p.experiment).filename().string());
  EXPECT_EQ(TrimString(project.ScheduleDefaultFileName()), "\\" + fs::path(p.schedule).filename().string());
}

TEST_F(TryOutFolder, ASecondTryOutReplacesTheFirstWhole) {
  const std::string folder = dir / "try-out";
  std::string error;
  ASSERT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, folder, ports, &error)) << error;
  const tryout::TryOutPaths p = tryout::PathsOf(folder);
  // What the first try-out left behind: not the try-out's own, so the
  // first is kept whole beside the second.
  std::ofstream(p.dataFolder + "/left-over.txt") << "old";

  std::swap(ports.units[0], ports.units[1]);
  std::string note;
  ASSERT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()},
                                    folder, ports, tryout::TryOutBench{}, &error, &note)) << error;
  EXPECT_FALSE(fs::exists(p.dataFolder + "/left-over.txt"));
  EXPECT_EQ(testsupport::TempDir::Read(dir / "try-out (earlier)/data/Galvora/left-over.txt"), "old");
  EXPECT_NE(note.find(dir / "try-out (earlier)"), std::string::npos) << note;
  LoadHardwareList(p);
  EXPECT_EQ(static_cast<uint16_t>(TheSystem().UnitAt(0).PortNumber()), units[1].Port());
  // The second, just as it was made, is replaced whole by a third: nothing
  // more is kept beside it.
  std::swap(ports.units[0], ports.units[1]);
  note.clear();
  ASSERT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()},
                                    folder, ports, tryout::TryOutBench{}, &error, &note)) << error;
  EXPECT_EQ(note, "");
  LoadHardwareList(p);
  EXPECT_EQ(static_cast<uint16_t>(TheSystem().UnitAt(0).PortNumber()), units[0].Port());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"try-out", "try-out (earlier)"}));
}

TEST(TryOutLock, OneTryOutAtATimeHoldsAFolder) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("XDG_RUNTIME_DIR", std::nullopt);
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

// What the program itself puts into the try-out's folder at each start
// and end counts as the try-out's: the chamber settings it ships (the
// try-out puts the same copies there itself) and its own entries in its
// settings (recent projects, the project to open next, a clean end). A
// try-out started again and again with nothing changed by the user keeps
// no earlier copy of itself; a change of the user's keeps it.
TEST_F(TryOutFolder, StartedAgainWithNothingChangedKeepsNoEarlierCopy) {
  const std::string folder = dir / "try-out";
  const std::string programFiles = dir / "program";
  fs::create_directories(programFiles);
  const std::string shipped = "! shipped\n%TStabPeriod = 300\n";
  std::ofstream(programFiles + "/Polvenn.set") << shipped;
  std::ofstream(programFiles + "/Kestrova.set") << "! shipped\n%TStabPeriod = 600\n";
  tryout::TryOutBench bench;
  bench.programFiles = programFiles;
  const tryout::TryOutPaths p = tryout::PathsOf(folder);
  std::string error, note;
  // One start of the try-out and of the program in it, as far as the folder sees it.
  auto start = [&] {
    note.clear();
    ASSERT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()},
                                      folder, ports, bench, &error, &note)) << error;
    CopyChamberSettingsFiles(programFiles, p.dataFolder);
    platform::IniSettings settings(p.settingsFile);
    settings.BeginUpdate();
    settings.Set("Options", "ShowTipOfDay", "-1");
    for (int i = 1; i <= 8; ++i) settings.Set("Recent Files", "Recent" + std::to_string(i), i == 1 ? p.project : "-Empty-");
    settings.Set("Misc", "PreviousProjectPath", p.project);
    settings.Set("Misc", "CrashCheck", "False");
    settings.EndUpdate();
    ASSERT_EQ(settings.LastError(), "");
  };
  for (int n = 0; n < 3; ++n) {
    start();
    EXPECT_EQ(note, "") << n;
  }
  EXPECT_EQ(testsupport::TempDir::Read(p.dataFolder + "/Polvenn.set"), shipped);
  EXPECT_FALSE(fs::exists(folder + " (earlier)"));

  struct Change {
    const char* what;
    std::string file;  // below the try-out's folder
    std::function<void()> make;
  };
  const Change changes[] = {
      {"the chamber settings", "data/Galvora/Polvenn.set",
       [&] { std::ofstream(p.dataFolder + "/Polvenn.set", std::ios::app) << "%TStabPeriod = 30\n"; }},
      {"an option", "config/Galvora/galvora.ini",
       [&] { platform::IniSettings(p.settingsFile).Set("Options", "ConfirmExit", "False"); }},
      {"another project opened", "config/Galvora/galvora.ini",
       [&] { platform::IniSettings(p.settingsFile).Set("Recent Files", "Recent2", dir / "mine.gvp"); }},
  };
  int kept = 0;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::string changed = testsupport::TempDir::Read(folder + "/" + c.file);
    start();
    EXPECT_NE(note.find("its '" + c.file + "' changed since the try-out made it"), std::string::npos) << note;
    const std::string earlier = folder + (++kept == 1 ? " (earlier)" : " (earlier " + std::to_string(kept) + ")");
    EXPECT_EQ(testsupport::TempDir::Read(earlier + "/" + c.file), changed);
  }
}

// The lock is the folder's own: nothing is made in the runtime folder or
// beside the folder, with a runtime folder or without one, and a folder
// the lock made goes again while it is still empty.
TEST(TryOutLock, NothingIsMadeBesideTheFolderAndAnEmptyFolderMadeForTheLockGoes) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  testsupport::ScopedEnv env;
  for (const std::optional<std::string>& run : {std::optional<std::string>(dir / "run"), std::optional<std::string>()}) {
    env.Set("XDG_RUNTIME_DIR", run);
    std::string error;
    {
      tryout::TryOutLock first, second;
      ASSERT_TRUE(first.Acquire(dir / "try-out", &error)) << error;
      EXPECT_TRUE(fs::is_directory(dir / "try-out"));
      EXPECT_FALSE(second.Acquire(dir / "try-out", &error));
      EXPECT_EQ(error, "Another try-out is running in " + (dir / "try-out") + ".");
      EXPECT_TRUE(fs::is_empty(dir / "run"));
      EXPECT_FALSE(fs::exists(dir / "try-out.lock"));
    }
    EXPECT_FALSE(fs::exists(dir / "try-out"));
  }
  // A folder that was there, or that the try-out filled, stays.
  fs::create_directories(dir / "kept");
  {
    tryout::TryOutLock lock;
    std::string error;
    ASSERT_TRUE(lock.Acquire(dir / "kept", &error)) << error;
  }
  EXPECT_TRUE(fs::is_directory(dir / "kept"));
}

// The user's own "<folder>.lock" beside the folder (notes on the first
// try-out) stays as it is while try-outs hold and leave the folder.
TEST(TryOutLock, AUsersFileOfTheLocksNameStays) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("XDG_RUNTIME_DIR", std::nullopt);
  const std::string notes = "Try-out A: the discharge ended at 3.0 V after 101 s.\n";
  const std::string users = dir.Write("tryA.lock", notes);
  std::string error;
  {
    tryout::TryOutLock lock, second;
    ASSERT_TRUE(lock.Acquire(dir / "tryA", &error)) << error;
    EXPECT_FALSE(second.Acquire(dir / "tryA", &error));
    EXPECT_EQ(error, "Another try-out is running in " + (dir / "tryA") + ".");
  }
  EXPECT_EQ(testsupport::TempDir::Read(users), notes);
}

TEST(TryOutMessages, ShownOnScreenOnlyWhereThereIsADisplay) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* qpa;
    bool shown;
  };
  const Case cases[] = {{":0", nullptr, nullptr, true},      {nullptr, "wayland-0", nullptr, true},
                        {nullptr, nullptr, nullptr, false},  {"", "", nullptr, false},
                        {":0", nullptr, "offscreen", false}, {":0", nullptr, "minimal", false},
                        {":0", nullptr, "xcb", true}};
  for (const Case& c : cases) {
    auto variable = [&](const char* name) -> const char* {
      const std::string n = name;
      return n == "DISPLAY" ? c.display : n == "WAYLAND_DISPLAY" ? c.wayland : n == "QT_QPA_PLATFORM" ? c.qpa : nullptr;
    };
    EXPECT_EQ(tryout::HasDisplay(variable), c.shown) << (c.display ? c.display : "-") << " " << (c.qpa ? c.qpa : "-");
  }
}

TEST(TryOutGpibBench, UsedOnlyWhenItsUnitsAndAnalyserAnswer) {
  auto bus = std::make_shared<gsim::SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus scoped{bus};
  EXPECT_EQ(tryout::GpibBenchProblem(), "nothing answers at GPIB0 address 5");
  EXPECT_TRUE(gsim::PlaceDescribedDevices(*bus, tryout::GpibBusDescription(2026)).empty());
  EXPECT_EQ(tryout::GpibBenchProblem(), "");
}

TEST_F(TryOutFolder, AFailedPreparationLeavesTheEarlierTryOutAlone) {
  const std::string folder = dir / "try-out";
  std::string error;
  ASSERT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, folder, ports, &error)) << error;
  const tryout::TryOutPaths p = tryout::PathsOf(folder);
  const std::string before = testsupport::TempDir::Read(p.hardwareList);

  tryout::SimulatedPorts one;
  one.units = {ports.units[0]};
  EXPECT_FALSE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, folder, one, &error));
  EXPECT_EQ(error, "The try-out needs two simulated units.");
  // A folder that cannot be made beside a file of the same name.
  std::ofstream(dir / "blocked") << "x";
  EXPECT_FALSE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, dir / "blocked/try-out", ports, &error));
  // The message names the folder asked for, not the temporary one beside it.
  EXPECT_EQ(error, "The try-out folder " + (dir / "blocked/try-out") + " could not be made: Not a directory");

  EXPECT_EQ(testsupport::TempDir::Read(p.hardwareList), before);
  EXPECT_TRUE(fs::exists(p.project));
}

// Every sample experiment holds all of the try-out's equipment, as the
// hardware list has it: opening one in the experiment editor offers
// nothing to add or remove, and nothing is out of line with the list.
TEST_F(TryOutFolder, OpeningEachSampleExperimentInTheEditorAsksNothing) {
  const std::string folder = dir / "try-out";
  tryout::TryOutBench gpibBench;
  gpibBench.gpib = true;
  gpibBench.chamber = "/dev/pts/77";
  tryout::TryOutBench ethernetBench;
  ethernetBench.chamber = "/dev/pts/78";
  for (const tryout::TryOutBench& bench : {tryout::TryOutBench{}, ethernetBench, gpibBench}) {
    SCOPED_TRACE(bench.gpib ? "GPIB" : bench.chamber.empty() ? "Ethernet" : "Ethernet with a chamber");
    std::string error;
    ASSERT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, folder, ports, bench, &error)) << error;
    const tryout::TryOutPaths p = tryout::PathsOf(folder);
    LoadHardwareList(p);
    ASSERT_TRUE(Project().Load(p.project));  // as the program starts on it
    std::vector<std::string> samples = {p.experiment};
    if (!bench.chamber.empty()) samples.push_back(p.sweepExperiment);
    for (const std::string& experiment : samples) {
      SCOPED_TRACE(experiment);
      expedit::ExpEditor editor(
          {.ui = platform::ui(), .clock = []() -> platform::Clock& { return platform::clock(); }, .system = TheSystem(), .project = Project(), .windows = projectWindows(), .prompts = PromptOptions(),
           .dataFolder = [] { return GetPathMyData(); }});
      ASSERT_TRUE(editor.AutoLoadFile(experiment));
      ui.VerifyAllShown();
      ExperimentClass& e = editor.Experiment();
      EXPECT_EQ(e.UnitCount(), 2);
      EXPECT_EQ(e.FraCount(), 1);
      EXPECT_EQ(e.TemperatureControllerCount(), bench.chamber.empty() ? 0 : 1);
      // Nothing was out of line with the list.
      EXPECT_FALSE(e.CheckForSystemHardwareChanges(TheSystem(), platform::ui()));
    }
  }
}

TEST(TryOutBench, TheBusTheChamberAndTheProgramsEnvironment) {
  EXPECT_EQ(tryout::GpibBusDescription(2026), "0:5=unit:120|0:9=fra:2:26|0:6=unit:120");
  EXPECT_EQ(tryout::GpibBusDescription(2105), "0:5=unit:120|0:9=fra:2:05|0:6=unit:120");
  EXPECT_EQ(tryout::ChamberSimulatorArguments(),
            (std::vector<std::string>{"kestrova", "--address", "1", "--rate", "0.5", "--quiet"}));
  struct Case {
    const char* line;
    const char* device;  // nullptr: not read
  };
  const Case cases[] = {
      {"kestrova controller at address 1 on /dev/pts/5", "/dev/pts/5"},
      {"kestrova controller at address 1 on /dev/pts/12\r", "/dev/pts/12"},
      {"kestrova controller at address 2 on /dev/pts/5", nullptr},
      {"polvenn controller at address 1 on /dev/pts/5", nullptr},
      {"kestrova controller at address 1 on /tmp/x", nullptr},
      {"kestrova controller at address 1 on /dev/pts/5 x", nullptr},
      {"Map it in the [Ports] section of the settings file, e.g. COM1=/dev/pts/5", nullptr},
  };
  for (const Case& c : cases) {
    std::string device = "before";
    EXPECT_EQ(tryout::ReadChamberLine(c.line, device), c.device != nullptr) << c.line;
    EXPECT_EQ(device, c.device ? c.device : "before") << c.line;
  }

  // The program is told the simulated bus's library only in the try-out,
  // and inherits no such variable otherwise.
  const tryout::TryOutPaths p = tryout::PathsOf("/tmp/try");
  const std::vector<std::string> inherited = {"LANG=C", "GALVORA_TRYOUT_GPIB=/elsewhere/libgpib.so.0",
                                              "GALVORA_GPIB_SIM=1:1=unit"};
  EXPECT_EQ(tryout::TryOutEnvironment(p, inherited),
            (std::vector<std::string>{"LANG=C", "XDG_CONFIG_HOME=/tmp/try/config", "XDG_DATA_HOME=/tmp/try/share",
                                      "XDG_CACHE_HOME=/tmp/try/cache"}));
  EXPECT_EQ(tryout::TryOutEnvironment(p, inherited, "/opt/sim/libgpib.so.0", "0:5=unit"),
            (std::vector<std::string>{"LANG=C", "XDG_CONFIG_HOME=/tmp/try/config", "XDG_DATA_HOME=/tmp/try/share",
                                      "XDG_CACHE_HOME=/tmp/try/cache", "GALVORA_TRYOUT_GPIB=/opt/sim/libgpib.so.0",
                                      "GALVORA_GPIB_SIM=0:5=unit"}));
  // A relative library would be searched for: it is not handed on.
  EXPECT_EQ(tryout::TryOutEnvironment(p, {}, "libgpib.so.0", "0:5=unit").size(), 3u);
}

// The program is told why the units run on 127.0.0.1, to show it in its
// window; an inherited note never reaches it.
TEST(TryOutNote, TheProgramIsToldWhyTheUnitsRunOnTheLoopback) {
  const std::string note = tryout::EthernetFallbackNote("the simulated GPIB bus cannot be used (nothing answers)");
  EXPECT_EQ(note, "The try-out runs its simulated units on 127.0.0.1 (Ethernet), not on the simulated GPIB bus: the "
                  "simulated GPIB bus cannot be used (nothing answers).");
  const tryout::TryOutPaths p = tryout::PathsOf("/tmp/try");
  const std::vector<std::string> inherited = {"LANG=C", "GALVORA_TRYOUT_NOTE=an old note"};
  const std::vector<std::string> folders = {"XDG_CONFIG_HOME=/tmp/try/config", "XDG_DATA_HOME=/tmp/try/share",
                                            "XDG_CACHE_HOME=/tmp/try/cache"};
  std::vector<std::string> without = {"LANG=C"}, with = without;
  without.insert(without.end(), folders.begin(), folders.end());
  EXPECT_EQ(tryout::TryOutEnvironment(p, inherited), without);
  with.insert(with.end(), folders.begin(), folders.end());
  with.push_back("GALVORA_TRYOUT_NOTE=" + note);
  EXPECT_EQ(tryout::TryOutEnvironment(p, inherited, "", "", note), with);
}

// Where an earlier try-out was kept goes to the program in a variable of
// its own; an inherited one never does.
TEST(TryOutNote, TheProgramIsToldWhereTheEarlierTryOutWasKept) {
  const tryout::TryOutPaths p = tryout::PathsOf("/tmp/try");
  const std::string kept = "The earlier try-out in /tmp/try is kept whole as /tmp/try (earlier): it holds 'a.txt', "
                           "which the try-out did not make.";
  const std::vector<std::string> inherited = {"LANG=C", "GALVORA_TRYOUT_KEPT=an old note"};
  const std::vector<std::string> base = {"LANG=C", "XDG_CONFIG_HOME=/tmp/try/config", "XDG_DATA_HOME=/tmp/try/share",
                                         "XDG_CACHE_HOME=/tmp/try/cache"};
  EXPECT_EQ(tryout::TryOutEnvironment(p, inherited), base);
  std::vector<std::string> with = base;
  with.push_back("GALVORA_TRYOUT_KEPT=" + kept);
  EXPECT_EQ(tryout::TryOutEnvironment(p, inherited, "", "", "", kept), with);
}

TEST_F(TryOutFolder, TheGpibBenchListsTheUnitsTheAnalyserAndTheChamber) {
  const std::string folder = dir / "try-out";
  tryout::TryOutBench bench;
  bench.gpib = true;
  bench.chamber = "/dev/pts/77";
  std::string error;
  ASSERT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()},
                                    folder, tryout::SimulatedPorts{}, bench, &error)) << error;
  const tryout::TryOutPaths p = tryout::PathsOf(folder);

  // COM1 is the chamber's pseudo-terminal; its driver counts it stable
  // after ten seconds.
  platform::IniSettings settings(p.settingsFile);
  EXPECT_EQ(settings.Get("Ports", "COM1", ""), "/dev/pts/77");
  EXPECT_EQ(settings.Get("Options", "PromptForGraphSetup", ""), "False");
  EXPECT_NE(testsupport::TempDir::Read(p.chamberSettings).find("\n%TStabPeriod = 10\n"), std::string::npos);

  LoadHardwareList(p);
  SystemClass& sys = TheSystem();
  EXPECT_EQ(sys.CommsMode(), 1);
  ASSERT_EQ(sys.UnitCount(), 2);
  for (int u = 0; u < 2; ++u) {
    EXPECT_EQ(sys.UnitAt(u).CardNumber(), tryout::kGpibBoard);
    EXPECT_EQ(sys.UnitAt(u).GpibAddress(), tryout::kGpibUnitAddresses[u]);
  }
  ASSERT_EQ(sys.FraCount(), 1);
  FraClass& fra = sys.FraAt(0);
  EXPECT_EQ(fra.Model(), 2);  // 5945
  EXPECT_EQ(fra.CardNumber(), 0);
  EXPECT_EQ(fra.GpibAddress(), 9);
  EXPECT_EQ(fra.AssignedToUnit(), 0);
  EXPECT_EQ(fra.AssignedToMainChannel(), -1);
  ASSERT_EQ(sys.TemperatureControllerCount(), 1);
  TemperatureControllerClass& chamber = sys.TemperatureControllerAt(0);
  EXPECT_EQ(chamber.Model(), 0);         // Kestrova
  EXPECT_EQ(chamber.CardNumber(), -1);   // RS-232 on COM1
  EXPECT_EQ(chamber.Address(), 1);

  // The second sample: a rest, the sweep, a short charge and a rest, run on
  // the first channel at 25 and 30 'C, the chamber then left at 25 'C.
  ScheduleClass sched;
  ASSERT_TRUE(sched.Load(platform::ui(), p.sweepSchedule));
  ASSERT_EQ(sched.StepCount, 4);
  EXPECT_EQ(sched.StepAt(0).StepType, StepTypeRest);
  const StepClass& eis = sched.StepAt(1);
  EXPECT_EQ(eis.StepType, StepTypeImpedance);
  EXPECT_FLOAT_EQ(eis.FreqStart, 1000);
  EXPECT_FLOAT_EQ(eis.FreqEnd, 1);
  EXPECT_EQ(sched.StepAt(2).StepType, StepTypeNormal);
  EXPECT_FLOAT_EQ(sched.StepAt(2).Duration, 30);
  EXPECT_EQ(sched.StepAt(3).StepType, StepTypeRest);
  ExperimentClass e;
  ASSERT_TRUE(e.Load(platform::ui(), p.sweepExperiment));
  EXPECT_TRUE(e.UnitAt(0).MainChannelAt(0).Configured());
  EXPECT_EQ(TrimString(e.UnitAt(0).MainChannelAt(0).ScheduleFilename()), "\\Impedance and charge.tsc");
  EXPECT_FALSE(e.UnitAt(0).MainChannelAt(1).Configured());
  EXPECT_NE(e.UsingTemperatureControl(), 0);
  ASSERT_EQ(e.NumTemperaturePoints(), 2);
  e.SetTemperaturePointIndex(1);
  EXPECT_FLOAT_EQ(e.TemperaturePoint(), 303.15f);
  EXPECT_FLOAT_EQ(e.ReturnTemperature(), 298.15f);
  EXPECT_EQ(TrimString(e.DataFile()), "\\Data\\Temperature sweep.dat");
  EXPECT_EQ(TrimString(e.FraFile()), "\\Data\\Temperature sweep.fra");

  ProjectClass project{Project().Surroundings()};
  ASSERT_TRUE(project.Load(p.project));
  EXPECT_EQ(project.ScheduleCount(), 2);
  EXPECT_EQ(project.ExperimentCount(), 2);
}

}  // namespace
