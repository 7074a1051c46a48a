#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

using testsupport::ScopedFileSizeLimit;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Names in a folder, hidden ones included.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

void Save(const std::string& target, const std::string& bytes) {
  binio::AtomicSave save(target);
  save.File().Write(bytes.data(), bytes.size());
  save.Commit();
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t m) : old_(::umask(m)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace

// Someone who can write to the folder plants links at every name a save
// used to write through: the save's own fixed name beside the target and
// the backup copy's hidden part name. Whatever the save does, the files
// the links point at (one there, one not yet) are never written or made,
// and the links stay as they were.
TEST(AtomicSave, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
  struct Case {
    const char* what;
    bool oldTarget;
    std::function<void(const std::string& target, const std::string& source)> save;
    const char* expected;  // the target's bytes afterwards
  };
  const std::vector<Case> cases = {
      {"replacing a file", true, [](auto& t, auto&) { Save(t, "new"); }, "new"},
      {"making a new file", false, [](auto& t, auto&) { Save(t, "new"); }, "new"},
      {"abandoned", true,
       [](auto& t, auto&) {
         binio::AtomicSave save(t);
         save.File().WriteText("new", 3);
       },
       "old"},
      {"copying over a file", true,
       [](auto& t, auto& s) { EXPECT_FALSE(binio::CopyFileAtomically(s, t)); }, "copied"},
      {"copying to a new name", false,
       [](auto& t, auto& s) { EXPECT_FALSE(binio::CopyFileAtomically(s, t)); }, "copied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string victim = d.Write("private/victim.dat", "precious");
    const std::string absent = d / "private/absent.dat";
    const std::string source = d.Write("source.gvp", "copied");
    fs::create_directories(d / "shared");
    const std::string target = d / "shared/p.gvp";
    if (c.oldTarget) d.Write("shared/p.gvp", "old");
    const std::vector<std::pair<std::string, std::string>> links = {
        {target + ".tmp~", victim},
        {d / "shared/.~p.gvp.part", absent},
    };
    for (const auto& [link, to] : links) fs::create_symlink(to, link);

    c.save(target, source);

    EXPECT_EQ(TempDir::Read(target), c.expected);
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(TempDir::Read(victim), "precious");
    EXPECT_FALSE(fs::exists(absent));
    for (const auto& [link, to] : links) {
      EXPECT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link).string(), to);
    }
    // Nothing is left behind beside the target but the planted links.
    EXPECT_EQ(Listing(d / "shared").size(), 3u);
  }
}

// Two saves of one file at once each write their own temporary file in the
// target's folder; the last to commit wins whole.
TEST(AtomicSave, ConcurrentSavesNeverShareATemporaryFile) {
  TempDir d;
  const std::string target = d / "e.exp";
  binio::AtomicSave a(target), b(target);
  EXPECT_NE(a.TempPath(), b.TempPath());
  EXPECT_EQ(fs::path(a.TempPath()).parent_path(), fs::path(target).parent_path());
  a.File().WriteText("first", 5);
  b.File().WriteText("second", 6);
  a.Commit();
  EXPECT_EQ(TempDir::Read(target), "first");
  b.Commit();
  EXPECT_EQ(TempDir::Read(target), "second");
  EXPECT_EQ(Listing(d.Path()), std::set<std::string>{"e.exp"});
}

