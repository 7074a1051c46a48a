#include <gtest/gtest.h>

#include <filesystem>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "projectwindow/SnapshotCommand.h"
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

  EXPECT_TRUE(CopyPrefixInBlocks(source, snap, measured));
  EXPECT_EQ(testsupport::TempDir::Read(snap), data.substr(0, measured));
  EXPECT_EQ(ui.progress, (std::vector<int>{int(kSnapshotBlockBytes * 80 / measured),
                                            int(2 * kSnapshotBlockBytes * 80 / measured), 80}));
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());

  // The file is shorter than asked (cut meanwhile): the old snapshot stays.
  const std::string before = testsupport::TempDir::Read(snap);
  EXPECT_FALSE(CopyPrefixInBlocks(dir.Write("short.dat", "abc"), snap, 10));
  EXPECT_EQ(testsupport::TempDir::Read(snap), before);
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
}

TEST(Snapshot, NonExperimentFilesAreIgnoredSilently) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  EXPECT_EQ(TakeSnapshotOfExperiment(dir.Write("notes.txt", "text")), "");
  EXPECT_TRUE(ui.statusTexts.empty());
}

}  // namespace
