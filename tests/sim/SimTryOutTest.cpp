// What the try-out's simulated instruments promise the user: every FRA
// option's identity is answered whole, and the calibration station's
// "null" takes the calibrator off the channel it stood in for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/LocalDde.h"
#include "sim/SimulatedFra.h"
#include "sim/SimulatedStation.h"
#include "support/TempDir.h"

namespace {

TEST(SimTryOut, EveryFraOptionsIdentityFitsTheIdentityReply) {
  for (int k = 0; k < 12; ++k) {
    const std::string reply = "ID" + gsim::NumberedFraIdentity(k);
    EXPECT_LE(reply.size(), gsim::kReplyTextChars) << reply;
    EXPECT_EQ(reply.rfind("IDGalvora 8140", 0), 0u);
  }
}

TEST(SimTryOut, NullTakesTheCalibratorOffItsChannel) {
  testsupport::TempDir dir;
  const std::string path = dir / "station/labview-dde.sock";
  ::setenv("GALVORA_STATION_SOCKET", path.c_str(), 1);
  std::vector<std::string> events;
  {
    gsim::SimulatedStation station(path);
    ASSERT_TRUE(station.Listening());
    station.SetCalibratorHook([&](bool voltage, double value) {
      events.push_back(std::string(voltage ? "volts " : "amps ") + std::to_string(static_cast<int>(value)));
    });
    station.SetCalibratorReleaseHook([&] { events.push_back("cell back"); });
    platform::LocalDde dde(2000);
    dde.Poke("labview", "dde", "setup", "caldcv 5");
    dde.Poke("labview", "dde", "setup", "dvm dc");
    dde.Poke("labview", "dde", "setup", "null");
  }
  ::unsetenv("GALVORA_STATION_SOCKET");
  EXPECT_EQ(events, (std::vector<std::string>{"volts 5", "cell back"}));
}

}  // namespace
