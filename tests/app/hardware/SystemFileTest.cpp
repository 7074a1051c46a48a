// The hardware list and its file hardware.cfg.
#include <filesystem>

#include <gtest/gtest.h>

#include "HardwareTestSupport.h"
#include "session/SessionOptions.h"
#include "hardware/SessionSystem.h"
#include "support/ScriptedUi.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"
#include "shared/TextHelpers.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"

using namespace hwtest;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

// A list made by a test shows its messages on the Ui the test installs.
platform::Ui& CurrentUi() { return platform::ui(); }

// A fresh list whose data folder is a temporary folder.
struct ListInFolder {
  TempDir dir;
  FreshSystem sys;
  std::string prevFolder = DataFolderPath();
  explicit ListInFolder(int16_t mode = 0) : sys(mode) { DataFolderPath() = dir.Path(); }
  ~ListInFolder() { DataFolderPath() = prevFolder; }
  std::string File() const { return dir / "hardware.cfg"; }
};

void FillList(SystemClass& s) {
  s.SetCommsMode(1);
  s.SetUnitCount(5);  // held as given, whatever the slots hold
  s.UnitAt(0).SetName("Norvane 7350E");
  s.UnitAt(0).SetUniqueId("btu01");
  s.UnitAt(11).SetName("Norvane 7360");
  s.UnitAt(11).MainChannelAt(7).SetCapacity(2.5f);
  s.SetFraCount(1);
  s.FraAt(95).SetName("Norvane 5960");
  s.FraAt(95).SetAssignedToUnit(1000);
  s.SetTemperatureControllerCount(1);
  s.TemperatureControllerAt(3).SetCardNumber(-101);
  s.SetPowerBoosterCount(2);
  s.PowerBoosterAt(0).SetName("Norvane 2860 50V/25A");
  s.PowerBoosterAt(7).SetName("Norvane Booster 6V/100A");
  s.PowerBoosterAt(7).SetModel(5);
}

std::string SavedList(SystemClass& s) {
  ScriptedUi ui;
  ScopedUi scoped(&ui);
  EXPECT_TRUE(s.Save());
  return TempDir::Read(SystemClass::HardwareFilePath(GetPathMyData()));
}

}  // namespace

TEST(HardwareList, SlotsCursorsAndCopy) {
  FreshSystem sys;
  SystemClass& s = TheSystem();
  EXPECT_EQ(s.UnitCount(), 0);
  EXPECT_EQ(s.CommsMode(), 0);
  UnitClass* first = &s.Unit();
  EXPECT_EQ(first, &s.Unit());
  s.Unit().SetName("seen");
  EXPECT_EQ(TrimString(s.UnitAt(0).Name()), "seen");
  for (int16_t bad : {12, -1}) {
    s.SetUnitIndex(bad);
    EXPECT_THROW(s.Unit(), platform::AppError);
  }
  s.SetFraIndex(95);
  EXPECT_NO_THROW(s.Fra());
  s.SetFraIndex(96);
  EXPECT_THROW(s.Fra(), platform::AppError);
  s.SetFileId(std::string(40, 'f'));
  EXPECT_EQ(s.FileId(), std::string(32, 'f'));
  s.SetFileId("Galvora_System");
  EXPECT_EQ(s.FileId(), Pad("Galvora_System", 32));

  SystemClass src;
  src.PowerBoosterAt(0).SetName("A");
  src.PowerBoosterAt(7).SetName("B");
  src.SetCommsMode(1);
  SystemClass copy;
  copy.SetPowerBoosterIndex(3);
  copy.Copy(src);
  EXPECT_EQ(TrimString(copy.PowerBoosterAt(7).Name()), "B");
  EXPECT_EQ(copy.UnitIndex(), 11);
  EXPECT_EQ(copy.FraIndex(), 95);
  EXPECT_EQ(copy.TemperatureControllerIndex(), 95);
  EXPECT_EQ(copy.PowerBoosterIndex(), 3);
  EXPECT_EQ(copy.CommsMode(), 0);
  EXPECT_EQ(src.PowerBoosterIndex(), 95);
}

