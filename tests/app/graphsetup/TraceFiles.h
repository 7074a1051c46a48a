#pragma once
// Data files for the traces of the graph set-up tests, written into the
// test's folder, which stands as the project folder.
#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "control/datafiles/CDataFileDat.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "shared/ProjectPaths.h"
#include "support/TempDir.h"

namespace gstest {

// Each DC file holds unit 4 (index 3), channel 1, step 5 and one step
// loop; each impedance file one result of unit 4, step 5.
inline void WriteTraceFiles(const testsupport::TempDir& dir, std::initializer_list<const char*> dcNames,
                            std::initializer_list<const char*> fraNames) {
  SetProjectFolderProvider([&dir] { return dir.Path(); });
  SummaryArrayType s = dftest::Summary({{3, 0, 1}});
  s.FinishTime[3][0] = dftest::kStart + 3600;
  s.StepList[3][0].Steps[0].StepNumber = 5;
  const std::string dat = dftest::DatBuilder().Chan(3, 0).Reading(1, 2, true).End().Finish(s);
  for (const char* name : dcNames) dir.Write(name, dat);
  dftest::FraPoint p;
  p.unit = 3;
  p.step = 5;
  for (const char* name : fraNames) dir.Write(name, dftest::FraFile("5", {p}));
}

// A data file from the engine's own writer, `base` without its ".dat":
// unit 1, channel 3 ran the given steps (step number, step loop), one
// reading each, a hundred seconds apart, then finished. The path written.
inline std::string EngineDat(const std::string& base, std::initializer_list<std::pair<int32_t, int32_t>> steps) {
  constexpr int32_t kNow = 1700000000;
  gctl::CDataFileDat f(base, "Galvora", "Exp1");
  f.SetClock([] { return int64_t{kNow}; });
  EXPECT_EQ(f.Open(), gctl::datapath::kOk);
  f.SetAttribute(0, 2, gctl::CDataFileDat::kAttributeUnitPresent, 0);
  const uint8_t reading[] = {1, 0, 0x10, 0, 0x00, 0x80, 0, 0x30};
  int32_t at = kNow - 100 * static_cast<int32_t>(steps.size());
  int32_t count = 0;
  for (auto [step, loop] : steps) {
    f.StepChange(0, 2, gctl::SChannel7350Step{1, step, loop, 4, count, 0, at, 0});
    EXPECT_EQ(f.WriteData(0, 2, reading, sizeof reading, 1), gctl::datapath::kOk);
    count = 1;
    at += 100;
  }
  f.StepChange(0, 2, gctl::SChannel7350Step{1, -1, 1, 0, 1, 0, kNow, 0});
  EXPECT_EQ(f.Close(), gctl::datapath::kOk);
  return f.Path();
}

inline void RestoreProjectFolder() {
  SetProjectFolderProvider([] { return Project().ProjectFolder(); });
}

}  // namespace gstest
