// The GPIB service with no bus installed loads the system's driver library
// at run time: here the simulated bus's libgpib.so.0, found on the library
// path the test run sets, with the instruments GALVORA_GPIB_SIM names (read
// by the library on its first call).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/Gpib.h"

namespace gp = platform::gpib;

namespace {

bool Failed(int sta) { return (sta & gp::ERR) != 0; }

// The bus the simulated driver builds; the entry that does not parse is left out.
const bool gBusNamed = ::setenv("GALVORA_GPIB_SIM", "0:5=unit|0:9=text:ACME,FRA,1|2:3=unit|bad", 1) == 0;

class GpibDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gBusNamed);
    const char* path = std::getenv("LD_LIBRARY_PATH");
    if (!path || !std::strstr(path, "gpibsim")) GTEST_SKIP() << "runs under ctest, which points it at the simulated driver";
    ASSERT_TRUE(gp::DriverPresent()) << "the simulated driver on the library path was not loaded";
  }
  static std::string Ask(int ud, const std::string& text) {
    if (Failed(gp::ibwrt(ud, text.data(), static_cast<long>(text.size())))) return "<write failed>";
    std::string buf(256, '\0');
    if (Failed(gp::ibrd(ud, buf.data(), 256))) return "<read failed>";
    buf.resize(static_cast<size_t>(gp::ThreadIbcntl()));
    return buf;
  }
};

}  // namespace

TEST_F(GpibDriverTest, ListenerSearchThroughTheLoadedDriver) {
  std::map<int, std::vector<int>> found;
  for (int board = 0; board < 4; ++board) {
    int ud = gp::ibfind(gp::BoardName(board).c_str());
    ASSERT_GT(ud, 0);
    ASSERT_FALSE(Failed(gp::ibsic(ud)));
    ASSERT_FALSE(Failed(gp::ibsre(ud, 1)));
    ASSERT_FALSE(Failed(gp::ibpad(ud, 0)));
    for (int pad = 1; pad <= 29; ++pad) {
      short listening = 0;
      ASSERT_FALSE(Failed(gp::ibln(ud, pad, gp::NO_SAD, &listening)));
      if (listening) found[board].push_back(pad);
    }
  }
  EXPECT_EQ(found, (std::map<int, std::vector<int>>{{0, {5, 9}}, {2, {3}}}));
}

TEST_F(GpibDriverTest, CallsAndStatusWordsPassThrough) {
  int unit = gp::ibdev(0, 5, 0, gp::T1s, 1, 0);
  int text = gp::ibdev(0, 9, 0, gp::T1s, 1, 0);
  ASSERT_GE(unit, 0);
  ASSERT_GE(text, 0);
  EXPECT_EQ(Ask(unit, "  CH0;HW;"), "00:HW3");
  EXPECT_EQ(Ask(text, "*IDN?"), "ACME,FRA,1");
  char spr = 1;
  EXPECT_FALSE(Failed(gp::ibrsp(text, &spr)));
  EXPECT_EQ(spr, 0);
  // A read with nothing waiting: the driver's time-out status, in this thread only.
  char b[8];
  EXPECT_TRUE(Failed(gp::ibrd(text, b, 8)));
  EXPECT_EQ(gp::ThreadIberr(), gp::EABO);
  std::thread other([&] {
    EXPECT_EQ(Ask(text, "*IDN?"), "ACME,FRA,1");
    EXPECT_FALSE(Failed(gp::ThreadIbsta()));
  });
  other.join();
  EXPECT_EQ(gp::ThreadIberr(), gp::EABO);
  gp::SetRWLS(0, {5, 9});
  EXPECT_FALSE(Failed(gp::ThreadIbsta()));
  EXPECT_FALSE(Failed(gp::ibonl(text, 0)));
  EXPECT_TRUE(Failed(gp::ibwrt(text, "X", 1)));
  EXPECT_EQ(gp::ThreadIberr(), gp::EDVR);
  EXPECT_EQ(gp::ibdev(1, 40, 0, gp::T1s, 1, 0), -1);
  EXPECT_EQ(gp::ThreadIberr(), gp::EARG);
}