TEST(HardwareList, BookingsAndBoosterLookup) {
  FreshSystem sys;
  SystemClass& s = TheSystem();
  s.UnitAt(3).SetInUse(true);
  s.UnitAt(3).MainChannelAt(6).SetConfigured(true);
  s.FraAt(9).SetInUse(true);
  s.FraAt(9).SetGpibId(12);
  s.TemperatureControllerAt(95).SetInUse(true);
  s.PowerBoosterAt(0).SetInUse(true);
  s.ReleaseAll(false);
  EXPECT_FALSE(s.UnitAt(3).InUse() || s.UnitAt(3).MainChannelAt(6).Configured() || s.FraAt(9).InUse() ||
               s.TemperatureControllerAt(95).InUse() || s.PowerBoosterAt(0).InUse());
  EXPECT_EQ(s.FraAt(9).GpibId(), 12);
  s.ReleaseAll(true);
  EXPECT_EQ(s.FraAt(9).GpibId(), -1);

  // A free slot is no booster, whatever its assignment says.
  s.PowerBoosterAt(2).SetAssignedToUnit(1);
  s.PowerBoosterAt(2).SetAssignedToMainChannel(4);
  s.PowerBoosterAt(5).SetName("Norvane Booster 8V/50A");
  s.PowerBoosterAt(5).SetAssignedToUnit(1);
  s.PowerBoosterAt(5).SetAssignedToMainChannel(4);
  s.PowerBoosterAt(7).SetName("Second");
  s.PowerBoosterAt(7).SetAssignedToUnit(1);
  s.PowerBoosterAt(7).SetAssignedToMainChannel(4);
  EXPECT_EQ(s.PowerBoosterSlotFor(1, 4), 5);
  EXPECT_EQ(s.PowerBoosterSlotFor(0, 0), -1);
}

TEST(HardwareFile, SaveLayoutAndRoundTrip) {
  ListInFolder f;
  FillList(TheSystem());
  std::string bytes = SavedList(TheSystem());
  ASSERT_EQ(bytes.size(), 223522u);
  EXPECT_EQ(bytes.substr(0, 48), Head("Galvora_System", "5"));
  EXPECT_EQ(bytes.substr(48, 2), I16(1));
  EXPECT_EQ(bytes.substr(50, 2), I16(5));
  EXPECT_EQ(bytes.substr(52, 32), Pad("GalvoraUnitClass", 32));
  EXPECT_EQ(bytes.substr(35932, 2), I16(1));
  EXPECT_EQ(bytes.substr(35934, 32), Pad("GalvoraFraClass", 32));
  EXPECT_EQ(bytes.substr(98910, 2), I16(1));
  EXPECT_EQ(bytes.substr(98912, 32), Pad("GalvoraTempCtrlClass", 32));
  EXPECT_EQ(bytes.substr(161504, 2), I16(2));
  EXPECT_EQ(bytes.substr(161506 + 7 * 646 + 640, 2), I16(5));
  EXPECT_TRUE(TempDir::SaveLeftovers(f.dir.Path()).empty());

  ResetTheSystem();
  SystemClass& back = TheSystem();
  ScriptedUi ui;
  ScopedUi scoped(&ui);
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.CommsMode(), 1);
  EXPECT_EQ(back.UnitCount(), 5);
  EXPECT_EQ(back.PowerBoosterCount(), 2);
  EXPECT_EQ(back.UnitAt(11).MainChannelAt(7).Capacity(), 2.5f);
  EXPECT_EQ(TrimString(back.FraAt(95).Name()), "Norvane 5960");
  // A schedule name never set is written as NULs and read back as blanks;
  // from then on the list goes round unchanged.
  std::string again = SavedList(back);
  ASSERT_EQ(again.size(), bytes.size());
  EXPECT_EQ(again.substr(0, 52 + 654), bytes.substr(0, 52 + 654));
  EXPECT_EQ(again.substr(35932), bytes.substr(35932));
  ResetTheSystem();
  ASSERT_TRUE(TheSystem().Load());
  EXPECT_EQ(SavedList(TheSystem()), again);

  // An empty list is as long as a full one.
  ResetTheSystem();
  EXPECT_EQ(SavedList(TheSystem()).size(), 223522u);
}

