// The try-out's GPIB bench and chamber as the program reaches them: the
// program's own listener search over the bus the try-out describes finds
// the units and the analyser at the addresses the hardware list gives, and
// the chamber on its pseudo-terminal answers through the Kestrova driver
// the program binds, over the port the try-out's settings map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "chamber/Tmpdrive.h"
#include "hardware/System.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "link/ListenerSearch.h"
#include "contexts/ProgramLinkContext.h"
#include "platform/CurrentUi.h"
#include "platform/Gpib.h"
#include "shared/InstrumentOptions.h"
#include "sim/ChamberSim.h"
#include "sim/GpibBusDescription.h"
#include "sim/SimulatedGpibBus.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tryout/TryOut.h"
#include "session/SessionOptions.h"

namespace {

class TryOutBenchReach : public ::testing::Test {
 protected:
  void SetUp() override { oldData = DataFolderPath(); }
  void TearDown() override { DataFolderPath() = oldData; }
  // The GPIB bench with the chamber on `device`, its hardware list loaded.
  tryout::TryOutPaths Prepare(const std::string& device) {
    tryout::TryOutBench bench;
    bench.gpib = true;
    bench.chamber = device;
    std::string error;
    EXPECT_TRUE(tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()},
                                      dir / "try-out", tryout::SimulatedPorts{}, bench, &error)) << error;
    const tryout::TryOutPaths p = tryout::PathsOf(dir / "try-out");
    DataFolderPath() = p.dataFolder;
    EXPECT_TRUE(TheSystem().Load());
    return p;
  }

  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi uiScope{&ui};
  std::string oldData;
};

TEST_F(TryOutBenchReach, TheProgramsListenerSearchFindsTheListedUnitsAndAnalyser) {
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  auto bus = std::make_shared<gsim::SimulatedGpibBus>();
  EXPECT_TRUE(gsim::PlaceDescribedDevices(*bus, tryout::GpibBusDescription(2026)).empty());
  platform::gpib::ScopedGpibBus scopedBus{bus};
  Prepare("/dev/pts/77");

  ListenerSearch search{ProgramGpibPorts()};
  search.Scan();
  std::vector<std::string> listed;
  SystemClass& sys = TheSystem();
  for (int u = 0; u < sys.UnitCount(); ++u)
    listed.push_back("Listener found on address " + std::to_string(sys.UnitAt(u).GpibAddress()) + ", card " +
                     std::to_string(sys.UnitAt(u).CardNumber()));
  listed.push_back("Listener found on address " + std::to_string(sys.FraAt(0).GpibAddress()) + ", card " +
                   std::to_string(sys.FraAt(0).CardNumber()));
  std::sort(listed.begin(), listed.end());
  listed.push_back("");
  EXPECT_EQ(search.Lines(), listed);
  EXPECT_EQ(listed.size(), 4u);
}

TEST_F(TryOutBenchReach, TheChamberAnswersThroughTheBoundKestrovaDriver) {
  gsim::KestrovaSim::Controller controller;
  controller.temperature = 21.5f;
  gsim::KestrovaSim chamberSim(controller, tryout::kChamberAddress);
  ASSERT_FALSE(chamberSim.SlavePath().empty());
  const tryout::TryOutPaths p = Prepare(chamberSim.SlavePath());
  // The driver reads the port table from the program's settings file.
  testsupport::ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", p.configHome);

  // The application-data folder, as the program makes it at its start.
  std::filesystem::create_directories(p.dataHome + "/Galvora");
  chamber::TemperatureControl control{chamber::MakeLibraryLoader(), []() -> platform::Ui& { return platform::ui(); }, p.dataHome + "/Galvora", GALVORA_PROGRAM_DIR,
                                      p.dataFolder};
  TemperatureControllerClass& listed = TheSystem().TemperatureControllerAt(0);
  ASSERT_TRUE(control.SelectTemperatureController(listed.Model(), InstrumentOptions().OtherTempControlDll,
                                                 InstrumentOptions().OtherTempControlSet));
  ASSERT_TRUE(control.LoadTemperatureDll());
  EXPECT_EQ(control.BoundModel(), listed.Model());
  // The try-out's driver settings were bound with it.
  EXPECT_EQ(testsupport::TempDir::Read(control.SettingsPath()), testsupport::TempDir::Read(p.chamberSettings));

  app::TcControlBlock block = app::GetTemperatureControlBlock(listed.CardNumber(), listed.Address());
  float controlK = 0, sampleK = 0;
  control.TcTemperatureIs(block, controlK, sampleK);
  EXPECT_TRUE(chamber::CheckForErrors(block, "", platform::ui()));
  EXPECT_NEAR(controlK, 273.15f + 21.5f, 0.05f);
  EXPECT_TRUE(control.TcTerminate(true));
}

}  // namespace
