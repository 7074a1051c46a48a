// The project file this program last read or saved, and the names a save
// is given: a name is that file when it is the name seen, or another name
// of the same file while the name seen still leads to it. The file system
// gives a removed file's device and inode to a new file made later, which
// is another file: a save to it is not asked about the removed one.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/ProjectFileSeen.h"
#include "platform/FileIdentity.h"
#include "support/TempDir.h"

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

struct NameCase {
  const char* what;
  // Changes the folder after the file P/A.gvp was saved (`seen`) and gives
  // the name the next save is given.
  std::string (*arrange)(const TempDir& d, ProjectFileSeen& seen);
  bool isTheFileSeen;
};

const NameCase kNameCases[] = {
    {"the name seen", [](const TempDir&, ProjectFileSeen& seen) { return seen.path; }, true},
    {"the name seen, the file removed",
     [](const TempDir&, ProjectFileSeen& seen) {
       fs::remove(seen.path);
       return seen.path;
     },
     true},
    {"a second hard link",
     [](const TempDir& d, ProjectFileSeen& seen) {
       fs::create_hard_link(seen.path, d / "Q/A.gvp");
       return d / "Q/A.gvp";
     },
     true},
    {"another file",
     [](const TempDir& d, ProjectFileSeen&) { return d.Write("Q/A.gvp", "theirs"); }, false},
    // The file seen removed, and a new file made elsewhere that the file
    // system gave the removed file's inode (as ext4 does at once when the
    // folder's inodes are few): made here by taking the new file's identity
    // as the one seen, which is what the reuse leaves.
    {"a new file given the removed file's inode",
     [](const TempDir& d, ProjectFileSeen& seen) {
       fs::remove(seen.path);
       const std::string made = d.Write("Q/A.gvp", "theirs");
       seen.identity = platform::FileIdentity::OfPath(made);
       return made;
     },
     false},
    {"the file seen renamed away, its old name made again",
     [](const TempDir& d, ProjectFileSeen& seen) {
       fs::rename(seen.path, d / "Q/A.gvp");
       d.Write("P/A.gvp", "theirs");
       return d / "Q/A.gvp";
     },
     false},
};

TEST(ProjectFileSeen, AnotherNameIsTheFileSeenOnlyWhileTheNameSeenStillLeadsToIt) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    fs::create_directories(d / "Q");
    const std::string gvp = d.Write("P/A.gvp", "ours");
    ProjectFileSeen seen = ProjectFileSeen::Written(gvp, {'o', 'u', 'r', 's'});
    ASSERT_TRUE(seen.identity.known);
    const std::string named = c.arrange(d, seen);
    EXPECT_EQ(seen.Names(named), c.isTheFileSeen) << named;
  }
}

}  // namespace
