#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <filesystem>

#include "platform/ErrorReport.h"
#include "platform/cp1252.h"
#include "shared/DialogPaths.h"
#include "shared/FileOptions.h"
#include "shared/FolderNotices.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/LoadedLibraries.h"
#include "shared/NumberCompare.h"
#include "shared/Pacing.h"
#include "shared/PathText.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "shared/PathForms.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "SharedTestEnv.h"
#include "session/SessionOptions.h"

using testsupport::TempDir;

namespace {
std::string Pad(std::string s, size_t n, char c = ' ') {
  s.resize(n, c);
  return s;
}
}  // namespace

// ---- File ids and versions -----------------------------------------------

TEST(FileId, IdentifiesFilesByTheirHead) {
  TempDir d;
  struct Case { const char* name; std::string bytes; std::string id; };
  const Case cases[] = {
      {"project", Pad("Galvora_Project", 32) + Pad("3", 16), "Galvora_Project"},
      {"graph-late", Pad("xxGalvora_Graph", 32), "Galvora_Graph"},
      {"graph-then-text", "Galvora_Graph_and_more_text_here" + Pad("3", 16), "Galvora_Graph"},
      {"project-late", Pad("xxGalvora_Project", 32), "xxGalvora_Project"},
      {"nul-padded", Pad("Galvora_Data", 32, '\0'), "Galvora_Data"},
      {"blanks-then-nul", Pad(Pad("Galvora_Data", 14), 32, '\0'), "Galvora_Data  "},
      {"leading-blanks", Pad("  Galvora_Fra", 32), "Galvora_Fra"},
      {"first-nul", std::string(1, '\0') + Pad("Galvora_Fra", 31), ""},
      {"short", "Galvora_Sch", "Galvora_Sch"},
      {"empty", "", ""},
      {"report", "Galvora Experiment Report          \r\nStarted", "Galvora Experiment Report"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileID(d.Write(c.name, c.bytes)), c.id) << c.name;
  EXPECT_EQ(GetFileID(d / "missing"), "");
  EXPECT_EQ(GetFileID(""), "");
  EXPECT_EQ(GetFileID(d.Path()), "") << "a folder is no file";
}

TEST(FileId, VersionOfFilesAndRecords) {
  TempDir d;
  binio::BinWriter w;
  FileIdHeader{kIdSystem, kVerSystem}.Write(w);
  std::string p = d.Write("hw.cfg", std::string(w.Bytes().begin(), w.Bytes().end()));
  EXPECT_EQ(GetFileVersion(p), "5");
  EXPECT_THROW(GetFileVersion(d / "missing"), binio::IoError);
  EXPECT_THROW(GetFileVersion(d.Write("short", Pad("Galvora_System", 40))), binio::FormatError);

  // A record without its id is version "0" and is read from its first byte.
  binio::BinWriter rec;
  rec.WriteText("SomethingElse", 32);
  binio::BinReader r(rec.Bytes());
  EXPECT_EQ(ReadRecordHead(r, kIdUnitRecord), "0");
  EXPECT_EQ(r.Pos(), 0u);

  binio::BinWriter headed;
  FileIdHeader{kIdStepRecord, "4"}.Write(headed);
  binio::BinReader r2(headed.Bytes());
  EXPECT_EQ(ReadRecordHead(r2, kIdStepRecord), "4");
  EXPECT_EQ(r2.Pos(), 48u);
}

TEST(FileId, RewindFileStopsAtTheFirstByte) {
  TempDir d;
  binio::BinFile f(d.Write("f", "0123456789"), binio::BinFile::Mode::Read);
  f.ReadText(8);
  RewindFile(f, 5);
  EXPECT_EQ(f.Pos(), 3);
  EXPECT_THROW(RewindFile(f, 4), binio::IoError);
}

// ---- Path helpers ----------------------------------------------------------

TEST(Paths, TrimOffExtCutsInTheFileNamePart) {
  const std::pair<std::string, std::string> cases[] = {
      {"noext", "noext"},
      {".hidden", ""},
      {"cell.a.dat", "cell"},
      {"/data/run.1/cell.dat", "/data/run.1/cell"},
      {"/data/run.1/noext", "/data/run.1/noext"},
      {"C:\\run.1\\cell.dat", "C:\\run.1\\cell"},
      {"/data/.hidden", "/data/"},
      {"", ""},
      {std::string("\0abc.d", 6), ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimOffExt(in), out) << in;
}

TEST(Paths, RunFileBaseCutsOnlyTheDataFileExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"run.1.dat", "run.1"},
      {"cell.a.dat", "cell.a"},
      {"/data/run.1/cell", "/data/run.1/cell"},
      {"/data/run.1/cell.dat", "/data/run.1/cell"},
      {"C:\\Data.2024\\run.1.dat", "C:\\Data.2024\\run.1"},
      {"\\Data\\noext", "\\Data\\noext"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RunFileBase(in), out) << in;
}

// An experiment file is known by ".exp", or ".tmp" for a sweep point's copy:
// only that is cut, in any letter case.
TEST(Paths, ExperimentFileBaseCutsOnlyTheExperimentsOwnExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"/p/Sweep v1.2.exp", "/p/Sweep v1.2"}, {"/p/Sweep v1.2", "/p/Sweep v1.2"}, {"/p/Sweep v1.2.tmp", "/p/Sweep v1.2"},
      {"/p.v2/cell.EXP", "/p.v2/cell"},       {"/p/cell.tmp.exp", "/p/cell.tmp"},  {"/p/cell.", "/p/cell"},
      {"/p/cell.exp.bak", "/p/cell.exp.bak"}, {"/p/cell", "/p/cell"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ExperimentFileBase(in), out) << in;
}