TEST(HardwareFile, VersionFourIsAGpibList) {
  ListInFolder f;
  FillList(TheSystem());
  TheSystem().SetCommsMode(0);
  std::string v5 = SavedList(TheSystem());
  std::string v4 = Head("Galvora_System", "4") + v5.substr(50);
  ASSERT_EQ(v4.size(), 223520u);
  f.dir.Write("hardware.cfg", v4);
  ResetTheSystem();
  ScriptedUi ui;
  ScopedUi scoped(&ui);
  ASSERT_TRUE(TheSystem().Load());
  EXPECT_EQ(TheSystem().CommsMode(), 1);
  EXPECT_EQ(TheSystem().UnitCount(), 5);
  EXPECT_EQ(TrimString(TheSystem().PowerBoosterAt(7).Name()), "Norvane Booster 6V/100A");
}

TEST(HardwareFile, LegacyItemRecordsInAnySlot) {
  ListInFolder f;
  FillList(TheSystem());
  std::string v5 = SavedList(TheSystem());
  // Unit slot 0 and booster slot 95 in their headerless version "0" forms.
  std::string legacyUnit = Pad("btu01", 10) + Pad("Old 7350", 50) + Pad("", 200) + I16(0) + I16(4) +
                           I32(0x01FFFEA9) + I16(7350) + I16(0) + std::string(2336, '\0');
  std::string legacyBooster = Pad("pb96", 10) + Pad("Old booster", 50) + Pad("", 200) + I16(3) + I16(1000) + I16(0);
  std::string file = v5.substr(0, 52) + legacyUnit + v5.substr(52 + 2990, 161506 + 95 * 646 - (52 + 2990)) +
                     legacyBooster;
  ASSERT_EQ(file.size(), 223522u - 382u - 380u);
  f.dir.Write("hardware.cfg", file);
  ResetTheSystem();
  ScriptedUi ui;
  ScopedUi scoped(&ui);
  ASSERT_TRUE(TheSystem().Load());
  EXPECT_EQ(TrimString(TheSystem().UnitAt(0).Name()), "Old 7350");
  EXPECT_EQ(TheSystem().UnitAt(0).PortNumber(), 7350);
  EXPECT_EQ(TrimString(TheSystem().UnitAt(11).Name()), "Norvane 7360");
  EXPECT_EQ(TrimString(TheSystem().PowerBoosterAt(95).Name()), "Old booster");
  EXPECT_EQ(TheSystem().PowerBoosterAt(95).Model(), 3);
  // The next save writes every record in the current version.
  EXPECT_EQ(SavedList(TheSystem()).size(), 223522u);
}

TEST(HardwareFile, MissingFileGivesTheDefaultUnit) {
  for (int16_t mode : {0, 1}) {
    ListInFolder f(mode);
    ScriptedUi ui;  // no message expected
    ScopedUi scoped(&ui);
    EXPECT_FALSE(TheSystem().Load());
    EXPECT_FALSE(std::filesystem::exists(f.File()));
    UnitClass& u = TheSystem().UnitAt(0);
    EXPECT_EQ(TheSystem().UnitCount(), 1);
    EXPECT_EQ(TrimString(u.UniqueId()), "btu01");
    if (mode == 0) {
      EXPECT_EQ(u.FullName(TheSystem().CommsMode()), "Norvane 7350E (Default Unit) on IP Address 169.254.255.1 (ID: btu01)");
      EXPECT_EQ(u.PortNumber(), 7350);
      EXPECT_EQ(u.CardNumber(), 4);
    } else {
      EXPECT_EQ(u.FullName(TheSystem().CommsMode()), "Norvane 7350E (Default Unit) on GPIB address 8, Card 0 (ID: btu01)");
      EXPECT_EQ(u.Model(), 1);
    }
  }
}

