// A file known by what it is: two spellings of one file are one file, a
// file made again under its name is another, and a file the program holds
// open for writing is never replaced by a new file of its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/FileIdentity.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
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
  EXPECT_TRUE(platform::HeldOpenForWritingHere(FileIdentity::OfPath(dir / "cell.dat")));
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
  EXPECT_FALSE(platform::HeldOpenForWritingHere(FileIdentity::OfPath(dir / "cell.dat")));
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
