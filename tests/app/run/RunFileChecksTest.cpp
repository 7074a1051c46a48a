// The start's checks look at exactly the files the run writes: a file
// another program's run records into refuses this run only when this run
// would write it, and the refusal names that file.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DataFilesFixture.h"
#include "platform/MsgBoxTypes.h"
#include "run/Validation.h"
#include "shared/RunningExperiments.h"
#include "shared/TextHelpers.h"
#include "support/OtherProcessWriting.h"
#include "support/TempDir.h"

namespace {

using FraFile = run::DataFileContext::FraFile;

TEST_F(DataFiles, OnlyTheFilesTheRunWritesAreCheckedAndTheRefusedOneIsNamed) {
  const std::string theirs = dir->Write("data/cell.fra", "the other program's impedance points");
  testsupport::OtherProcessWriting other(theirs);
  ASSERT_TRUE(other.Marked());
  RunControl runs;
  recorded = [&](const std::string& path) { return run::RecordedByAnotherRun(runs, nullptr, 0, path); };
  const struct {
    const char* what;
    FraFile fra;
    bool refused;
  } cases[] = {
      {"a run without impedance steps", FraFile::None, false},
      {"a run that makes its .fra beside the .dat", FraFile::BesideDataFile, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exp.SetDataFile("\\data\\cell.dat");
    exp.SetFraFile("\\data\\cell.fra");
    fraFile = c.fra;
    if (c.refused) {
      ui.ExpectMsg("The data file that you have specified is being recorded by a running experiment.\r\n\r\n"
                   "data/cell.fra\r\n\r\nPlease choose another data file name.");
      ui.ExpectSave("");
    }
    EXPECT_EQ(Settle().ok, !c.refused);
    ui.VerifyAllShown();
    EXPECT_EQ(testsupport::TempDir::Read(theirs), "the other program's impedance points");
  }
}

}  // namespace