TEST(HardwareFile, ForeignOrShortFileIsRenamedAside) {
  const std::string contents[] = {"", "Galvora_Sys", Pad("galvora_system", 32) + Pad("5", 16) + "xyz"};
  for (const auto& c : contents) {
    ListInFolder f;
    f.dir.Write("hardware.cfg", c);
    ScriptedUi ui;
    ui.ExpectMsg("It has been renamed to '" + f.File() + ".bad'");
    ScopedUi scoped(&ui);
    EXPECT_FALSE(TheSystem().Load());
    ui.VerifyAllShown();
    EXPECT_FALSE(std::filesystem::exists(f.File()));
    EXPECT_EQ(TempDir::Read(f.File() + ".bad"), c);
    EXPECT_EQ(TheSystem().UnitCount(), 1);  // the program starts with the default list
    EXPECT_EQ(TrimString(TheSystem().UnitAt(0).Name()), "Norvane 7350E");
  }
}

// A list set aside earlier (or any file of the user's at that name, or a
// link there) stays as it is: each list set aside takes the next free
// name, and the message names it.
TEST(HardwareFile, EveryListSetAsideIsKept) {
  struct Case {
    const char* what;
    std::vector<std::string> lists;       // the unreadable lists found, one load each
    std::vector<const char*> asideNames;  // where each is kept
    bool linkAtFirstName = false;
  } cases[] = {
      {"set aside twice", {"first", "Galvora_Sys"}, {"hardware.cfg.bad", "hardware.cfg.2.bad"}},
      {"three times", {"a", "b", "c"}, {"hardware.cfg.bad", "hardware.cfg.2.bad", "hardware.cfg.3.bad"}},
      {"a link of the user's at the first name", {"first"}, {"hardware.cfg.2.bad"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListInFolder f;
    const std::string outside = f.dir.Write("elsewhere/notes.txt", "the user's notes");
    if (c.linkAtFirstName) std::filesystem::create_symlink(outside, f.File() + ".bad");
    for (size_t i = 0; i < c.lists.size(); ++i) {
      f.dir.Write("hardware.cfg", c.lists[i]);
      ScriptedUi ui;
      ui.ExpectMsg("It has been renamed to '" + f.dir / c.asideNames[i] + "'");
      ScopedUi scoped(&ui);
      EXPECT_FALSE(TheSystem().Load());
      ui.VerifyAllShown();
      EXPECT_FALSE(std::filesystem::exists(f.File()));
      for (size_t k = 0; k <= i; ++k) EXPECT_EQ(TempDir::Read(f.dir / c.asideNames[k]), c.lists[k]);
    }
    EXPECT_EQ(TempDir::Read(outside), "the user's notes");
    if (c.linkAtFirstName) {
      EXPECT_TRUE(std::filesystem::is_symlink(f.File() + ".bad"));
    }
  }
  // The save that keeps a list it could not read aside leaves an earlier
  // one of that name as it is too.
  ListInFolder f;
  const std::string file = Head("Galvora_System", "6") + std::string(100, 'x');
  f.dir.Write("hardware.cfg.v6", "kept before");
  f.dir.Write("hardware.cfg", file);
  {
    ScriptedUi ui;
    ui.ExpectMsg("Your hardware setup file version is not supported");
    ScopedUi scoped(&ui);
    EXPECT_FALSE(TheSystem().Load());
  }
  SavedList(TheSystem());
  EXPECT_EQ(TempDir::Read(f.dir / "hardware.cfg.v6"), "kept before");
  EXPECT_EQ(TempDir::Read(f.dir / "hardware.cfg.2.v6"), file);
}

TEST(HardwareFile, UnknownVersionIsAFailureAndKeptAside) {
  // The kept copy's name takes the version read from the file, made fit for
  // a file name: the file's bytes never lead it into another folder.
  struct Case { std::string version, keptAs; };
  const Case cases[] = {{"6", "hardware.cfg.v6"}, {"../../x", "hardware.cfg.v.._.._x"}, {"a/b", "hardware.cfg.va_b"}};
  for (const auto& c : cases) {
    ListInFolder f;
    std::string file = Head("Galvora_System", c.version) + std::string(1000, 'x');
    f.dir.Write("hardware.cfg", file);
    {
      ScriptedUi ui;
      ui.ExpectMsg("Your hardware setup file version is not supported");
      ScopedUi scoped(&ui);
      EXPECT_FALSE(TheSystem().Load());
    }
    EXPECT_EQ(TempDir::Read(f.File()), file);
    EXPECT_EQ(TheSystem().UnitCount(), 0);
    // Saving the list afterwards keeps the unreadable file beside the new one.
    std::string saved = SavedList(TheSystem());
    EXPECT_EQ(saved.size(), 223522u);
    EXPECT_EQ(TempDir::Read(f.dir / c.keptAs), file) << c.version;
    // Only once: the next save writes over the list it wrote itself.
    std::filesystem::remove(f.dir / c.keptAs);
    SavedList(TheSystem());
    EXPECT_FALSE(std::filesystem::exists(f.dir / c.keptAs));
  }
}

TEST(HardwareFile, RecordThatCannotBeReadEndsTheLoad) {
  ListInFolder f;
  FillList(TheSystem());
  std::string bytes = SavedList(TheSystem());
  // The unit in slot 3 with record version "2".
  std::string bad = bytes;
  bad.replace(52 + 3 * 2990 + 32, 16, Pad("2", 16));
  f.dir.Write("hardware.cfg", bad);
  ResetTheSystem();
  {
    TraceCapture trace;
    ScriptedUi ui;
    ui.ExpectMsg("An error occurred whilst trying to load the system hardware list from folder...\r\n\r\n" +
                 f.dir.Path() + "\r\n\r\n");
    ScopedUi scoped(&ui);
    EXPECT_FALSE(TheSystem().Load());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text.substr(ui.shown[0].text.size() - 4), "\r\n\r\n");
    EXPECT_EQ(ui.shown[0].icon, platform::MsgIcon::Critical);
    EXPECT_TRUE(trace.Has("Unsupported Unit Class Version!"));
  }
  EXPECT_EQ(TrimString(TheSystem().UnitAt(0).Name()), "Norvane 7350E");
  EXPECT_EQ(TheSystem().FraCount(), 0);
  EXPECT_EQ(TempDir::Read(f.File()), bad);  // left as it was

  // A file cut short inside the boosters: the message names the file error.
  f.dir.Write("hardware.cfg", bytes.substr(0, 200000));
  ResetTheSystem();
  ScriptedUi ui;
  ui.ExpectMsg("unexpected end of data");
  ScopedUi scoped(&ui);
  EXPECT_FALSE(TheSystem().Load());
  EXPECT_EQ(TheSystem().PowerBoosterCount(), 2);  // what was read stays
  // The next save keeps the list it could not read whole as hardware.cfg.bad
  // instead of writing over the items it never read.
  SavedList(TheSystem());
  EXPECT_EQ(TempDir::Read(f.File() + ".bad"), bytes.substr(0, 200000));
  EXPECT_EQ(TempDir::Read(f.File()).size(), 223522u);
}

TEST(HardwareFile, FailedSaveLeavesTheOldFileWhole) {
  ListInFolder f;
  std::string old = std::string(300000, 'o');
  f.dir.Write("hardware.cfg", old);
  FillList(TheSystem());
  {
    ScriptedUi ui;
    ui.ExpectMsg("An error occurred whilst trying to save the system hardware list\r\n\r\n");
    ScopedUi scoped(&ui);
    testsupport::ScopedFileSizeLimit diskFull;  // the new list cannot be written
    EXPECT_FALSE(TheSystem().Save());
    EXPECT_EQ(ui.shown.at(0).icon, platform::MsgIcon::Exclamation);
  }
  EXPECT_EQ(TempDir::Read(f.File()), old);
  // Once it can, the save replaces the file whole: no old bytes behind the list.
  EXPECT_EQ(SavedList(TheSystem()).size(), 223522u);
}

// The list's bytes in memory are read with the file's checks: the same
// items, answer and messages; only the setting aside of a file differs, as
// bytes in memory are their owner's.
TEST(HardwareFile, ListInMemoryReadsAsItsFile) {
  ListInFolder f;
  FillList(TheSystem());
  const std::string v5 = SavedList(TheSystem());
  std::string badRecord = v5;
  badRecord.replace(52 + 3 * 2990 + 32, 16, Pad("2", 16));  // unit slot 3, record version "2"
  const std::string loadError =
      "An error occurred whilst trying to load the system hardware list from folder...\r\n\r\n" + f.dir.Path();
  const std::string corrupt = "Your system hardware list has become corrupt";
  struct Case {
    const char* what;
    std::string bytes;
    bool reads;
    std::string message;  // a part of the one message shown, or none
    bool fileKeptAside;   // the next Save keeps the file aside
  };
  const Case cases[] = {
      {"version 5", v5, true, "", false},
      {"version 4", Head("Galvora_System", "4") + v5.substr(50), true, "", false},
      {"unknown version", Head("Galvora_System", "6") + std::string(1000, 'x'), false,
       "Your hardware setup file version is not supported", true},
      {"record of an unknown version", badRecord, false, loadError, true},
      {"cut short in the boosters", v5.substr(0, 200000), false, "unexpected end of data", true},
      {"cut short in the head", v5.substr(0, 49), false, "unexpected end of data", true},
      {"foreign", Pad("galvora_system", 32) + Pad("5", 16) + "xyz", false, corrupt, false},
      {"empty", "", false, corrupt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.dir.Write("hardware.cfg", c.bytes);
    SystemClass fromFile;
    fromFile.SetDataFolder([&] { return f.dir.Path(); });
    fromFile.SetPrompt(CurrentUi);
    std::vector<std::string> fileMessages;
    {
      ScriptedUi ui;
      if (!c.message.empty()) ui.ExpectMsg(c.message);
      ScopedUi scoped(&ui);
      EXPECT_EQ(fromFile.Load(), c.reads);
      for (const auto& shown : ui.shown) fileMessages.push_back(shown.text);
    }
    EXPECT_EQ(fromFile.KeepsUnreadFileAside(), c.fileKeptAside);

    f.dir.Write("hardware.cfg", "the file at the name");
    SystemClass fromMemory;
    fromMemory.SetPrompt(CurrentUi);
    std::vector<std::string> memoryMessages;
    {
      ScriptedUi ui;
      if (!c.message.empty()) ui.ExpectMsg(c.message);
      ScopedUi scoped(&ui);
      EXPECT_EQ(fromMemory.Load(binio::ByteSource::Memory(f.File(), c.bytes.data(), c.bytes.size())), c.reads);
      for (const auto& shown : ui.shown) memoryMessages.push_back(shown.text);
    }
    EXPECT_EQ(fromMemory.ListImage(), fromFile.ListImage());
    EXPECT_FALSE(fromMemory.KeepsUnreadFileAside());
    EXPECT_EQ(TempDir::Read(f.File()), "the file at the name");  // nothing renamed or written
    if (c.message != corrupt) {
      EXPECT_EQ(memoryMessages, fileMessages);
    }
  }
}

// The image of a list is what Save writes, whatever storage it is built in.
TEST(HardwareFile, ImageIsWhatSaveWrites) {
  ListInFolder f;
  FillList(TheSystem());
  const std::string saved = SavedList(TheSystem());
  const std::vector<uint8_t> image = TheSystem().ToBytes(std::vector<uint8_t>(300000, 0xEE));
  EXPECT_EQ(std::string(image.begin(), image.end()), saved);
  EXPECT_EQ(TheSystem().ToBytes(), image);
}
