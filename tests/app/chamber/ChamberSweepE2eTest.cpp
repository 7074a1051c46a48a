// A sweep through libkestrova.so, copied into place as libtempctrl.so and
// bound by the program's loader, against a simulated Kestrova controller
// on a pseudo-terminal. The sweep's timers and the driver's stability test
// (a period of 1 s) run on the test's clock, so the checks are repeated
// until the chamber has been stable for that long on it.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"
#include "SweepFixture.h"
#include "KestrovaSetPoints.h"
#include "sim/ChamberSim.h"
#include "support/ScopedEnv.h"

namespace chambertest {
namespace {

class ChamberSweepE2e : public SweepFixture {
 protected:
  ChamberSweepE2e() {
    env.Set("XDG_CONFIG_HOME", dir / "config");
    dir.Write("config/Galvora/galvora.ini", "[Ports]\nCOM1=" + sim.SlavePath() + "\n");
    dir.Write("data/Kestrova.set", "%TStabPeriod = 1\n");
  }
  // Moves the sweep on one check at a time until `done`.
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 80; ++i) {
      if (done()) return true;
      clock.Advance(5000);
    }
    return done();
  }

  gsim::KestrovaSim sim;
  testsupport::ScopedEnv env;
  chamber::TemperatureControl real{chamber::MakeLibraryLoader(&clock), []() -> platform::Ui& { return platform::ui(); }, dir / "appdata", GALVORA_PROGRAM_DIR, dir / "data"};
};

TEST_F(ChamberSweepE2e, TwoPointsAndTheReturnTemperature) {
  SweepSpec spec;
  spec.controllers = {Ctl{0, "Kestrova chamber", "UID-K", 0, -1, 1}};
  spec.temps = {298.15F, 310.65F};
  spec.useReturn = true;
  spec.returnK = 293.15F;
  Make(spec);
  sweep = chamber::TemperatureSweep::Create(real, runs, testsupport::SessionSweepContext());
  sweep->SetExperimentFilename(expFile);
  Start();
  ASSERT_TRUE(real.TemperatureDllLoaded());
  EXPECT_EQ(real.BoundIdentity(), "Kestrova 2000 Series");
  EXPECT_EQ(testsupport::TempDir::Read(dir / "appdata/tempctrl.set"), "%TStabPeriod = 1\n");

  ASSERT_TRUE(RunUntil([&] { return runs.started.size() == 1; }));
  EXPECT_EQ(runs.dataFiles.back(), dir / "data/cell_25C.dat");
  runs.End(0);
  ASSERT_TRUE(RunUntil([&] { return runs.started.size() == 2; }));
  EXPECT_EQ(runs.dataFiles.back(), dir / "data/cell_37C5.dat");
  runs.End(0);
  ASSERT_TRUE(RunUntil([&] { return sweep->Returning(); }));

  EXPECT_EQ(KestrovaSetPoints(sim), (std::vector<float>{25.0F, 25.0F, 37.5F, 20.0F}));
  const auto log = LogLines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "Time, Target K, TC1\r");
  sweep->btnClose_Click();
  EXPECT_FALSE(Booked("UID-K"));
  EXPECT_TRUE(real.TcTerminate(true));
}

}  // namespace
}  // namespace chambertest
