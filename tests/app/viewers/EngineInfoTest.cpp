// The information lines of a data file written by the instrument engine's
// own .dat writer, as a run on the simulated unit leaves it.
#include <gtest/gtest.h>

#include "control/datafiles/CDataFileDat.h"
#include "support/TempDir.h"
#include "viewers/DataInfo.h"

using gctl::CDataFileDat;
using gctl::SChannel7350Step;

namespace {

constexpr int32_t kNow = 1700000000;
// 93850 seconds before the end, which gives the 26:04:10 expected below.
constexpr int32_t kFirstStep = kNow - (26 * 3600 + 4 * 60 + 10);

// Value and code each keep only their low 8 bits: Header(0x23, 4) gives 00 80 04 23.
std::vector<uint8_t> Header(int code, int value) {
  return {0x00, 0x80, static_cast<uint8_t>(value), static_cast<uint8_t>(code)};
}

// The low byte goes first, and a 0x30 header closes each reading: 299 starts with 2B 01 and takes
// 8 bytes in all.
std::vector<uint8_t> Reading(int v) {
  std::vector<uint8_t> b = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0x10, 0x00};
  std::vector<uint8_t> d = Header(0x30, 0);
  b.insert(b.end(), d.begin(), d.end());
  return b;
}

}  // namespace

TEST(DataInfo, AnEngineWrittenRunListsItsChannelAndSteps) {
  testsupport::TempDir dir;
  CDataFileDat f(dir / "engine", "Galvora", "Exp3");
  // The clock is fixed before Open so that no time in the file depends on when the test runs.
  f.SetClock([] { return int64_t{kNow}; });
  ASSERT_EQ(f.Open(), gctl::datapath::kOk);
  f.SetAttribute(0, 2, CDataFileDat::kAttributeUnitPresent, 0);
  auto write = [&](const std::vector<uint8_t>& b) {
    ASSERT_EQ(f.WriteData(0, 2, b.data(), b.size(), 0), gctl::datapath::kOk);
  };
  f.StepChange(0, 2, SChannel7350Step{1, 1, 1, 4, 0, 0, kFirstStep, 0});
  write(Header(0x23, 1));
  for (int k = 0; k < 300; ++k) write(Reading(k));
  // 4200 seconds after the first step, hence 01:10:00; the 300 matches the readings written before
  // it.
  f.StepChange(0, 2, SChannel7350Step{1, 4, 2, 4, 300, 0, kFirstStep + 4200, 0});
  write(Header(0x23, 4));
  for (int k = 0; k < 223; ++k) write(Reading(k));
  // Step -1 at kNow ends the run and adds no step line.
  f.StepChange(0, 2, SChannel7350Step{1, -1, 1, 0, 223, 0, kNow, 0});
  ASSERT_EQ(f.Close(), gctl::datapath::kOk);

  viewers::DataFileInfo info = viewers::GetInfo(f.Path());
  EXPECT_EQ(info.message, "");
  // Indices 0 and 2 show as 01 and 03, and 300 + 223 readings make 523.
  EXPECT_EQ(info.lines, (std::vector<std::string>{"Unit 01 Channel 03 measured 523 points, finishing after 26:04:10",
                                                  "\tStep 1 started at 00:00:00",
                                                  "\tStep 4, Loop 2 started at 01:10:00"}));
  EXPECT_TRUE(info.buttons.decomp);
  EXPECT_FALSE(info.buttons.repair);
}