// However a save fails, the old target is left whole and no temporary file
// is left beside it; the failure is reported.
TEST(AtomicSave, FailedSaveLeavesTheOldTargetAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void(TempDir& d, const std::string& target)> save;
  };
  const std::vector<Case> cases = {
      {"the disk takes no more bytes",
       [](TempDir&, const std::string& t) {
         ScopedFileSizeLimit full(0);
         EXPECT_THROW(Save(t, std::string(100000, 'n')), binio::IoError);
       }},
      {"the disk fills part-way",
       [](TempDir&, const std::string& t) {
         ScopedFileSizeLimit full(70000);
         EXPECT_THROW(Save(t, std::string(100000, 'n')), binio::IoError);
       }},
      {"copy whose source is missing",
       [](TempDir& d, const std::string& t) {
         EXPECT_EQ(binio::CopyFileAtomically(d / "missing.dat", t), std::make_error_code(std::errc::no_such_file_or_directory));
       }},
      {"copy whose source is a folder",
       [](TempDir& d, const std::string& t) {
         fs::create_directories(d / "folder.dat");
         EXPECT_TRUE(binio::CopyFileAtomically(d / "folder.dat", t));
       }},
      {"copy that cannot be written",
       [](TempDir& d, const std::string& t) {
         const std::string source = d.Write("big.dat", std::string(100000, 's'));
         ScopedFileSizeLimit full(0);
         EXPECT_EQ(binio::CopyFileAtomically(source, t), std::make_error_code(std::errc::file_too_large));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string target = d.Write("work/cell.dat", "old contents");
    c.save(d, target);
    EXPECT_EQ(TempDir::Read(target), "old contents");
    EXPECT_EQ(Listing(d / "work"), std::set<std::string>{"cell.dat"});
  }

  // A rename that cannot replace the target: a folder stands at its name.
  TempDir d;
  d.Write("work/cell.dat/inside", "kept");
  EXPECT_THROW(Save(d / "work/cell.dat", "new"), binio::IoError);
  EXPECT_EQ(TempDir::Read(d / "work/cell.dat/inside"), "kept");
  EXPECT_EQ(Listing(d / "work"), std::set<std::string>{"cell.dat"});

  // A name that is no file name is refused before anything is made, even
  // in the working folder.
  const auto cwd = fs::current_path();
  fs::current_path(d / "work");
  for (const char* bad : {"", ".", "..", "sub/", "/"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(binio::AtomicSave save(bad), binio::IoError);
  }
  EXPECT_EQ(Listing("."), std::set<std::string>{"cell.dat"});
  fs::current_path(cwd);
}

// A save that is refused says which file could not be saved, in which
// folder and why; the hidden temporary name means nothing to the user and
// is never in the message.
TEST(AtomicSave, ARefusedSaveNamesTheFileItsFolderAndWhy) {
  struct Case {
    const char* what;
    std::string folder;  // under the test's folder
    std::function<void(const std::string& target)> save;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"the folder is gone", "gone", [](const std::string& t) { Save(t, "new"); }, "No such file or directory"},
      {"a file stands where the folder should", "plain.txt", [](const std::string& t) { Save(t, "new"); },
       "Not a directory"},
      {"the disk takes no bytes", "work",
       [](const std::string& t) {
         ScopedFileSizeLimit full(0);
         Save(t, std::string(100000, 'n'));
       },
       "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.Write("plain.txt", "a file");
    fs::create_directories(d / "work");
    const std::string folder = d / c.folder;
    const std::string target = folder + "/x.tsc";
    try {
      c.save(target);
      ADD_FAILURE() << "the save did not fail";
    } catch (const binio::IoError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("x.tsc"), std::string::npos) << text;
      EXPECT_NE(text.find(folder), std::string::npos) << text;
      EXPECT_NE(text.find(c.why), std::string::npos) << text;
      EXPECT_EQ(text.find("tmp~"), std::string::npos) << text;
    }
  }
}

// A new file gets what any new file gets under the umask; a file that
// replaces another keeps the other's permissions, whatever the umask. A copy
// follows the same rules: the source's permissions do not travel.
TEST(AtomicSave, SavedFileModeFollowsTheOldFileOrTheUmask) {
  struct Case {
    mode_t umask;
    int oldMode;  // -1: no old file
    mode_t expected;
  };
  const std::vector<Case> cases = {
      {022, -1, 0644}, {077, -1, 0600}, {002, -1, 0664},
      {022, 0600, 0600}, {077, 0644, 0644}, {022, 0755, 0755}, {0, 0640, 0640},
  };
  for (bool copy : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << (copy ? "copy" : "save") << " umask " << std::oct << c.umask << " old "
                                      << c.oldMode);
      TempDir d;
      const std::string target = d / "p.tsc";
      if (c.oldMode >= 0) {
        d.Write("p.tsc", "old");
        fs::permissions(target, static_cast<fs::perms>(c.oldMode));
      }
      const std::string source = d.Write("source", "new");
      fs::permissions(source, static_cast<fs::perms>(0700));
      {
        ScopedUmask mask(c.umask);
        if (copy)
          ASSERT_FALSE(binio::CopyFileAtomically(source, target));
        else
          Save(target, "new");
      }
      EXPECT_EQ(TempDir::Read(target), "new");
      EXPECT_EQ(ModeOf(target), c.expected);
    }
}

