#include <gtest/gtest.h>

#include "shared/GnrlFunc.h"
#include "platform/ErrorReport.h"
#include "support/TempDir.h"

using testsupport::TempDir;

TEST(FileId, IdentifiesFilesByTheirHead) {
  TempDir d;
  auto pad = [](std::string s, size_t n, char c = ' ') { s.resize(n, c); return s; };
  struct Case { const char* name; std::string bytes; std::string id; };
  const Case cases[] = {
      {"project", pad("Galvora_Project", 32) + pad("3", 16), "Galvora_Project"},
      {"graph-late", pad("xxGalvora_Graph", 32), "Galvora_Graph"},
      {"project-late", pad("xxGalvora_Project", 32), "xxGalvora_Project"},
      {"nul-padded", pad("Galvora_Data", 32, '\0'), "Galvora_Data"},
      {"blanks-then-nul", pad(pad("Galvora_Data", 14), 32, '\0'), "Galvora_Data  "},
      {"leading-blanks", pad("  Galvora_Fra", 32), "Galvora_Fra"},
      {"first-nul", std::string(1, '\0') + pad("Galvora_Fra", 31), ""},
      {"short", "Galvora_Sch", "Galvora_Sch"},
      {"empty", "", ""},
      {"report", "Galvora Experiment Report          \r\n", "Galvora Experiment Report"},
  };
  for (const auto& c : cases) {
    std::string p = d.Write(c.name, c.bytes);
    EXPECT_EQ(GetFileID(p), c.id) << c.name;
  }
  EXPECT_EQ(GetFileID(d / "missing"), "");
  EXPECT_EQ(GetFileID(d.Path()), "");
}

TEST(FileId, VersionAndRecordHead) {
  TempDir d;
  binio::BinWriter w;
  FileIdHeader h{kIdSystem, kVerSystem};
  h.Write(w);
  std::string p = d.Write("hw.cfg", std::string(w.Bytes().begin(), w.Bytes().end()));
  EXPECT_EQ(GetFileVersion(p), "5");
  EXPECT_THROW(GetFileVersion(d / "missing"), binio::IoError);

  binio::BinWriter rec;
  rec.WriteText("SomethingElse", 32);
  binio::BinReader r(rec.Bytes());
  EXPECT_EQ(ReadRecordHead(r, kIdUnitRecord), "0");
  EXPECT_EQ(r.Pos(), 0u);
}

TEST(Paths, TrimHelpers) {
  EXPECT_EQ(TrimOffExt("/data/run.1/cell.dat"), "/data/run.1/cell");
  EXPECT_EQ(TrimOffExt("cell.a.dat"), "cell");
  EXPECT_EQ(TrimOffExt(".hidden"), "");
  EXPECT_EQ(TrimOffExt("noext"), "noext");
  EXPECT_EQ(TrimToFile("C:\\x.dat"), "x.dat");
  EXPECT_EQ(TrimToDir("C:\\x.dat"), "C:");
  EXPECT_EQ(TrimToFile("/a/b/"), "");
  EXPECT_EQ(TrimToDir("/a/b/"), "/a/b");
  EXPECT_THROW(TrimToDir("name"), platform::AppError);
}

TEST(Paths, RelativeAndAbsoluteProjectEntries) {
  SetProjectFolderProvider([] { return std::string("/home/u/Proj"); });
  EXPECT_EQ(CreateRelativePath("/home/u/Proj/Data/x.dat"), "\\Data\\x.dat");
  EXPECT_EQ(CreateRelativePath("/home/u/Project2/x.dat"), "/home/u/Project2/x.dat");
  EXPECT_EQ(CreateRelativePath("/home/u/proj/x.dat"), "/home/u/proj/x.dat");
  EXPECT_EQ(CreateAbsolutePath("\\Data\\x.dat"), "/home/u/Proj/Data/x.dat");
  EXPECT_EQ(CreateAbsolutePath("\\\\server\\share\\x.dat"), "\\\\server\\share\\x.dat");
  SetProjectFolderProvider(nullptr);
  EXPECT_EQ(CreateAbsolutePath("\\x.dat"), "\\x.dat");
}
