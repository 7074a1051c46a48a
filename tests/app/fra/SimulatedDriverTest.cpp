// A stand-alone analyser named in GALVORA_GPIB_SIM, reached through the
// simulated bus's libgpib.so.0 as the program finds it: it listens, answers
// its queries, and measures the unit's cell once the unit listed before it
// connects its front end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Gpib.h"

namespace gp = platform::gpib;

namespace {

bool Failed(int sta) { return (sta & gp::ERR) != 0; }

const bool gBusNamed = ::setenv("GALVORA_GPIB_SIM", "0:5=unit|0:9=fra:2|1:4=fra:7", 1) == 0;

struct SimulatedDriver : testing::Test {
  void SetUp() override {
    ASSERT_TRUE(gBusNamed);
    const char* path = std::getenv("LD_LIBRARY_PATH");
    if (!path || !std::strstr(path, "gpibsim")) GTEST_SKIP() << "runs under ctest, which points it at the simulated driver";
    ASSERT_TRUE(gp::DriverPresent());
  }
  static void Write(int ud, const std::string& text) {
    ASSERT_FALSE(Failed(gp::ibwrt(ud, text.data(), static_cast<long>(text.size())))) << text;
  }
  static std::string Read(int ud) {
    std::string buf(128, '\0');
    if (Failed(gp::ibrd(ud, buf.data(), 128))) return "<read failed>";
    buf.resize(static_cast<size_t>(gp::ThreadIbcntl()));
    return buf;
  }
};

}  // namespace

TEST_F(SimulatedDriver, AnAnalyserListensAnswersAndMeasuresTheUnitsCell) {
  const int board = gp::ibfind("GPIB0");
  short listening = 0;
  gp::ibln(board, 9, gp::NO_SAD, &listening);
  EXPECT_EQ(listening, 1);
  const int board1 = gp::ibfind("GPIB1");
  gp::ibln(board1, 4, gp::NO_SAD, &listening);
  EXPECT_EQ(listening, 0);  // model 7 is no analyser: the entry was left out

  const int unit = gp::ibdev(0, 5, 0, gp::T1s, 1, 0);
  const int fra = gp::ibdev(0, 9, 0, gp::T1s, 1, 0);
  ASSERT_GE(unit, 1);
  ASSERT_GE(fra, 1);
  Write(fra, "YR?");
  EXPECT_EQ(Read(fra), "24\n");
  for (const char* command : {"VA1", "FR1000", "IS 0.01", "SO1,0"}) Write(fra, command);
  for (const char* command : {"CH2;FP0;FG0;", "CH0;FM;", "CH2;FM;"}) {
    Write(unit, command);
    EXPECT_EQ(Read(unit), "00:");
  }
  Write(fra, "SI");
  // The analyser measures for 10 ms of its own clock; its completion bit
  // shows when the result waits.
  char status = 0;
  for (int polls = 0; polls < 100000 && !(status & 16); ++polls) {
    ASSERT_FALSE(Failed(gp::ibrsp(fra, &status)));
    std::this_thread::yield();
  }
  ASSERT_TRUE(status & 16);
  const std::string result = Read(fra);
  EXPECT_EQ(result.substr(0, 14), "+1.000000E+03,");
  EXPECT_EQ(result.substr(14, 1), "-");  // the cell voltage, as the analyser reads it
  EXPECT_EQ(result.substr(result.size() - 2), "\r\n");
}
