// Lock files: one holder at a time, the file gone when the holder lets go,
// and a file removed under a waiting process never counts as held.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/LockFile.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using platform::LockFile;

TEST(LockFile, OneHolderAndTheFileGoesWithTheLock) {
  testsupport::TempDir dir;
  const std::string path = dir / "a.lock";
  {
    LockFile first, second;
    EXPECT_EQ(first.Acquire(path), LockFile::Result::Held);
    EXPECT_EQ(first.Acquire(path), LockFile::Result::Held);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(second.Acquire(path), LockFile::Result::Busy);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(second.Acquire(path), LockFile::Result::Held);
  }
  EXPECT_FALSE(fs::exists(path));
  // A left-over file of a crashed holder carries no lock.
  dir.Write("a.lock", "");
  LockFile after;
  EXPECT_EQ(after.Acquire(path), LockFile::Result::Held);
  std::string error;
  LockFile nowhere;
  EXPECT_EQ(nowhere.Acquire(dir / "missing/b.lock", &error), LockFile::Result::Failed);
  EXPECT_NE(error.find(dir / "missing/b.lock"), std::string::npos) << error;
}

TEST(LockFile, RuntimeFolderOnlyWhenPrivate) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  env.Set("XDG_RUNTIME_DIR", dir / "run");
  EXPECT_EQ(platform::PrivateRuntimeFolder(), dir / "run");
  fs::permissions(dir / "run", fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(platform::PrivateRuntimeFolder(), "");
  env.Set("XDG_RUNTIME_DIR", "relative");
  EXPECT_EQ(platform::PrivateRuntimeFolder(), "");
  env.Set("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(platform::PrivateRuntimeFolder(), "");
  EXPECT_EQ(platform::PathTag("/a/b"), platform::PathTag("/a/b"));
  EXPECT_NE(platform::PathTag("/a/b"), platform::PathTag("/a/c"));
  EXPECT_EQ(platform::PathTag("/a/b").size(), 16u);
}