// The names of a run's files from whatever data-file name the user typed,
// chose or stored: a name with no ".dat" extension is kept whole.
TEST(Paths, ARunsFilesAreTheDataFileNamesDatAndFra) {
  struct Case {
    std::string name, dat, fra;
  };
  const Case cases[] = {
      {"/d/cell 18.12", "/d/cell 18.12.dat", "/d/cell 18.12.fra"},
      {"/d/cell 18.12.dat", "/d/cell 18.12.dat", "/d/cell 18.12.fra"},
      {"/d/cell.v1.2", "/d/cell.v1.2.dat", "/d/cell.v1.2.fra"},
      {"/d/run.1/cell", "/d/run.1/cell.dat", "/d/run.1/cell.fra"},
      {"\\run.1\\cell.DAT", "\\run.1\\cell.dat", "\\run.1\\cell.fra"},
      {"/d/cell.Dat", "/d/cell.dat", "/d/cell.fra"},
      {"/d/cell", "/d/cell.dat", "/d/cell.fra"},
      {"/d/cell.", "/d/cell.dat", "/d/cell.fra"},
      {"/d/cell.dat.", "/d/cell.dat", "/d/cell.fra"},
      {"/d/cell.fra", "/d/cell.fra.dat", "/d/cell.fra.fra"},
      {"/d/Sample experiment.run2", "/d/Sample experiment.run2.dat", "/d/Sample experiment.run2.fra"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunDatFile(c.name), c.dat) << c.name;
    EXPECT_EQ(RunFraFile(c.name), c.fra) << c.name;
    EXPECT_EQ(RunDatFile(c.dat), c.dat) << c.name;
  }
}

TEST(Paths, TrimOffLastExtCutsTheFileNamesOwnExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"cell.v2.dat", "cell.v2"}, {"/d/cell.dat", "/d/cell"}, {"/d.1/cell", "/d.1/cell"}, {"C:\\d.1\\a.b.c", "C:\\d.1\\a.b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimOffLastExt(in), out) << in;
}

TEST(Paths, TrimToFileAndDirAcceptBothSeparators) {
  struct Case { std::string in, file, dir; };
  const Case cases[] = {
      {"C:\\x.dat", "x.dat", "C:"},
      {"/a/b/", "", "/a/b"},
      {"/x.dat", "x.dat", ""},
      {"\\Data\\x.dat", "x.dat", "\\Data"},
      {"a/b\\c.dat", "c.dat", "a/b"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimToFile(c.in), c.file) << c.in;
    EXPECT_EQ(TrimToDir(c.in), c.dir) << c.in;
  }
  EXPECT_EQ(TrimToFile("name"), "name");
  EXPECT_THROW(TrimToDir("name"), platform::AppError);
}

