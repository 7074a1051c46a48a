// The instrument link against the real engine and the simulated unit on
// 127.0.0.1, with an experiment the test maps into the engine: readings
// reach the status grid, the grid's pause reaches the unit, a safety-limit
// restart goes as one command string, an emergency stop ends the run, and
// the address dialog's change reaches the unit.
#include <gtest/gtest.h>

#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "hardware/SessionSystem.h"
#include "link/SetIP.h"
#include "link/StatusGridModel.h"
#include "EngineE2e.h"
#include "session/SessionServices.h"
#include "platform/Clock.h"

using namespace linktest;

namespace {

// The status grid as a model: rewritten on every refresh the events ask for.
struct ModelGrid : app::StatusGridService, statusgrid::StatusGridModel::ClickMessages {
  explicit ModelGrid(const LinkContext& link) : model(link) {}
  bool Loaded() const override { return true; }
  void DrawGrid() override { model.DrawGrid(); }
  void RefreshGrid() override {
    model.RefreshGrid(OleNow(platform::clock()));
    ++refreshes;
  }
  void ShowWarning(const std::string& s) override { warnings.push_back(s); }
  void ShowMessage(const std::string& s) override { messages.push_back(s); }
  statusgrid::StatusGridModel model;
  int refreshes = 0;
  Log warnings, messages;
};

class LinkE2e : public EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    grid.DrawGrid();
  }
  // Maps channel 0 of unit 0 into engine experiment 0, as run control will.
  void StartExperiment(std::shared_ptr<gsim::ReadingStream> stream) {
    PrepareChannelForRun(std::move(stream));
    run = &StartRun(0, log);
    StartEngineExperiment();
  }

  ModelGrid grid{world.Context()};
  app::ScopedService<app::StatusGridService> scopedGrid{&grid};
  Log log;
  linktest::Run* run = nullptr;
};

}  // namespace

TEST_F(LinkE2e, ReadingsReachTheGridAndTheGridsControlsReachTheUnit) {
  auto stream = std::make_shared<gsim::ReadingStream>(2000.0);
  stream->Rate(7).Step(1).Readings(100000);
  StartExperiment(stream);
  const auto& row = grid.model.Rows().at(0);
  ASSERT_TRUE(loop.RunUntil([&] { return !row.cells[statusgrid::ColVI].text.empty(); }, 10000));
  EXPECT_NE(row.cells[statusgrid::ColVI].text.find('V'), std::string::npos);
  EXPECT_EQ(row.cells[statusgrid::ColStop].picture, statusgrid::Picture::Stop);
  EXPECT_GT(log.size(), 0u);  // the run was refreshed

  // Pause from the grid.
  grid.model.Click(1, statusgrid::ColPause, OleNow(platform::clock()), grid);
  EXPECT_TRUE(loop.RunUntil([&] { return SentToUnit("CH1;CP;"); }, 5000));
  EXPECT_TRUE(TheSystem().UnitAt(0).MainChannelAt(0).Paused());
  EXPECT_EQ(grid.messages, (Log{"Pausing channel 1"}));

  // A restart after a safety limit: one command string.
  host.Events().SafetyLimitExceeded(0, 0, 9);
  EXPECT_TRUE(SentToUnit("CH1;CR;"));
}

TEST_F(LinkE2e, EmergencyStopEndsTheRunAfterTheEvent) {
  auto stream = std::make_shared<gsim::ReadingStream>(2000.0);
  stream->Rate(7).Step(1).Readings(50).EmergencyStop();
  StartExperiment(stream);
  ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 10000));
  EXPECT_EQ(log.back(), "run0 TidyUp");
  EXPECT_EQ(grid.warnings, (Log{"Emergency stop command found"}));
  EXPECT_FALSE(TheSystem().UnitAt(0).CreatedInActiveX());
  // The next command creates the unit in the engine again.
  std::string reply, error;
  EXPECT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH1;ID;", reply, 0, &error)) << error;
  EXPECT_TRUE(TheSystem().UnitAt(0).CreatedInActiveX());
}

TEST_F(LinkE2e, AddressChangeReachesTheUnit) {
  ui.ExpectMsg("IP address changed ok");
  EXPECT_EQ(setip::SetIpAddress(world.Context(), 0, {"127", "0", "0", "1"}, {"192", "168", "7", "20"}, {"255", "255", "255", "0"}),
            setip::Outcome::Closed);
  ui.VerifyAllShown();
  EXPECT_TRUE(SentToUnit("CH0;NA192.168.7.20;"));
  EXPECT_TRUE(SentToUnit("CH0;NM255.255.255.0;"));
  EXPECT_EQ(TheSystem().UnitAt(0).IpAddress(), 0x1407A8C0);
  EXPECT_FALSE(TheSystem().UnitAt(0).CreatedInActiveX());
}
