#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <filesystem>

#include "../datafiles/DatBuilder.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "platform/ErrorReport.h"
#include "projectwindow/SnapshotCommand.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using namespace projectwindow;
namespace fs = std::filesystem;

namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(Snapshot, CopiesTheLengthMeasuredInBlocksAndReplacesOnlyWhenWhole) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  const size_t measured = 2 * kSnapshotBlockBytes + 12345;
  // The run has appended more since the length was measured.
  const std::string data = Pattern(measured + 999);
  const std::string source = dir.Write("run.dat", data);
  const std::string snap = dir.Write("run_Snapshot.dat", "old snapshot");

  EXPECT_TRUE(CopyPrefixInBlocks(platform::ui(), source, snap, measured));
  EXPECT_EQ(testsupport::TempDir::Read(snap), data.substr(0, measured));
  EXPECT_EQ(ui.progress, (std::vector<int>{int(kSnapshotBlockBytes * 80 / measured),
                                            int(2 * kSnapshotBlockBytes * 80 / measured), 80}));
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());

  // The file is shorter than asked (cut meanwhile): the old snapshot stays.
  const std::string before = testsupport::TempDir::Read(snap);
  EXPECT_FALSE(CopyPrefixInBlocks(platform::ui(), dir.Write("short.dat", "abc"), snap, 10));
  EXPECT_EQ(testsupport::TempDir::Read(snap), before);
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
}

TEST(Snapshot, NonExperimentFilesAreIgnoredSilently) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  EXPECT_EQ(TakeSnapshotOfExperiment(platform::ui(), dir.Write("notes.txt", "text"), Project()), "");
  EXPECT_TRUE(ui.statusTexts.empty());
}


TEST(Snapshot, ACompletionThatFailsLeavesTheOldSnapshotAndNoTemporaryFile) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  const std::string source = dir.Write("run.dat", Pattern(5000));
  const std::string snap = dir.Write("run_Snapshot.dat", "old snapshot");
  std::string completed;
  const auto refuse = [&](const std::string& copy) {
    completed = copy;
    return false;
  };
  const auto fail = [](const std::string&) -> bool { throw platform::AppError(5, "damaged"); };
  EXPECT_FALSE(CopyPrefixInBlocks(platform::ui(), source, snap, 5000, refuse));
  EXPECT_NE(completed, snap);  // completed under another name
  EXPECT_THROW(CopyPrefixInBlocks(platform::ui(), source, snap, 5000, fail), platform::AppError);
  EXPECT_EQ(testsupport::TempDir::Read(snap), "old snapshot");
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
}

TEST(Snapshot, ReplacesTheOldSnapshotOnlyWithACompletedOne) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  const std::string snap = dir.Write("run_Snapshot.dat", "old snapshot");
  // A stream the summary cannot be completed from (a unit number past 11).
  dftest::DatBuilder bad("11");
  bad.Chan(0, 0).H(0x23, 1).H(0x15, 2).Reading(1, 2, true).H(0xFF, 12).Reading(3, 4, true);
  const std::string data = dir.Write("run.dat", bad.Raw());
  ui.ExpectMsg("An earlier snapshot of that name has been kept as it was.");
  EXPECT_EQ(SnapshotOfDataFile(platform::ui(), data), "");
  EXPECT_EQ(testsupport::TempDir::Read(snap), "old snapshot");
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());

  // A sound stream being recorded: the old snapshot gives way to a whole one.
  dftest::DatBuilder good;
  good.Chan(0, 0).H(0x23, 1).H(0x15, 2).W(5).W(6).H(0x30, 0).W(7).W(8).H(0x30, 0);
  dir.Write("run.dat", good.Raw());
  EXPECT_EQ(SnapshotOfDataFile(platform::ui(), data), snap);
  const std::string made = testsupport::TempDir::Read(snap);
  EXPECT_EQ(made.substr(0, good.Raw().size()), good.Raw());
  EXPECT_EQ(dftest::SummaryOf(snap).Tag, "TWKZ");
  EXPECT_EQ(testsupport::TempDir::Read(data), good.Raw());
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());

  ui.ExpectMsg("could not be found, so no snapshot was made.");
  EXPECT_EQ(SnapshotOfDataFile(platform::ui(), dir / "gone.dat"), "");
  EXPECT_FALSE(fs::exists(dir / "gone_Snapshot.dat"));
}

// The snapshot is made in a temporary file of its own, created afresh and
// never through a link planted beside it, and replaces an earlier snapshot
// only when whole: a disk that takes too few bytes leaves the earlier one,
// and the message says why.
TEST(Snapshot, AnEarlierSnapshotGivesWayOnlyToAWholeOne) {
  struct Case {
    const char* what;
    long long limit;  // bytes the disk takes; -1: no limit
    std::vector<std::string> links;  // names beside the snapshot made links to another file
  };
  const Case cases[] = {
      {"the disk takes no bytes", 0, {}},
      {"the disk fills part-way", 10, {}},
      {"links at temporary names of the old kind", -1,
       {".run_Snapshot.dat.1.tmp~", ".run_Snapshot.dat.4294967295.tmp~", "run_Snapshot.dat.tmp~"}},
  };
  dftest::DatBuilder good;
  good.Chan(0, 0).H(0x23, 1).H(0x15, 2).W(5).W(6).H(0x30, 0).W(7).W(8).H(0x30, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    testsupport::ScriptedUi ui;
    testsupport::ScopedUi use(&ui);
    const std::string data = dir.Write("run.dat", good.Raw());
    const std::string snap = dir.Write("run_Snapshot.dat", "old snapshot");
    const std::string victim = dir.Write("private/victim.dat", "precious");
    for (const std::string& name : c.links) fs::create_symlink(victim, dir / name);
    if (c.limit >= 0) {
      ui.ExpectMsg("could not be written: ");
      testsupport::ScopedFileSizeLimit full(static_cast<rlim_t>(c.limit));
      EXPECT_EQ(SnapshotOfDataFile(platform::ui(), data), "");
      EXPECT_EQ(testsupport::TempDir::Read(snap), "old snapshot");
      EXPECT_NE(ui.shown.back().text.find("write error in "), std::string::npos) << ui.shown.back().text;
    } else {
      EXPECT_EQ(SnapshotOfDataFile(platform::ui(), data), snap);
      EXPECT_EQ(dftest::SummaryOf(snap).Tag, "TWKZ");
    }
    EXPECT_EQ(testsupport::TempDir::Read(data), good.Raw());
    EXPECT_EQ(testsupport::TempDir::Read(victim), "precious");
    for (const std::string& name : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
      fs::remove(dir / name);
    }
    EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
  }
}

}  // namespace
