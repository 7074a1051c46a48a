// The start's check in GPIB mode over the simulated GPIB bus: a board is
// opened once for the program's life, the listeners are looked for on
// every run, and a board or listener that is not there stops the start.
#include <gtest/gtest.h>

#include "RunCheckSupport.h"
#include "hardware/SessionSystem.h"
#include "platform/Gpib.h"
#include "contexts/ProgramRunContext.h"
#include "run/Validation.h"
#include "sim/SimulatedGpibBus.h"
#include "support/TempDir.h"

namespace {

using gsim::GpibBoardCall;

// Experiment slot 0 is system unit 2, on board 0 at address 8.
struct GpibCheck : runcheck::World, testing::Test {
  GpibCheck() {
    TheSystem().SetCommsMode(1);
    for (int slot : {0, 2}) {
      UnitClass& u = TheSystem().UnitAt(slot);
      u.SetName(slot == 0 ? "Rack A" : "Rack C");
      u.SetUniqueId(slot == 0 ? "A1" : "C1");
      u.SetCardNumber(0);
      u.SetGpibAddress(static_cast<int16_t>(slot == 0 ? 5 : 8));
    }
    UnitClass& c = ExperimentUnit(run.ExperimentBeingRun(), 0, "Rack C", "C1", {0});
    c.SetCardNumber(0);
    c.SetGpibAddress(8);
    run.ExperimentBeingRun().SetSafetyVoltageUpperEnabled(1);
    run.ExperimentBeingRun().SetDataFile(dir / "run.dat");
    bus->AddTextDevice(0, 8, "unit");
  }
  bool Validate() {
    run.Maps() = run::BuildRunMaps(run.ExperimentBeingRun(), TheSystem());
    return ValidateExperiment(run);
  }
  std::shared_ptr<gsim::SimulatedGpibBus> bus = std::make_shared<gsim::SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus scopedBus{bus};
  testsupport::TempDir dir;
  frmExpRunning run{run::ProgramRunContext()};
};

TEST_F(GpibCheck, TheBoardOpensOnceAndTheListenerIsLookedForOnEveryRun) {
  ASSERT_TRUE(Validate());
  EXPECT_NE(run::GpibBoardHandles()[0], 0);
  // The unit is created on its board and address, as the list gives them.
  EXPECT_EQ(units.created, (runcheck::Log{"2:0:8:2:0"}));
  EXPECT_EQ(units.sent.front(), "2 CH0;");

  // A board that would now fail to open is not opened again.
  bus->InjectBoardFault(0, GpibBoardCall::Find, 1);
  EXPECT_TRUE(Validate());

  bus->RemoveDevice(0, 8);
  ui.ExpectMsg("No 7350 listener found at address 8\r\n\r\nPlease check connections and make sure the equipment is "
               "switched on");
  EXPECT_FALSE(Validate());
}

TEST_F(GpibCheck, ABoardThatCannotBeUsedStopsTheStart) {
  const struct {
    const char* what;
    int16_t card;
    bool present;
  } cases[] = {{"a board that is not there", 1, false}, {"a board number outside 0-3", 7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run::GpibBoardHandles() = {};
    bus->SetBoardPresent(c.card < 4 ? c.card : 0, c.present);
    run.ExperimentBeingRun().UnitAt(0).SetCardNumber(c.card);
    ui.ExpectMsg("GPIB board " + std::to_string(c.card) + " could not be initialised");
    EXPECT_FALSE(Validate());
    ui.VerifyAllShown();
    EXPECT_TRUE(units.sent.empty());
  }
}

TEST_F(GpibCheck, EveryNamedAnalyserIsLookedForAndCreatedWhetherOrNotTheRunUsesIt) {
  FraClass& listed = TheSystem().FraAt(4);
  listed.SetName("FRA");
  listed.SetUniqueId("F1");
  listed.SetCardNumber(0);
  listed.SetGpibAddress(12);
  listed.SetAssignedToUnit(1000);
  FraClass& mine = run.ExperimentBeingRun().FraAt(0);
  mine.SetName("FRA");
  mine.SetUniqueId("F1");
  mine.SetCardNumber(0);
  mine.SetGpibAddress(12);
  ui.ExpectMsg("No FRA listener found at address 12");
  EXPECT_FALSE(Validate());
  ui.VerifyAllShown();

  bus->AddTextDevice(0, 12, "fra");
  EXPECT_TRUE(Validate());
  EXPECT_EQ(units.created.back(), "104:0:12:1:0");
  EXPECT_TRUE(listed.CreatedInActiveX());
}

}  // namespace