TEST(Paths, TrimPathShortensLongPaths) {
  std::string p72 = "C:\\" + std::string(63, 'a') + "\\f.dat";
  ASSERT_EQ(p72.size(), 72u);
  EXPECT_EQ(TrimPath(p72), p72);
  std::string p73 = "C:\\" + std::string(64, 'a') + "\\f.dat";
  EXPECT_EQ(TrimPath(p73), "C:\\" + std::string(64, 'a') + "\\ ... \\f.dat");

  std::string win = "C:\\Data\\Project\\" + std::string(75, 'x') + "\\file.dat";
  EXPECT_EQ(TrimPath(win), "C:\\Data\\ ... \\file.dat");
  std::string unc = "\\\\server\\share\\" + std::string(80, 'x') + "\\file.dat";
  EXPECT_EQ(TrimPath(unc), "\\\\ ... \\file.dat");
  std::string bare(100, 'n');
  EXPECT_EQ(TrimPath(bare), " ... \\" + bare);
  std::string native = "/home/user/" + std::string(80, 'x') + "/file.dat";
  EXPECT_EQ(TrimPath(native), "/home/ ... /file.dat");
  // Characters, not bytes, are counted.
  std::string accents;
  for (int i = 0; i < 72; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(TrimPath(accents), accents);
}

TEST(Paths, ProjectRelativeForm) {
  for (std::string folder : {"/home/u/Proj", "/home/u/Proj/"}) {
    SetProjectFolderProvider([folder] { return folder; });
    const std::pair<std::string, std::string> rel[] = {
        {"/home/u/Proj/Data/x.dat", "\\Data\\x.dat"},
        {"  /home/u/Proj/x.dat  ", "\\x.dat"},
        {"/home/u/proj/x.dat", "/home/u/proj/x.dat"},        // letter case counts
        {"/home/u/Project2/x.dat", "/home/u/Project2/x.dat"},  // sibling folder
        {"/home/u/Proj", "/home/u/Proj"},
        {"\\x.dat", "\\x.dat"},
        {"C:\\Proj\\x.dat", "C:\\Proj\\x.dat"},
        {"/home/u/Proj/a\\b.dat", "/home/u/Proj/a\\b.dat"},  // a backslash in a native name
        {"\\Data/x.dat", "\\Data\\x.dat"},                  // relative already: the one stored form
    };
    for (const auto& [in, out] : rel) EXPECT_EQ(CreateRelativePath(in), out) << in;
    const std::pair<std::string, std::string> abs[] = {
        {"\\Data\\x.dat", "/home/u/Proj/Data/x.dat"},
        {" \\x.dat ", "/home/u/Proj/x.dat"},
        {"\\\\server\\share\\x.dat", "\\\\server\\share\\x.dat"},
        {"/other/x.dat", "/other/x.dat"},
        {"x.dat", "x.dat"},
    };
    for (const auto& [in, out] : abs) EXPECT_EQ(CreateAbsolutePath(in), out) << in;
    EXPECT_EQ(CreateAbsolutePath(CreateRelativePath("/home/u/Proj/a b/c.tsc")), "/home/u/Proj/a b/c.tsc");
    // The same against the folder handed in, whatever the project folder is.
    SetProjectFolderProvider([] { return std::string("/home/u/Other"); });
    for (const auto& [in, out] : rel) EXPECT_EQ(CreateRelativePath(in, folder), out) << in;
    for (const auto& [in, out] : abs) EXPECT_EQ(CreateAbsolutePath(in, folder), out) << in;
  }
  SetProjectFolderProvider(nullptr);
  EXPECT_EQ(CreateAbsolutePath("\\x.dat"), "\\x.dat");
  EXPECT_EQ(CreateRelativePath("/home/u/Proj/x.dat"), "/home/u/Proj/x.dat");
  EXPECT_EQ(CreateAbsolutePath("\\x.dat", ""), "\\x.dat");
  EXPECT_EQ(CreateRelativePath("/home/u/Proj/x.dat", ""), "/home/u/Proj/x.dat");
}

// The stored form gives the bytes of the text form for every folder and
// path: folders of plain, accented and code-page-less characters, paths
// with accents, the code page's unassigned bytes, NULs and padding.
TEST(Paths, ProjectRelativeFormOfStoredBytes) {
  const std::string stored[] = {
      "/home/u/Proj/Data/x.dat", "  /home/u/Proj/x.dat  ", "/home/u/Proj\xE9/x.dat", "/home/u/Proj\xE9/a\x81\x9D.dat",
      std::string("/home/u/Proj/\xE9t\xE9.dat\0junk", 25), "/home/u/Proj/a\\b.dat", "/home/u/Proj",  "/home/u/Proj\x80/x.dat",
      "\\x.dat", "   ", std::string(12, '\0'), "\xE9/x.dat", "\\Data/x.dat",
  };
  const std::string folders[] = {"", "/home/u/Proj", "/home/u/Proj/", "/home/u/Proj\xC3\xA9",
                                 "/home/u/Proj\xE2\x82\xAC", "/home/u/Proj\xE4\xB8\xAD", "/home/u/Proj\xE9",
                                 "/home/u/Proj\xC2\x81", "/"};
  for (const std::string& folder : folders) {
    SetProjectFolderProvider([folder] { return folder; });
    for (const std::string& bytes : stored)
      EXPECT_EQ(CreateRelativeStoredPath(bytes), cp1252::FromUtf8(CreateRelativePath(cp1252::ToUtf8(bytes))))
          << folder << " | " << bytes;
  }
  SetProjectFolderProvider([] { return std::string("/home/u/Proj\xC3\xA9"); });
  EXPECT_EQ(CreateRelativeStoredPath("/home/u/Proj\xE9/Data/x.dat  "), "\\Data\\x.dat");
  EXPECT_EQ(CreateRelativeStoredPath("/home/u/Proj\xE9\xE9/x.dat"), "/home/u/Proj\xE9\xE9/x.dat");
  SetProjectFolderProvider(nullptr);
}

TEST(Paths, SmallTextAndNumberHelpers) {
  EXPECT_EQ(RemoveInvalidFilenameChars("a:b/c?d"), "abcd");
  EXPECT_EQ(RemoveInvalidFilenameChars("\\/:*?\"<>|"), "");
  EXPECT_EQ(RemoveInvalidFilenameChars("Cell 1 (25'C)\t"), "Cell 1 (25'C)\t");

  struct Case { const char* in; const char* find; const char* use; const char* out; };
  const Case cases[] = {
      {"1,5", ",", ".", "1.5"}, {"1,234,5", ",", ".", "1.234,5"}, {"15", ",", ".", "15"},
      {"1,5", ",", "", "1,5"},  {"15", "", ".", ".5"},            {"", ",", ".", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceDecimalChar(c.in, c.find, c.use), c.out) << c.in;

  EXPECT_EQ(GetLargerOfTwo(-3, 2), -3);
  EXPECT_EQ(GetLargerOfTwo(2, -2), 2);
  EXPECT_EQ(GetLargerOfTwo(1, -4), -4);
}

TEST(Paths, WindowsPathsAreOnlyText) {
  for (const char* p : {"C:\\My Data", "c:", "d:/x", "\\\\server\\share"}) EXPECT_TRUE(IsWindowsAbsolutePath(p)) << p;
  for (const char* p : {"/home/u", "\\Data\\x.dat", "My Data", "a:b"}) EXPECT_FALSE(IsWindowsAbsolutePath(p)) << p;
  TempDir d;
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(d.Path());
  EXPECT_FALSE(CreateFolder("c:\\My Data\\Galvora"));
  EXPECT_FALSE(CreateFolder("relative/folder"));
  EXPECT_TRUE(CreateFolder(".")) << "an existing folder";
  EXPECT_TRUE(std::filesystem::is_empty(d.Path()));
  std::filesystem::current_path(cwd);
}

// ---- Folders ---------------------------------------------------------------

class Folders : public SharedTest {
 protected:
  TempDir& d = home;
};

TEST_F(Folders, SpecialFoldersFollowXdg) {
  EXPECT_EQ(GetPathSpecialfolder(CSIDL_APPDATA), d / "data");
  EXPECT_EQ(GetPathSpecialfolder(CSIDL_PERSONAL), d / "Documents");
  EXPECT_EQ(GetPathSpecialfolder(CSIDL_PROFILE), d.Path());
  EXPECT_EQ(GetPathSpecialfolder(99), "");
  d.Write("config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(GetPathSpecialfolder(CSIDL_PERSONAL), d / "Dokumente");
  env.Set("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(GetPathSpecialfolder(CSIDL_APPDATA), d / ".local/share");
}

TEST_F(Folders, AppDataFolderIsCreated) {
  EXPECT_EQ(GetPathAppData(), d / "data/Galvora");
  EXPECT_TRUE(DirExists(d / "data/Galvora"));
  EXPECT_EQ(GetPathLogFile(), d / "data/Galvora/galvora.log");
  EXPECT_EQ(FolderProblem(d / "data/Galvora"), "");
  // A folder that cannot be made (a file in the way) stays the answer, with
  // its reason for the start-up: never the program's installed folder,
  // which the user cannot write.
  std::filesystem::remove_all(d / "data");
  d.Write("data", "not a folder");
  EXPECT_EQ(GetPathAppData(), d / "data/Galvora");
  EXPECT_EQ(FolderProblem(d / "data/Galvora"), std::strerror(ENOTDIR));
}

// A data folder on a drive that is not mounted: the folder the drive would
// hold is missing, and the folder it would be made in cannot be written
// (a mount point's "Permission denied"). The missing folder is named.
TEST_F(Folders, AFolderThatCannotBeMadeNamesTheMissingFolderAboveIt) {
  std::filesystem::create_directories(d / "media");
  d.Write("file", "not a folder");
  const struct {
    std::string folder, reason, told;
  } cases[] = {
      {d / "media/usb/Galvora", "Permission denied",
       "the folder " + d / "media/usb" + " does not exist: is its drive mounted?"},
      {d / "media/usb/lab/Galvora", "Permission denied",
       "the folder " + d / "media/usb" + " does not exist: is its drive mounted?"},
      // The folder itself is all that is missing: the reason stands.
      {d / "media/Galvora", "Permission denied", "Permission denied"},
      // A file in the way is no drive.
      {d / "file/x/Galvora", std::strerror(ENOTDIR), std::strerror(ENOTDIR)},
  };
  for (const auto& c : cases) EXPECT_EQ(CreationProblem(c.folder, c.reason), c.told) << c.folder;
}

TEST_F(Folders, DataFolderCandidates) {
  FileOptions().DataFolder = "  " + (d / "opt") + "  ";
  EXPECT_EQ(GetPathMyData(), d / "opt/Galvora");
  EXPECT_TRUE(IsFolderWritable(d / "opt/Galvora"));
  // Kept for the run: a changed option takes effect at the next start.
  FileOptions().DataFolder = d / "other";
  EXPECT_EQ(GetPathMyData(), d / "opt/Galvora");
  EXPECT_EQ(DataFolderNotice(), "");

  // An option folder that cannot be made falls to the documents folder.
  DataFolderPath().clear();
  d.Write("blocked", "file");
  FileOptions().DataFolder = d / "blocked";
  EXPECT_EQ(GetPathMyData(), d / "Documents/My Data/Galvora");
  // ... and the start-up tells the user, naming both folders.
  EXPECT_EQ(DataFolderNotice(), "The data folder set in the options, '" + (d / "blocked/Galvora") +
                                    "', cannot be used (" + std::strerror(ENOTDIR) + ").\r\n\r\nGalvora uses '" +
                                    (d / "Documents/My Data/Galvora") +
                                    "' instead: the hardware list and the projects shown are that folder's.");

  // A Windows path from an old settings file is passed over, not created
  // in the working folder.
  DataFolderPath().clear();
  FileOptions().DataFolder = "c:\\My Data";
  EXPECT_EQ(GetPathMyData(), d / "Documents/My Data/Galvora");

  // Nothing usable: the user's own folder all the same, never the program's
  // installed one, and the start-up says why it cannot be written.
  DataFolderPath().clear();
  FileOptions().DataFolder = "";
  std::filesystem::remove_all(d / "Documents");
  d.Write("Documents", "file");
  EXPECT_EQ(GetPathMyData(), d / "Documents/My Data/Galvora");
  EXPECT_NE(GetPathMyData(), GetProgramFolder());
  EXPECT_EQ(DataFolderNotice(), "Galvora cannot write to its data folder '" + (d / "Documents/My Data/Galvora") +
                                    "' (" + std::strerror(ENOTDIR) +
                                    ").\r\n\r\nProjects, hardware lists and data cannot be saved there until it "
                                    "can be written.");
}

TEST_F(Folders, CreateAndTestFolders) {
  EXPECT_TRUE(CreateFolder(d / "a/b/c"));
  EXPECT_TRUE(DirExists(d / "a/b/c"));
  EXPECT_TRUE(CreateFolder(d / "a/b/c/"));
  EXPECT_FALSE(CreateFolder(""));
  d.Write("f", "x");
  EXPECT_FALSE(CreateFolder(d / "f/sub"));
  EXPECT_TRUE(FileExists(d / "f"));
  EXPECT_FALSE(DirExists(d / "f"));
  EXPECT_FALSE(FileExists(d / "a"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(DirExists(""));
  EXPECT_TRUE(IsFolderWritable(d.Path()));
  EXPECT_FALSE(IsFolderWritable(d / "missing"));
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  // A project-relative folder keeps the stored form throughout.
  EXPECT_EQ(JoinPath("\\Data", "Walk exp.dat"), "\\Data\\Walk exp.dat");
  EXPECT_EQ(JoinPath("\\Data\\", "a/b.dat"), "\\Data\\a\\b.dat");
}

TEST_F(Folders, AFileNameGivenRelativeToTheWorkingFolderBecomesItsFullPath) {
  std::filesystem::create_directories(d / "P/Sub");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(d / "P/Sub");
  const std::pair<std::string, std::string> cases[] = {
      {"p.gvp", d / "P/Sub/p.gvp"},         {"./p.gvp", d / "P/Sub/p.gvp"},
      {"../p.gvp", d / "P/p.gvp"},          {" ../../P/./x.exp ", d / "P/x.exp"},
      {d / "P/p.gvp", d / "P/p.gvp"},       {"", ""},
      {"\\Data\\x.dat", "\\Data\\x.dat"},  // a project-relative entry is no name of the working folder
      {"C:\\Tests\\x.dat", "C:\\Tests\\x.dat"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AbsoluteFilePath(in), out) << in;
  std::filesystem::current_path(before);
}

// ---- Text, list and pacing helpers ----------------------------------------

TEST(Text, TrimStringAndRebuildString) {
  struct Case { std::string in, out, inOut; };
  const Case cases[] = {
      {"", "", ""},
      {std::string("\0abc", 4), "", std::string("\0abc", 4)},
      {"  abc  ", "abc", "abc"},
      {Pad(Pad("abc", 8), 32, '\0'), "abc     ", Pad(Pad("abc", 8), 32, '\0')},
      {"\tabc\t", "\tabc\t", "\tabc\t"},
      {"   ", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimString(c.in), c.out);
    std::string var = c.in;
    EXPECT_EQ(TrimStringInOut(var), c.out);
    EXPECT_EQ(var, c.inOut);
  }
  EXPECT_EQ(RebuildString(std::string(" ab \0cd", 7)), " ab ");
  EXPECT_EQ(RebuildString(" ab "), " ab ");
}

// Stored fields trim the same however long their blank runs are, and a
// field holds a text when it is the text then blanks or trims to it.
TEST(Text, StoredFieldsTrimAcrossLongBlankRuns) {
  struct Case { std::string stored, trimmed; };
  const Case cases[] = {
      {std::string(32, ' '), ""},
      {Pad("          UnitRecord", 32), "UnitRecord"},
      {Pad("abc", 23) + std::string("\0x", 2), Pad("abc", 23)},
      {Pad("", 12) + Pad("abc", 20, '\0'), "abc"},
      {"1" + std::string(15, ' '), "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimString(c.stored), c.trimmed) << '"' << c.stored << '"';
    EXPECT_EQ(std::string(TrimmedBytes(c.stored)), c.trimmed) << '"' << c.stored << '"';
    if (!c.trimmed.empty() && c.trimmed.back() != ' ') {
      EXPECT_TRUE(StoredTextIs(c.stored, c.trimmed)) << '"' << c.stored << '"';
    }
  }
  EXPECT_TRUE(StoredTextIs(Pad("UnitRecord", 32), "UnitRecord"));
  EXPECT_FALSE(StoredTextIs(Pad("UnitRecord", 31) + "x", "UnitRecord"));
  EXPECT_FALSE(StoredTextIs(Pad("UnitRecords", 32), "UnitRecord"));
  // Every field of blanks, NULs and letters, also behind and before blank
  // runs longer than a word: it holds a text exactly when it trims to it.
  const char alphabet[] = {' ', '\0', 'a', 'b'};
  for (const std::string_view text : {"a", "ab", "a b"}) {
    for (int n = 0; n <= 6; ++n) {
      for (int code = 0; code < (1 << (2 * n)); ++code) {
        std::string field;
        for (int i = 0; i < n; ++i) field += alphabet[(code >> (2 * i)) & 3];
        for (const std::string& stored : {field, std::string(12, ' ') + field, field + std::string(12, ' ')})
          EXPECT_EQ(StoredTextIs(stored, text), TrimmedBytes(stored) == text) << '"' << stored << '"';
      }
    }
  }
}

TEST(Text, IsCloseTo) {
  struct Case { double a, b; int16_t dp; bool close; };
  const Case cases[] = {
      {1.0, 1.5, 0, true}, {1.0, 2.0, 0, false}, {1.0, 1.5, -3, true}, {1.0, 2.0, -3, false},
      {0.0, 0.005, 2, true}, {0.0, 0.02, 2, false}, {5.0, 5.0, 9, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCloseTo(c.a, c.b, c.dp), c.close) << c.a << " " << c.b << " " << c.dp;
}

TEST(Text, IsDllLoadedAsksWithoutLoading) {
  EXPECT_TRUE(IsDllLoaded("libc.so.6"));
  EXPECT_FALSE(IsDllLoaded("libgalvora-not-there.so"));
  EXPECT_FALSE(IsDllLoaded(""));
}

TEST(Text, SometimesDoEventsYieldsAtMostEvery50ms) {
  testsupport::FakeClock clock;
  testsupport::ScopedClock sc(&clock);
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi su(&ui);
  clock.Advance(1000);
  for (int i = 0; i < 100; ++i) SometimesDoEvents();
  EXPECT_EQ(ui.doEventsCalls, 1);
  clock.Advance(50);
  SometimesDoEvents();
  EXPECT_EQ(ui.doEventsCalls, 1) << "exactly 50 ms is not more than 50 ms";
  clock.Advance(1);
  SometimesDoEvents();
  EXPECT_EQ(ui.doEventsCalls, 2);
}

TEST(Text, ReadUntil) {
  struct Case { std::string in, delim; int mode; std::string part, rest; };
  const Case cases[] = {
      {"a,b", ",", 0, "a", "b"},       {"abc", ",", 0, "", "abc"},   {",x", ",", 0, "", "x"},
      {"aXb", "x", 0, "", "aXb"},      {"aXb", "x", 1, "a", "b"},    {"abc", "", 0, "", "abc"},
      {"", ",", 0, "", ""},            {"a::b::c", "::", 0, "a", "b::c"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(ReadUntil(s, c.delim, c.mode), c.part) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
  }
}

TEST(Text, SplitStopsAtAnEmptyPart) {
  using V = std::vector<std::string>;
  struct Case { std::string in, delim; int32_t limit; int mode; V out; };
  const Case cases[] = {
      {"a,b,c", ",", -1, 0, {"a", "b", "c"}},
      {"abc", ",", -1, 0, {"abc"}},
      {"", ",", -1, 0, {""}},
      {"a,b,", ",", -1, 0, {"a", "b", ""}},
      {"a,,b,c", ",", -1, 0, {"a", "b,c"}},
      {",a,b", ",", -1, 0, {"a,b"}},
      {"a,b,c,d", ",", 2, 0, {"a", "b", "c,d"}},
      {"a,b,c", ",", 0, 0, {"a", "b,c"}},
      {"a,b,c", ",", -5, 0, {"a", "b,c"}},
      {"a,b", "", -1, 0, {"a,b"}},
      {"aXbxc", "x", -1, 1, {"a", "b", "c"}},
      {std::string("f1\0f2\0f3", 8), std::string(1, '\0'), -1, 0, {"f1", "f2", "f3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.in, c.delim, c.limit, c.mode), c.out) << c.in;
}

TEST(Text, JoinAndSort) {
  EXPECT_EQ(Join({"a", "b", "c"}, ","), "a,b,c");
  EXPECT_EQ(Join({"a", "b", "c"}, ""), "abc");
  EXPECT_EQ(Join({"a"}, ","), "a");
  EXPECT_THROW(Join({}, ","), platform::AppError);

  std::vector<std::string> v = {"XC", "XA", "", "XB"};
  SortStrings(v);
  EXPECT_EQ(v, (std::vector<std::string>{"", "XA", "XB", "XC"}));
  EXPECT_EQ(CompareText("xa", "XA", kCompareText), 0);
  EXPECT_NE(CompareText("xa", "XA", kCompareBinary), 0);
  std::vector<std::string> t = {"b", "C", "a", "D"};
  SortStrings(t, kCompareText);
  EXPECT_EQ(t, (std::vector<std::string>{"a", "b", "C", "D"}));
  SortStrings(t, kCompareBinary);
  EXPECT_EQ(t, (std::vector<std::string>{"C", "D", "a", "b"}));

  std::vector<std::string> part = {"z", "d", "c", "b", "a"};
  QuickSort(part, 1, 3);
  EXPECT_EQ(part, (std::vector<std::string>{"z", "b", "c", "d", "a"}));
  std::vector<std::string> empty;
  SortStrings(empty);
  EXPECT_THROW(QuickSort(part, 0, 9), platform::AppError);

  // Many equal and mixed elements sort fully.
  std::vector<std::string> many;
  for (int i = 0; i < 500; ++i) many.push_back(std::to_string((i * 7919) % 97));
  SortStrings(many);
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
}

// ---- Project entry names -----------------------------------------------------

TEST(ProjectEntries, ParentPrefix) {
  EXPECT_FALSE(HasParentExperiment(""));
  EXPECT_FALSE(HasParentExperiment(" [a]b"));
  EXPECT_TRUE(HasParentExperiment("[\\e.exp]\\d.dat"));

  EXPECT_EQ(GetParentExperiment("[\\e.exp]\\d.dat"), "\\e.exp");
  EXPECT_EQ(GetParentExperiment("[]name"), "");
  EXPECT_EQ(GetParentExperiment("xab]cd"), "ab");
  EXPECT_THROW(GetParentExperiment("no bracket"), platform::AppError);
  EXPECT_THROW(GetParentExperiment("]first"), platform::AppError);

  const std::pair<std::string, std::string> cases[] = {
      {"[\\e.exp]  \\d.dat  ", "\\d.dat"},
      {"  \\d.dat ", "\\d.dat"},
      {" [\\e.exp \\d.dat", "[\\e.exp \\d.dat"},
      {"\\cell [2].dat", "\\cell [2].dat"},
      {"[\\odd]name.exp]\\d.dat", "\\d.dat"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimOffParentExperiment(in), out) << in;
}

// An entry's two parts, whatever brackets, dots and blanks the names hold:
// joined as the project stores them, read back as the same two parts by
// every reader, made relative or absolute together, and stored whole only
// where the whole entry fits.
TEST(ProjectEntries, PartsReadBackAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\Cell [A].exp", "\\Data\\Sample experiment.dat"},
      {"\\odd]name.exp", "\\Data\\a.dat"},
      {"\\v1.2 [x]].exp", "\\Data\\cell [2].v1.dat"},
      {"\\[lab]\\c.exp", "\\Data\\r].dat"},
      {"\\[lab]\\c.exp", "\\Data\\]x[.dat"},
      {"/home/lab/elsewhere [1]/Cell [C].EXP", "\\Data\\d.dat"},
      {"\\Cell [A].exp", "/home/lab/other/run [1].dat"},
      {"C:\\Old [1]\\cell.exp", "C:\\Old [1]\\cell.dat"},
      {"\\no extension [1]", "\\Data\\d.dat"},
      {"\\Cell [A].exp", "\\Data\\" + std::string(256 - 21 - 4, 'x') + ".dat"},  // 256 whole
  };
  for (const auto& [parent, member] : cases) {
    SCOPED_TRACE(parent + " | " + member);
    const std::string entry = StorableProjectEntry(parent, member);
    ASSERT_EQ(entry, WithParentExperiment(parent, member));
    for (const ListedExperiment& listed :
         {ListedExperiment(), ListedExperiment([&](const std::string& p) { return p == parent; })}) {
      const ProjectEntryParts parts = SplitProjectEntry(entry, listed);
      EXPECT_TRUE(parts.prefixed);
      EXPECT_EQ(parts.parent, parent);
      EXPECT_EQ(parts.member, member);
    }
    EXPECT_EQ(TrimOffParentExperiment(entry), member);
    EXPECT_EQ(GetParentExperiment(entry), parent);
    EXPECT_EQ(ConvertProjectEntry(entry, [](const std::string& s) { return "<" + s + ">"; }),
              "[<" + parent + ">]<" + member + ">");
  }
  // One character more: the member alone, which still names its file.
  const std::string member = "\\Data\\" + std::string(256 - 21 - 3, 'x') + ".dat";
  EXPECT_EQ(StorableProjectEntry("\\Cell [A].exp", member), member);
  EXPECT_EQ(StorableProjectEntry(WithParentExperiment("\\Cell [A].exp", member)), member);
  EXPECT_EQ(StorableProjectEntry("", "\\" + std::string(256, 'x')), "");
  EXPECT_EQ(StorableProjectEntry("[\\e.exp]\\" + std::string(256, 'x')), "");
  // A parent that would read back as another split is left out.
  EXPECT_EQ(StorableProjectEntry("\\a.exp]\\b.exp", "\\d.dat"), "\\d.dat");
  // A parent the project lists is preferred to every other split.
  const ListedExperiment listed = [](const std::string& p) { return p == "\\a.exp]\\b.exp"; };
  EXPECT_EQ(SplitProjectEntry("[\\a.exp]\\b.exp]\\d.dat", listed).member, "\\d.dat");
  EXPECT_EQ(SplitProjectEntry("[\\a.exp]\\b.exp]\\d.dat").member, "\\b.exp]\\d.dat");
  // Shown as the list shows it, each part as a relative path.
  EXPECT_EQ(ShownProjectEntry("[\\Cell [A].exp]\\Data\\d.dat"), "[Cell [A].exp]Data/d.dat");
}

TEST(ProjectEntries, TrimOffComment) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\s.tsc [Fast charge]", "\\s.tsc"},
      {"  \\s.tsc  ", "\\s.tsc"},
      {"\\s.tsc [one] [two]", "\\s.tsc [one]"},
      {"\\s.tsc]", ""},
      {"[comment only]", ""},
      {"\\s.tsc [a [b c]", "\\s.tsc [a"},
      {"[\\e.exp]\\d.dat", "[\\e.exp]\\d.dat"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimOffComment(in), out) << in;
}