// A name that is a link stays that link: the file it leads to (through a
// relative or absolute link, a chain of links, into another folder, or to
// a name not taken yet) gets the new contents, its temporary file made
// beside it, and keeps its permissions. A copy does the same.
TEST(AtomicSave, ASaveThroughALinkWritesTheFileItLeadsToAndKeepsTheLink) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name -> where it points, made in order
    std::string real;                                          // the file the first link leads to
    bool realThere;
  };
  const std::vector<Case> cases = {
      {"absolute link into another folder", {{"links/p.gvp", "@/real/p.gvp"}}, "real/p.gvp", true},
      {"relative link", {{"links/p.gvp", "../real/p.gvp"}}, "real/p.gvp", true},
      {"link in the same folder", {{"real/q.gvp", "p.gvp"}}, "real/p.gvp", true},
      {"chain of two links", {{"mid/p.gvp", "../real/p.gvp"}, {"links/p.gvp", "../mid/p.gvp"}}, "real/p.gvp", true},
      {"link to a name not taken yet", {{"links/p.gvp", "../real/p.gvp"}}, "real/p.gvp", false},
  };
  for (bool copy : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (copy ? " (copy)" : ""));
      TempDir d;
      fs::create_directories(d / "real");
      fs::create_directories(d / "mid");
      fs::create_directories(d / "links");
      if (c.realThere) {
        d.Write(c.real, "old");
        fs::permissions(d / c.real, static_cast<fs::perms>(0640));
      }
      for (const auto& [name, to] : c.links)
        fs::create_symlink(to[0] == '@' ? d.Path() + to.substr(1) : to, d / name);
      const std::string named = d / c.links.back().first;
      const std::string source = d.Write("source.gvp", "new");
      if (copy)
        ASSERT_FALSE(binio::CopyFileAtomically(source, named, binio::AtomicSave::AtLink::Follow));
      else
        Save(named, "new");
      for (const auto& [name, to] : c.links) {
        ASSERT_TRUE(fs::is_symlink(d / name)) << name;
        EXPECT_EQ(fs::read_symlink(d / name).string(), to[0] == '@' ? d.Path() + to.substr(1) : to);
      }
      EXPECT_EQ(TempDir::Read(d / c.real), "new");
      if (c.realThere) {
        EXPECT_EQ(ModeOf(d / c.real), 0640u);
      }
      for (const char* folder : {"real", "mid", "links"}) EXPECT_TRUE(TempDir::SaveLeftovers(d / folder).empty());
    }
}

// A file the user may not write (no write permission for its owner) is
// refused, named directly or through a link, whoever runs the save: the
// message names the file as given and says it is read-only, the file keeps
// its contents and permissions, and nothing is left beside it. A chain of
// links that never ends is refused too.
TEST(AtomicSave, AReadOnlyFileIsRefusedAndLeftWhole) {
  for (bool copy : {false, true})
    for (bool throughLink : {false, true})
      for (mode_t mode : {0444u, 0440u, 0400u, 0555u, 0000u}) {
        SCOPED_TRACE(testing::Message() << (copy ? "copy" : "save") << (throughLink ? " through a link" : "")
                                        << " mode " << std::oct << mode);
        TempDir d;
        const std::string real = d.Write("real/e.exp", "old");
        fs::permissions(real, static_cast<fs::perms>(mode));
        std::string named = real;
        if (throughLink) {
          named = d / "links/e.exp";
          fs::create_directories(d / "links");
          fs::create_symlink(real, named);
        }
        const std::string source = d.Write("source.exp", "new");
        if (copy) {
          EXPECT_EQ(binio::CopyFileAtomically(source, named, binio::AtomicSave::AtLink::Follow),
                    std::make_error_code(std::errc::permission_denied));
        } else {
          try {
            Save(named, "new");
            ADD_FAILURE() << "the save was not refused";
          } catch (const binio::IoError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot write " + named + ": the file is read-only");
          }
        }
        fs::permissions(real, fs::perms::owner_read);
        EXPECT_EQ(TempDir::Read(real), "old");
        fs::permissions(real, static_cast<fs::perms>(mode));
        EXPECT_EQ(ModeOf(real), mode);
        EXPECT_EQ(Listing(d / "real"), std::set<std::string>{"e.exp"});
      }

  TempDir d;
  fs::create_symlink("b.exp", d / "a.exp");
  fs::create_symlink("a.exp", d / "b.exp");
  EXPECT_THROW(Save(d / "a.exp", "new"), binio::IoError);
  EXPECT_EQ(Listing(d.Path()), (std::set<std::string>{"a.exp", "b.exp"}));
}
