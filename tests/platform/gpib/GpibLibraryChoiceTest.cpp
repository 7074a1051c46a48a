// Which driver library the GPIB service loads, once per process: a normal
// start looks only for the system's libgpib.so.0 and never maps the
// simulated bus's library, even with a simulated bus described; the
// try-out names the simulated library by its absolute path and reaches its
// analyser. Built twice, once for each kind of start.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Gpib.h"

namespace gp = platform::gpib;

namespace {

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// True when the file is mapped into this process.
bool Mapped(const std::string& path) {
  const std::string wanted = RealPath(path);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash != std::string::npos && RealPath(line.substr(slash)) == wanted) return true;
  }
  return false;
}

}  // namespace

#if GALVORA_TRYOUT_START

TEST(GpibLibraryChoice, TheTryOutLoadsTheSimulatedBusByItsPath) {
  ASSERT_EQ(::setenv("GALVORA_GPIB_SIM", "0:5=unit|0:9=fra:2", 1), 0);
  ASSERT_EQ(::setenv(gp::kTryOutLibraryVariable, GALVORA_SIM_LIBRARY, 1), 0);
  EXPECT_EQ(gp::DriverLibrary(), GALVORA_SIM_LIBRARY);
  ASSERT_TRUE(gp::DriverPresent()) << gp::DriverProblem();
  EXPECT_EQ(gp::DriverProblem(), "");
  EXPECT_TRUE(Mapped(GALVORA_SIM_LIBRARY));
  const int board = gp::ibfind("GPIB0");
  ASSERT_GE(board, 0);
  short listening = 0;
  gp::ibln(board, 9, gp::NO_SAD, &listening);
  EXPECT_EQ(listening, 1);
}

#else

TEST(GpibLibraryChoice, ANormalStartNeverLoadsTheSimulatedBus) {
  ASSERT_EQ(std::getenv(gp::kTryOutLibraryVariable), nullptr) << "a normal start has no try-out variable";
  // A simulated bus described in the environment changes nothing.
  ASSERT_EQ(::setenv("GALVORA_GPIB_SIM", "0:5=unit|0:9=fra:2", 1), 0);
  EXPECT_EQ(gp::DriverLibrary(), "libgpib.so.0");
  const bool present = gp::DriverPresent();
  EXPECT_FALSE(Mapped(GALVORA_SIM_LIBRARY));
  if (!present) {
    EXPECT_EQ(gp::DriverProblem().rfind("GPIB driver library libgpib.so.0 could not be loaded: ", 0), 0u)
        << gp::DriverProblem();
  }
}

TEST(GpibLibraryChoice, ARelativeTryOutLibraryIsNotSearchedFor) {
  // A relative name would be searched for along the library path: it is
  // never taken.
  ASSERT_EQ(::setenv(gp::kTryOutLibraryVariable, "libgpib.so.0", 1), 0);
  EXPECT_EQ(gp::DriverLibrary(), "libgpib.so.0");
  gp::DriverPresent();
  EXPECT_FALSE(Mapped(GALVORA_SIM_LIBRARY));
  ::unsetenv(gp::kTryOutLibraryVariable);
}

#endif
