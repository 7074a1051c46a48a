// A file known by what it is: two spellings of one file are one file, a
// file made again under its name is another, and a file a run writes, in
// this program or another, is never replaced by a new file of its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/FileIdentity.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "support/OtherProcessWriting.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using platform::FileIdentity;
using platform::SameFile;

namespace {

TEST(FileIdentity, SpellingsOfOneFileAreOneFile) {
  testsupport::TempDir dir;
  const std::string file = dir.Write("data/cell.dat", "readings");
  dir.Write("data/other.dat", "other");
  fs::create_directory_symlink(dir / "data", dir / "linked");
  fs::create_hard_link(file, dir / "data/hard.dat");
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {file, dir / "linked/cell.dat", true},
      {file, dir.Path() + "/data/./cell.dat", true},
      {file, dir.Path() + "/data//cell.dat", true},
      {file, dir.Path() + "/data/../data/cell.dat", true},
      {file, dir / "data/hard.dat", true},
      {file, dir / "data/other.dat", false},
      // Not made yet: the same place by any spelling, another place not.
      {dir / "data/new.dat", dir / "linked/new.dat", true},
      {dir / "data/new.dat", dir.Path() + "//data/./new.dat", true},
      {dir / "data/new.dat", dir / "data/newer.dat", false},
      // One there, one not: never the same file.
      {file, dir / "data/new.dat", false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(FileIdentity, AFileMadeAgainUnderItsNameIsAnotherFile) {
  testsupport::TempDir dir;
  const std::string file = dir.Write("cell.dat", "first");
  const FileIdentity first = FileIdentity::OfPath(file);
  ASSERT_TRUE(first.known);
  EXPECT_TRUE(first.SameAs(FileIdentity::OfPath(dir.Path() + "/./cell.dat")));
  fs::rename(dir.Write("copy.tsc", "second"), file);
  EXPECT_FALSE(first.SameAs(FileIdentity::OfPath(file)));
  fs::remove(file);
  EXPECT_FALSE(FileIdentity::OfPath(file).known);
  EXPECT_FALSE(FileIdentity{}.SameAs(FileIdentity{})) << "no file is no file's";
}

// A file open for writing in this program is never replaced by a new file
// of its name, by any spelling; a file open only for reading, or closed, is.
TEST(FileIdentity, AFileBeingWrittenIsNeverReplacedByANewFile) {
  testsupport::TempDir dir;
  fs::create_directory_symlink(dir.Path(), dir / "linked");
  const int writing = binio::CreateNewFile(dir / "cell.dat");
  ASSERT_GE(writing, 0);
  ASSERT_EQ(::write(writing, "readings", 8), 8);
  EXPECT_TRUE(platform::MarkedBeingWritten(dir / "cell.dat"));
  for (const std::string& spelled : {dir / "cell.dat", dir / "linked/cell.dat", dir.Path() + "//cell.dat"}) {
    SCOPED_TRACE(spelled);
    try {
      ::close(binio::CreateNewFile(spelled));
      ADD_FAILURE() << "the file being written was replaced";
    } catch (const binio::IoError& e) {
      EXPECT_NE(std::string(e.what()).find("is being written"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::TempDir::Read(dir / "cell.dat"), "readings");
  }
  ::close(writing);
  const int reading = ::open((dir / "cell.dat").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  EXPECT_FALSE(platform::MarkedBeingWritten(dir / "cell.dat"));
  const int fresh = binio::CreateNewFile(dir / "linked/cell.dat");
  EXPECT_GE(fresh, 0);
  ::close(fresh);
  ::close(reading);
  EXPECT_EQ(testsupport::TempDir::Read(dir / "cell.dat"), "");
}

// A document save or a copy onto a file the program holds open for
// writing (a Save As or a copy that chose a run's data file), by any
// spelling, is refused and the file keeps what was written into it.
TEST(FileIdentity, AFileBeingWrittenIsNeverReplacedByASaveOrACopy) {
  testsupport::TempDir dir;
  fs::create_directory_symlink(dir.Path(), dir / "linked");
  const std::string source = dir.Write("schedule.tsc", "schedule");
  const int writing = binio::CreateNewFile(dir / "cell.dat");
  ASSERT_GE(writing, 0);
  ASSERT_EQ(::write(writing, "readings", 8), 8);
  for (const std::string& spelled : {dir / "cell.dat", dir / "linked/cell.dat", dir.Path() + "//./cell.dat"}) {
    SCOPED_TRACE(spelled);
    try {
      binio::AtomicSave save(spelled);
      save.File().Write("saved", 5);
      save.Commit();
      ADD_FAILURE() << "a save replaced the file being written";
    } catch (const binio::IoError& e) {
      EXPECT_NE(std::string(e.what()).find("is being written"), std::string::npos) << e.what();
    }
    EXPECT_EQ(binio::CopyFileAtomically(source, spelled), std::errc::device_or_resource_busy);
    EXPECT_EQ(testsupport::TempDir::Read(dir / "cell.dat"), "readings");
  }
  ::close(writing);
  EXPECT_FALSE(binio::CopyFileAtomically(source, dir / "cell.dat")) << "a closed file is replaced as before";
  EXPECT_EQ(testsupport::TempDir::Read(dir / "cell.dat"), "schedule");
}

}  // namespace

// A file another program writes (its run's data file, marked by its
// engine) is seen by this one through the file itself: a new file of its
// name, a save and a copy onto it, by any spelling, are each refused with
// their own message, and the file keeps its bytes and stays the same file.
// Once the other program has let it go, the file is replaced as any other.
TEST(FileIdentity, AFileAnotherProgramWritesIsNeverReplaced) {
  testsupport::TempDir dir;
  fs::create_directory_symlink(dir.Path(), dir / "linked");
  const std::string data = dir.Write("cell.dat", "readings");
  const std::string source = dir.Write("schedule.tsc", "schedule");
  const FileIdentity before = FileIdentity::OfPath(data);
  testsupport::OtherProcessWriting other(data);
  ASSERT_TRUE(other.Marked());
  const struct {
    const char* road;
    std::function<std::string(const std::string& path)> replace;  // the refusal's text
  } roads[] = {
      {"a new file",
       [](const std::string& p) {
         ::close(binio::CreateNewFile(p));
         return std::string();
       }},
      {"a save",
       [](const std::string& p) {
         binio::AtomicSave save(p);
         save.File().Write("saved", 5);
         save.Commit();
         return std::string();
       }},
      {"a copy",
       [&](const std::string& p) {
         const std::error_code ec = binio::CopyFileAtomically(source, p);
         return ec == std::errc::device_or_resource_busy ? std::string("is being written") : ec.message();
       }},
  };
  for (const auto& road : roads) {
    for (const std::string& spelled : {data, dir / "linked/cell.dat", dir.Path() + "//./cell.dat"}) {
      SCOPED_TRACE(std::string(road.road) + " onto " + spelled);
      EXPECT_TRUE(platform::MarkedBeingWritten(spelled));
      std::string told;
      try {
        told = road.replace(spelled);
      } catch (const binio::IoError& e) {
        told = e.what();
      }
      EXPECT_NE(told.find("is being written"), std::string::npos) << told;
      EXPECT_EQ(testsupport::TempDir::Read(data), "readings");
      EXPECT_TRUE(FileIdentity::OfPath(data).SameAs(before));
      EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
    }
  }
  other.End();
  EXPECT_FALSE(platform::MarkedBeingWritten(data)) << "the mark goes with the program that held it";
  EXPECT_FALSE(binio::CopyFileAtomically(source, data));
  EXPECT_EQ(testsupport::TempDir::Read(data), "schedule");
}

// platform::MarkedBeingWritten asked by a user the file's permissions
// bind, who owns the file: as root, a child process that takes the id of
// the user nobody (the file is given to that user); otherwise the test's
// own user.
bool AskedByAnOwnerWithoutPrivilege(const std::string& path, const std::string& folder) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() != 0) return platform::MarkedBeingWritten(path);
  if (::chown(path.c_str(), kNobody, kNobody) != 0 || ::chmod(folder.c_str(), 0755) != 0) {
    ADD_FAILURE() << "the file could not be given to another user";
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(platform::MarkedBeingWritten(path) ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not take another user's id";
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// A file its owner may not read is asked through a descriptor for
// writing; one that can be opened neither way cannot be asked, and counts
// as possibly being written: another program's run keeps its file.
TEST(FileIdentity, AFileThatCannotBeReadIsAskedOtherwiseOrCountsAsBeingWritten) {
  const struct {
    int mode;
    bool written, marked;
  } cases[] = {
      {0600, true, true},   {0600, false, false},  // asked as ever
      {0200, true, true},   {0200, false, false},  // write-only: asked through writing
      {0000, true, true},   {0000, false, true},   // no permission at all: cannot be asked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.written ? ", recorded into" : ", not recorded into"));
    testsupport::TempDir dir;
    const std::string data = dir.Write("cell.dat", "readings");
    std::unique_ptr<testsupport::OtherProcessWriting> other;
    if (c.written) {
      other = std::make_unique<testsupport::OtherProcessWriting>(data);
      ASSERT_TRUE(other->Marked());
    }
    fs::permissions(data, fs::perms(c.mode));
    EXPECT_EQ(AskedByAnOwnerWithoutPrivilege(data, dir.Path()), c.marked);
    fs::permissions(data, fs::perms(0600));
    EXPECT_EQ(testsupport::TempDir::Read(data), "readings");
  }
  // No file at the name is no file being written.
  testsupport::TempDir dir;
  EXPECT_FALSE(platform::MarkedBeingWritten(dir / "none.dat"));
}

// A file the user made read-only is never replaced by a new file of its
// name (a run's new data file), whoever runs the program; the file keeps
// its bytes and its permissions.
TEST(FileIdentity, AReadOnlyFileIsNeverReplacedByANewFile) {
  testsupport::TempDir dir;
  for (const fs::perms mode : {fs::perms(0444), fs::perms(0400), fs::perms(0555)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const std::string data = dir.Write("cell.dat", "readings");
    fs::permissions(data, mode);
    const FileIdentity before = FileIdentity::OfPath(data);
    try {
      ::close(binio::CreateNewFile(data));
      ADD_FAILURE() << "the read-only file was replaced";
    } catch (const binio::IoError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot replace file " + data + ": the file is read-only");
    }
    EXPECT_EQ(testsupport::TempDir::Read(data), "readings");
    EXPECT_TRUE(FileIdentity::OfPath(data).SameAs(before));
    EXPECT_EQ(fs::status(data).permissions(), mode);
    fs::permissions(data, fs::perms(0644));
    fs::remove(data);
  }
}
