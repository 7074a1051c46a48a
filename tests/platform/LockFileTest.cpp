// Lock files: one holder at a time, the file gone when the holder lets go,
// and a file removed under a waiting process never counts as held; a file
// of that name the program did not make is locked as it is and left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// A user's file at the lock's path (notes in "try-out.lock") keeps its
// bytes and stays after the lock goes, while it still keeps a second
// holder out; a lock file a crashed holder left, known by its line, goes
// with the next holder's lock; a link there is never followed.
TEST(LockFile, OnlyTheProgramsOwnLockFileIsRemoved) {
  testsupport::TempDir dir;
  const std::string notes = "my notes on the first try-out\n";
  const std::string users = dir.Write("users.lock", notes);
  fs::permissions(users, fs::perms::owner_read, fs::perm_options::replace);
  {
    LockFile first, second;
    std::string error;
    ASSERT_EQ(first.Acquire(users, &error), LockFile::Result::Held) << error;
    EXPECT_EQ(second.Acquire(users), LockFile::Result::Busy);
  }
  EXPECT_EQ(testsupport::TempDir::Read(users), notes);

  const std::string stale = dir.Write("stale.lock", std::string(platform::kLockFileText) + "4242\n");
  {
    LockFile next;
    ASSERT_EQ(next.Acquire(stale), LockFile::Result::Held);
  }
  EXPECT_FALSE(fs::exists(stale));

  // A lock file made here says so.
  {
    LockFile made;
    ASSERT_EQ(made.Acquire(dir / "made.lock"), LockFile::Result::Held);
    EXPECT_EQ(testsupport::TempDir::Read(dir / "made.lock"),
              platform::kLockFileText + std::to_string(::getpid()) + "\n");
  }

  const std::string target = dir.Write("target.txt", "kept");
  fs::create_symlink(target, dir / "link.lock");
  std::string error;
  LockFile linked;
  EXPECT_EQ(linked.Acquire(dir / "link.lock", &error), LockFile::Result::Failed);
  EXPECT_NE(error.find(dir / "link.lock"), std::string::npos) << error;
  linked.Release();
  EXPECT_TRUE(fs::is_symlink(dir / "link.lock"));
  EXPECT_EQ(testsupport::TempDir::Read(target), "kept");
}
