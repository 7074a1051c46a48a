// Table files: sizes and record offsets, save and load round trip, the
// all-or-nothing load of a short file, the save through a temporary file,
// and unit file names that stay in their folder.
#include <filesystem>
#include <fstream>

#include "CalTestWorld.h"
#include "caltables/CalTableFiles.h"
#include "platform/binio.h"
#include "shared/Folders.h"
#include "platform/Clock.h"

using namespace caltest;

namespace {

// Binary mode keeps the bytes as stored. A file that can't be opened yields an empty string, not
// an error.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

using CalFiles = CalWorld;

// Every record of unit u filled with a pattern of its own.
void FillUnit(int u) {
  // The first byte is seed * 31 modulo 256. The seeds are distinct and below 256 and 31 is odd, so
  // no two records of the unit start with the same byte, and a record loaded into the wrong place
  // shows.
  auto fill = [](auto& rec, int seed) {
    for (size_t i = 0; i < rec.bytes.size(); ++i) rec.bytes[i] = static_cast<unsigned char>(seed * 31 + i);
  };
  fill(CalDataUnit()[u], 1);
  for (int k = 0; k < 8; ++k) fill(CalDataMainChannel()[u][k], 10 + k);
  for (int k = 0; k < 8; ++k) fill(CalDataAuxTChannel()[u][k], 20 + k);
  for (int k = 0; k < 16; ++k) fill(CalDataAuxVChannel()[u][k], 30 + k);
}

// The sizes follow from the records: 84 + 8 * 392 = 3220 for Ftb, 8 * 68 = 544 for Etm, and 4 *
// 140 = 560 for Ev1 and Ev2.
TEST_F(CalFiles, SizesAndRecordOffsets) {
  EXPECT_EQ(CalFileSize(CalFile::Ftb), 3220u);
  EXPECT_EQ(CalFileSize(CalFile::Etm), 544u);
  EXPECT_EQ(CalFileSize(CalFile::Ev1), 560u);
  EXPECT_EQ(CalFileSize(CalFile::Ev2), 560u);
  FillUnit(kUnit);
  const std::string ftb = CalFileBytes(Calibration(), CalFile::Ftb, kUnit);
  EXPECT_EQ(ftb.substr(0, 84), CalBytes(CalDataUnit()[kUnit]));
  // Channel 7 starts at 84 + 2744 = 2828 and ends with the file at 3220.
  EXPECT_EQ(ftb.substr(84 + 392 * 7, 392), CalBytes(CalDataMainChannel()[kUnit][7]));
  EXPECT_EQ(CalFileBytes(Calibration(), CalFile::Etm, kUnit).substr(68 * 3, 68), CalBytes(CalDataAuxTChannel()[kUnit][3]));
  EXPECT_EQ(CalFileBytes(Calibration(), CalFile::Ev1, kUnit).substr(140 * 3, 140), CalBytes(CalDataAuxVChannel()[kUnit][3]));
  // Ev2 goes on where Ev1 stops: Ev1 holds aux V records 0 to 3, Ev2 holds 4 to 7.
  EXPECT_EQ(CalFileBytes(Calibration(), CalFile::Ev2, kUnit).substr(0, 140), CalBytes(CalDataAuxVChannel()[kUnit][4]));
}

TEST_F(CalFiles, SaveAndLoadRoundTripIntoAnotherUnit) {
  FillUnit(kUnit);
  for (CalFile f : kCalFiles) {
    const std::string path = dir / ("t" + CalFileExtension(f));
    SaveCalFile(Calibration(), f, kUnit, path);
    EXPECT_EQ(std::filesystem::file_size(path), CalFileSize(f));
    LoadCalFile(Calibration(), f, 5, path);
  }
  EXPECT_EQ(CalDataUnit()[5], CalDataUnit()[kUnit]);
  EXPECT_EQ(CalDataMainChannel()[5], CalDataMainChannel()[kUnit]);
  EXPECT_EQ(CalDataAuxTChannel()[5], CalDataAuxTChannel()[kUnit]);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(CalDataAuxVChannel()[5][k], CalDataAuxVChannel()[kUnit][k]) << k;
  for (int k = 8; k < 16; ++k) EXPECT_EQ(CalDataAuxVChannel()[5][k], CalDataAuxVChannelType{}) << k;  // in no file
  // A longer file loads its leading records.
  const std::string longer = dir.Write("long.etm", CalFileBytes(Calibration(), CalFile::Etm, kUnit) + "trailing");
  // Without this, records left from the earlier loads could hide a load that did nothing.
  ClearCalData();
  LoadCalFile(Calibration(), CalFile::Etm, 1, longer);
  // Aux T record 7 was filled with seed 20 + 7, so its first byte is 837 modulo 256, which is 69.
  EXPECT_EQ(CalDataAuxTChannel()[1][7].bytes[0], static_cast<unsigned char>(27 * 31));
}

TEST_F(CalFiles, AShortOrMissingFileNamesItselfAndChangesNothing) {
  FillUnit(kUnit);
  const std::string bytes = CalFileBytes(Calibration(), CalFile::Ftb, kUnit);
  ClearCalData();
  // Gives the unit record contents that a partial load would visibly overwrite.
  CalDataUnit()[0] = MakeDefaultCalDataUnit(platform::clock());
  const auto unitBefore = CalDataUnit();
  // One byte short, so only the last record is incomplete. A loader that stored records as it read
  // them would already have replaced the unit record and seven channels.
  const std::string cut = dir.Write("cut.ftb", bytes.substr(0, 3219));
  try {
    LoadCalFile(Calibration(), CalFile::Ftb, 0, cut);
    FAIL() << "a cut file loaded";
  } catch (const binio::IoError& e) {
    EXPECT_NE(std::string(e.what()).find(cut), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("3219 of the 3220 bytes"), std::string::npos);
  }
  EXPECT_EQ(CalDataUnit(), unitBefore);
  EXPECT_EQ(CalDataMainChannel()[0][7], CalDataMainChannelType{});
  EXPECT_THROW(LoadCalFile(Calibration(), CalFile::Ev2, 0, dir / "missing.ev2"), binio::IoError);
}

TEST_F(CalFiles, AFailedSaveLeavesTheEarlierFileWhole) {
  FillUnit(kUnit);
  const std::string path = dir / "keep.ev1";
  SaveCalFile(Calibration(), CalFile::Ev1, kUnit, path);
  const std::string before = ReadAll(path);
  // Without write permission no new file can be created in the folder, though the existing file
  // itself could still be written. The expected error therefore depends on the save starting with
  // a new file there.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The data now differs from what was saved, so a save that touched the file would change its
  // bytes.
  ClearCalData();
  // Root isn't held back by folder permissions, so the error can't be expected there.
  if (::geteuid() != 0) {
    EXPECT_THROW(SaveCalFile(Calibration(), CalFile::Ev1, kUnit, path), binio::IoError);
  }
  // Write access must return before anything in the folder can be created or removed again.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_THROW(SaveCalFile(Calibration(), CalFile::Ev1, kUnit, dir / "no-folder/x.ev1"), binio::IoError);
}

// Separators, control characters and the pair ".." become underscores, one for each character,
// while a single dot stays. "../../etc/passwd" thus starts with six underscores. Trailing blanks
// are dropped, and an ID of blanks alone becomes "_" so that the stem isn't empty.
TEST_F(CalFiles, UnitFileNamesStayInTheApplicationDataFolder) {
  const struct {
    const char* id;
    const char* stem;
  } cases[] = {
      {"U-7350-0042     ", "U-7350-0042"},
      {"../../etc/passwd", "______etc_passwd"},
      {"a\\b/c", "a_b_c"},
      {"..", "__"},
      {"x\ty\x7f", "x_y_"},
      {"7350.01", "7350.01"},
      {"                ", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(CalFileStem(c.id), c.stem) << c.id;
  // "../x" gives the stem "___x", to which "_cal" and the extension are added.
  const std::string p = UnitCalFilePath("../x", CalFile::Ev2);
  EXPECT_EQ(std::filesystem::path(p).parent_path(), std::filesystem::path(GetPathAppData()));
  EXPECT_EQ(std::filesystem::path(p).filename(), "___x_cal.ev2");
}

}  // namespace
