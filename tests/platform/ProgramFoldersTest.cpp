// The program's library and share folders: beside the executable in the
// build tree, at the fixed relative paths once installed.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ProgramFolders.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

// Each folder is looked up from the executable's folder and falls back to that folder when the
// installed one is absent.
TEST(ProgramFolders, InstalledFoldersWhenPresentElseBesideTheExecutable) {
  EXPECT_STREQ(platform::RelativeLibraryFolder(), "../lib/galvora");
  EXPECT_STREQ(platform::RelativeFilesFolder(), "../share/galvora");
  struct Case {
    const char* name;
    bool lib, share;
  };
  // "library only" shows that the two choices are independent: the library resolves to lib/galvora
  // while the files stay in bin.
  const Case cases[] = {{"build tree", false, false}, {"installed", true, true}, {"library only", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string bin = dir / "bin";
    fs::create_directories(bin);
    if (c.lib) fs::create_directories(dir / "lib/galvora");
    if (c.share) fs::create_directories(dir / "share/galvora");
    // The expected path has no ".." in it, so an unnormalised bin/../lib/galvora would fail the
    // comparison.
    EXPECT_EQ(platform::LibraryFolderOf(bin), c.lib ? dir / "lib/galvora" : bin);
    EXPECT_EQ(platform::FilesFolderOf(bin), c.share ? dir / "share/galvora" : bin);
  }
}

TEST(ProgramFolders, TheTestsRunFromTheBuildTree) {
  const std::string here = platform::ExecutableFolder();
  // glibc's program_invocation_name may carry a directory as typed at launch, so only its file
  // name is joined to the folder.
  EXPECT_TRUE(fs::exists(here + "/" + fs::path(program_invocation_name).filename().string()));
  EXPECT_EQ(platform::ProgramLibraryFolder(), here);
  EXPECT_EQ(platform::ProgramFilesFolder(), here);
}
