// A sweep point whose experiment file cannot be saved: the point file
// still names the earlier point's data files, so no run may start from it.
// The sweep halts saying which point did not run, and the earlier point's
// readings stay as recorded.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SweepFixture.h"
#include "support/ScopedFileSizeLimit.h"

namespace chambertest {
namespace {

namespace fs = std::filesystem;

const Ctl kA{0, "Chamber A", "UID-A", 0, -1, 1};

class SweepPointSave : public SweepFixture {
 protected:
  // Each run records into its files as it starts, writing over what they
  // held: a run started from a stale point file would replace the earlier
  // point's readings.
  void RecordAtEachStart() {
    runs.duringStart = [this] {
      for (const std::string& file : {runs.dataFiles.back(), runs.fraFiles.back()})
        dir.Write(fs::relative(file, dir.Path()).string(), "recorded into " + file);
    };
  }
};

// The point file cannot be written when the 30 C point's chambers are
// stable: a disk that filled while the 25 C point recorded, or the file
// made read-only meanwhile.
TEST_F(SweepPointSave, APointWhoseFileCannotBeSavedStartsNoRunAndTheSweepHalts) {
  struct Case {
    const char* what;
    std::function<void()> unwritable;
    const char* error;
  };
  std::optional<testsupport::ScopedFileSizeLimit> diskFull;
  const std::vector<Case> cases = {
      // Room for the temperature log's lines, none for an experiment.
      {"the disk is full", [&] { diskFull.emplace(fs::file_size(dir / "sweep.tmp") / 4); }, "File too large"},
      {"the point file is read-only",
       [&] {
         fs::permissions(dir / "sweep.tmp", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       "read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs = FakeRuns{};
    ResetTheSystem();
    for (const char* name : {"sweep.tmp", "data/cell_25C.dat", "data/cell_25C.fra"}) fs::remove(dir / name);
    SweepSpec spec;
    spec.controllers = {kA};
    spec.temps = {298.15F, 303.15F};
    spec.fraFile = dir / "data/cell.fra";
    Make(spec);
    RecordAtEachStart();
    Start();
    clock.Advance(5000);
    ASSERT_EQ(runs.started.size(), 1u);
    const std::string dat = testsupport::TempDir::Read(dir / "data/cell_25C.dat");
    const std::string fra = testsupport::TempDir::Read(dir / "data/cell_25C.fra");
    ASSERT_EQ(dat, "recorded into " + (dir / "data/cell_25C.dat"));

    c.unwritable();
    runs.End(0);
    clock.Advance(5000);
    ASSERT_EQ(sweep->CurrentPoint(), 1);
    ui.ExpectMsg("An error has occurred whilst trying to save the experiment");
    clock.Advance(5000);
    diskFull.reset();
    ui.VerifyAllShown();
    EXPECT_NE(ui.shown.back().text.find(c.error), std::string::npos) << ui.shown.back().text;

    EXPECT_EQ(runs.started.size(), 1u) << "a run started from the earlier point's file";
    EXPECT_EQ(testsupport::TempDir::Read(dir / "data/cell_25C.dat"), dat);
    EXPECT_EQ(testsupport::TempDir::Read(dir / "data/cell_25C.fra"), fra);
    EXPECT_FALSE(fs::exists(dir / "data/cell_30C.dat"));
    EXPECT_FALSE(AnyTimerArmed());
    EXPECT_EQ(sweep->Caption(),
              "Temperature Sweep Progress : sweep.exp (Halted: the 30'C point did not run)");
    // As any halted sweep: the chamber stays booked at the point until the
    // window closes, which frees it and removes the point file.
    EXPECT_TRUE(Booked("UID-A"));
    sweep->btnClose_Click();
    EXPECT_FALSE(Booked("UID-A"));
    EXPECT_FALSE(fs::exists(dir / "sweep.tmp"));
  }
}

}  // namespace
}  // namespace chambertest
