#pragma once
// Another program (a second copy of Galvora under another user, or on a
// PC sharing the folder) changes a project file this program has open:
// it writes its own save into the same file, puts a new file in its place,
// or removes it. What it leaves is kept so that a test can compare the
// file with it byte for byte.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "experiment/Project.h"
#include "platform/binio.h"
#include "shared/TextHelpers.h"
#include "support/TempDir.h"

namespace testsupport {

enum class OtherChange { ContentsChanged, ReplacedByNewFile, Removed };

inline const char* NameOf(OtherChange c) {
  switch (c) {
    case OtherChange::ContentsChanged: return "ContentsChanged";
    case OtherChange::ReplacedByNewFile: return "ReplacedByNewFile";
    case OtherChange::Removed: return "Removed";
  }
  return "?";
}
inline void PrintTo(OtherChange c, std::ostream* os) { *os << NameOf(c); }

inline constexpr OtherChange kOtherChanges[] = {OtherChange::ContentsChanged, OtherChange::ReplacedByNewFile,
                                                OtherChange::Removed};

// The file as the other program left it: its bytes, or none.
struct OtherProgramsFile {
  bool exists = false;
  std::string bytes;

  static OtherProgramsFile Of(const std::string& path) {
    return {std::filesystem::exists(path), TempDir::Read(path)};
  }
  bool operator==(const OtherProgramsFile&) const = default;
};

// Changes the project file at `path` as `change` says; `theirs` is the
// other program's own save of the project (written in place, or as a new
// file renamed over the old one). Returns what it left.
inline OtherProgramsFile AnotherProgramSaves(const std::string& path, OtherChange change, const std::string& theirs) {
  switch (change) {
    case OtherChange::ContentsChanged: {
      // The same file (device and inode), other bytes.
      std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
      out << theirs;
      break;
    }
    case OtherChange::ReplacedByNewFile: {
      const std::string next = path + ".other";
      std::ofstream(next, std::ios::binary) << theirs;
      std::filesystem::rename(next, path);
      break;
    }
    case OtherChange::Removed: std::filesystem::remove(path); break;
  }
  return OtherProgramsFile::Of(path);
}

// The other program's save of the project file at `gvp`: the project it
// read there, renamed "B" and with a schedule of its own filed. `open` is
// the open project, whose surroundings the reading borrows.
inline std::string OtherProgramsSave(const ProjectClass& open, const std::string& gvp) {
  ProjectClass theirs(open.Surroundings());
  EXPECT_TRUE(theirs.Load(gvp));
  theirs.SetName("B");
  theirs.SetScheduleCount(1);
  theirs.SetScheduleIndex(0);
  theirs.SetSchedule("\\B.tsc");
  binio::ByteSink sink(gvp);
  EXPECT_TRUE(theirs.Save(sink));
  return std::string(sink.Bytes().begin(), sink.Bytes().end());
}

// The question a save asks before it writes over the file.
inline std::string ChangedFileQuestion(const std::string& gvp, OtherChange c) {
  return "The project file '" + gvp + "' has been " + (c == OtherChange::Removed ? "removed" : "changed") +
         " by another program since Galvora last read or saved it.";
}

// The project name stored in the project file at `gvp` now (its 50
// bytes at offset 344), read without opening the project.
inline std::string ProjectNameInFile(const std::string& gvp) {
  const std::string bytes = TempDir::Read(gvp);
  return bytes.size() < 394 ? std::string() : TrimString(bytes.substr(344, 50));
}

}  // namespace testsupport
