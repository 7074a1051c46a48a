#pragma once
// Data files for the traces of the graph set-up tests, written into the
// test's folder, which stands as the project folder.
#include <string>

#include "../datafiles/DatBuilder.h"
#include "experiment/Project.h"
#include "shared/GnrlFunc.h"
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

inline void RestoreProjectFolder() {
  SetProjectFolderProvider([] { return Project().ProjectFolder(); });
}

}  // namespace gstest
