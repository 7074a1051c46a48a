// Item records of the hardware list: byte layouts, legacy versions,
// copies and the one-line descriptions.
#include <gtest/gtest.h>

#include "HardwareTestSupport.h"
#include "platform/binio.h"
#include "schedule/Schedule.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "support/TempDir.h"

using namespace hwtest;

// ---- Main channel and auxiliary inputs ------------------------------------

TEST(MainChannelRecord, LayoutAndRoundTrip) {
  // Clear the provider first, because a project folder left over from another test would change
  // the schedule name on its way through the record.
  SetProjectFolderProvider(nullptr);
  MainChannelClass ch;
  ch.SetConfigured(true);
  ch.SetScheduleFilename("\\cycle.tsc");
  ch.SetRepeat(true);
  // 65536 is one more than 16 bits can hold, so this value shows that the count is stored in four
  // bytes.
  ch.SetRepetitions(65536);
  ch.SetVolume(1.5f);
  ch.SetWeight(2.5f);
  ch.SetCapacity(3.5f);
  ch.SetWeGrounded(true);
  std::string b = Saved(ch);
  // The size adds up as 2 + 256 + 2 + 4 + 4 + 4 + 4 + 2 = 278 bytes, in the order of the substr
  // checks below.
  ASSERT_EQ(b.size(), MainChannelClass::kRecordSize);
  // A true flag is stored as a 16-bit -1, not as 1.
  EXPECT_EQ(b.substr(0, 2), I16(-1));
  EXPECT_EQ(b.substr(2, 256), Pad("\\cycle.tsc", 256));
  EXPECT_EQ(b.substr(258, 2), I16(-1));
  EXPECT_EQ(b.substr(260, 4), I32(65536));
  EXPECT_EQ(b.substr(264, 4), F32(1.5f));
  EXPECT_EQ(b.substr(268, 4), F32(2.5f));
  EXPECT_EQ(b.substr(272, 4), F32(3.5f));
  EXPECT_EQ(b.substr(276, 2), I16(-1));

  MainChannelClass back;
  back.Schedule().StepCount = 3;  // Load leaves the schedule alone
  binio::BinReader r(b);
  ASSERT_TRUE(back.Load(r));
  EXPECT_EQ(r.Pos(), 278u);
  EXPECT_EQ(back.Schedule().StepCount, 3);
  // Saving the loaded channel again and comparing the bytes checks every stored field at once.
  EXPECT_EQ(Saved(back), b);
}

TEST(MainChannelRecord, ScheduleNameRules) {
  MainChannelClass ch;
  EXPECT_EQ(TrimString(ch.ScheduleFilename()), "");
  // The name field is fixed at 256 characters: 300 are cut to 256, and a shorter name is filled up
  // with blanks, so callers must trim before comparing.
  ch.SetScheduleFilename(std::string(300, 'x'));
  EXPECT_EQ(ch.ScheduleFilename(), std::string(256, 'x'));
  ch.SetScheduleFilename("a.tsc");
  EXPECT_EQ(ch.ScheduleFilename(), Pad("a.tsc", 256));

  // A path inside the project folder loads in its project-relative form;
  // one in a sibling folder with the same beginning stays as it is.
  SetProjectFolderProvider([] { return std::string("/data/Proj"); });
  struct Case { std::string stored, loaded; };
  auto expectLoaded = [](const Case& c) {
    // The 20 zero bytes stand for the fields after the name, which makes 2 + 256 + 20 = 278 bytes,
    // a full record.
    std::string rec = I16(-1) + Pad(c.stored, 256) + std::string(20, '\0');
    binio::BinReader r(rec);
    MainChannelClass m;
    ASSERT_TRUE(m.Load(r));
    EXPECT_EQ(TrimString(m.ScheduleFilename()), c.loaded) << c.stored;
  };
  // Each pair is the stored text and the trimmed result of Load. The byte E9 comes back as the two
  // UTF-8 bytes C3 A9. The case with an inner NUL passes its length, 14, because the literal would
  // otherwise end at that NUL. Its name is cut to the folder, a slash and a blank, the relative
  // form leaves a backslash and the blank, and the trim in the check drops the blank.
  const Case cases[] = {
      {"/data/Proj/cycle.tsc", "\\cycle.tsc"},
      {"/data/Proj2/cycle.tsc", "/data/Proj2/cycle.tsc"},
      {"/elsewhere/cycle.tsc", "/elsewhere/cycle.tsc"},
      {Pad("/x/nul.tsc", 256, '\0'), "/x/nul.tsc"},
      // Code page bytes are kept through the relative form.
      {"/data/Proj/caf\xE9.tsc", "\\caf\xC3\xA9.tsc"},
      // The name ends at its first NUL after the blanks are trimmed: the
      // blank before the NUL is still part of it.
      {std::string("/data/Proj/ \0x", 14), "\\"},
  };
  for (const auto& c : cases) expectLoaded(c);
  // With no project open a name stays as it is, code page bytes too.
  SetProjectFolderProvider(nullptr);
  const Case unopened[] = {
      {"/data/Proj/caf\xE9.tsc", "/data/Proj/caf\xC3\xA9.tsc"},
      {std::string("/data/Proj/ \0x", 14), "/data/Proj/"},
  };
  for (const auto& c : unopened) expectLoaded(c);
  // A name that trims to nothing is held as blanks, whatever bytes stood there.
  const std::string nothing[] = {std::string(256, '\0'), std::string(256, ' '), Pad("  ", 256, '\0'),
                                 Pad(std::string("   \0abc", 7), 256)};
  // The check compares the untrimmed name, so it tells 256 blanks from 256 NULs. In the last case
  // the text after the NUL must not come back either.
  for (const auto& stored : nothing) {
    std::string rec = I16(-1) + stored + std::string(20, '\0');
    binio::BinReader r(rec);
    MainChannelClass m;
    ASSERT_TRUE(m.Load(r));
    EXPECT_EQ(m.ScheduleFilename(), std::string(256, ' '));
  }
  SetProjectFolderProvider(nullptr);
}

TEST(MainChannelRecord, ShortRecordFails) {
  // The record holds the two flag bytes and 100 of the 256 name bytes, so Load gets past the flag
  // and fails in the name.
  std::string rec = I16(-1) + Pad("x", 100);
  binio::BinReader r(rec);
  MainChannelClass m;
  EXPECT_FALSE(m.Load(r));
  EXPECT_TRUE(m.Configured());  // fields read before the error keep their values
  EXPECT_FALSE(hardware::RecordError().empty());

  // From a file cut inside the schedule name, the name keeps its old value
  // whole: no half-read text.
  testsupport::TempDir dir;
  // The same cut bytes are read through a BinFile this time, since the rule about the old name
  // concerns the file reader.
  binio::BinFile f(dir.Write("cut.bin", rec), binio::BinFile::Mode::Read);
  MainChannelClass n;
  n.SetScheduleFilename("\\old.tsc");
  EXPECT_FALSE(n.Load(f));
  EXPECT_TRUE(n.Configured());
  EXPECT_EQ(n.ScheduleFilename(), Pad("\\old.tsc", 256));
}

TEST(AuxRecords, LayoutAndRawValues) {
  AuxTChannelClass t;
  AuxVChannelClass v;
  EXPECT_EQ(Saved(t), std::string(6, '\0'));
  EXPECT_EQ(Saved(v), std::string(4, '\0'));

  // The order is configured flag, main channel, thermocouple. The flag is 5 instead of -1 to show
  // that the raw number is kept: the copy below saves 5 again and does not turn it into -1.
  std::string trec = I16(5) + I16(3) + I16(4);
  binio::BinReader rt(trec);
  ASSERT_TRUE(t.Load(rt));
  EXPECT_EQ(t.ConfiguredRaw(), 5);
  EXPECT_EQ(t.UsedWithMainChannel(), 3);
  EXPECT_EQ(t.Thermocouple(), 4);  // type T
  AuxTChannelClass t2;
  t2.Copy(t);
  EXPECT_EQ(Saved(t2), trec);

  std::string vrec = I16(-1) + I16(1);
  binio::BinReader rv(vrec);
  ASSERT_TRUE(v.Load(rv));
  EXPECT_TRUE(v.Configured());
  EXPECT_EQ(v.UsedWithMainChannel(), 1);
  EXPECT_EQ(Saved(v), vrec);
}

// ---- Unit -----------------------------------------------------------------

namespace {
// Fills a unit with values that differ between neighbouring fields, so that a swapped or shifted
// field shows up in the bytes. It returns the unit it was given, which lets a call stand directly
// inside Saved.
UnitClass& FilledUnit(UnitClass& u) {
  u.SetUniqueId("btu07");
  u.SetName("Norvane 7350E");
  u.SetComment("Bench 2");
  u.SetModel(1);
  u.SetCardNumber(4);
  u.SetGpibAddress(9);
  // The lowest byte is the first part of the address: A9 FE FF 01 in memory reads 169.254.255.1.
  u.SetIpAddress(static_cast<int32_t>(0x01FFFEA9));
  u.SetPortNumber(7350);
  u.SetOptionCard(2);
  // Each main channel gets its own file name, so a round trip that mixes up channels cannot pass.
  for (int i = 0; i < 8; ++i) u.MainChannelAt(i).SetScheduleFilename("\\s" + std::to_string(i) + ".tsc");
  u.MainChannelAt(0).SetConfigured(true);
  u.MainChannelAt(7).SetRepetitions(12);
  u.AuxTChannelAt(3).SetThermocouple(3);
  u.AuxVChannelAt(15).SetUsedWithMainChannel(8);
  return u;
}
}  // namespace

TEST(UnitRecord, LayoutOffsetsAndRoundTrip) {
  SetProjectFolderProvider(nullptr);
  UnitClass u;
  std::string b = Saved(FilledUnit(u));
  // The parts are 654 bytes of header and unit fields, 8 main channels of 278 bytes up to 2878, 8
  // temperature inputs of 6 bytes up to 2926, and 16 voltage inputs of 4 bytes up to 2990.
  ASSERT_EQ(b.size(), 2990u);
  EXPECT_EQ(b.substr(0, 48), Head("GalvoraUnitClass", "1"));
  EXPECT_EQ(b.substr(48, 16), Pad("btu07", 16));
  EXPECT_EQ(b.substr(64, 64), Pad("Norvane 7350E", 64));
  EXPECT_EQ(b.substr(128, 512), Pad("Bench 2", 512));
  EXPECT_EQ(b.substr(640, 2), I16(1));
  EXPECT_EQ(b.substr(642, 2), I16(4));
  EXPECT_EQ(b.substr(644, 2), I16(9));
  EXPECT_EQ(b.substr(646, 4), std::string("\xA9\xFE\xFF\x01", 4));  // dotted order
  EXPECT_EQ(b.substr(650, 2), I16(7350));
  EXPECT_EQ(b.substr(652, 2), I16(2));
  EXPECT_EQ(b.substr(654, 2), I16(-1));                      // main channel 0 Configured
  // Channel 7 starts at 654 + 7 * 278 = 2600, and the repetitions lie 260 bytes into a channel
  // record, so the value is at 2860.
  EXPECT_EQ(b.substr(654 + 7 * 278 + 260, 4), I32(12));      // main channel 7 Repetitions
  EXPECT_EQ(b.substr(2878 + 3 * 6 + 4, 2), I16(3));          // temperature input 3
  EXPECT_EQ(b.substr(2926 + 15 * 4 + 2, 2), I16(8));         // voltage input 15

  UnitClass back;
  back.SetInUse(true);
  back.SetMainChannelIndex(5);
  binio::BinReader r(b);
  ASSERT_TRUE(back.Load(r));
  EXPECT_EQ(r.Pos(), 2990u);
  EXPECT_TRUE(back.InUse());  // run-time values and cursors untouched
  EXPECT_EQ(back.MainChannelIndex(), 5);
  EXPECT_EQ(Saved(back), b);
}

TEST(UnitRecord, LegacyVersionZero) {
  // Builds a version 0 body without a header. The texts are shorter (10, 50 and 200 characters)
  // and a single 32-bit address takes the place of separate GPIB and IP fields. These 272 bytes
  // are followed by 2336 for the channels: 8 * 278 + 8 * 6 + 16 * 4.
  auto legacy = [](int32_t address) {
    std::string body = Pad("0123456789", 10) + Pad("Old unit", 50) + Pad("c", 200) + I16(0) + I16(2) + I32(address) +
                       I16(1234) + I16(1);
    body += std::string(2336, '\0');
    return body;
  };
  struct Case { int32_t address; int16_t gpibAfter; };
  // Address 8 or 30 is also taken as the GPIB address. With 31, 0 or an IP number the GPIB address
  // keeps the 77 set before loading. The values sit on both sides of the upper limit.
  const Case cases[] = {{8, 8}, {30, 30}, {31, 77}, {0, 77}, {static_cast<int32_t>(0x01FFFEA9), 77}};
  for (const auto& c : cases) {
    std::string rec = legacy(c.address);
    ASSERT_EQ(rec.size(), 2608u);
    UnitClass u;
    u.SetGpibAddress(77);
    // The tail shows that Load stops at the end of the record. The string needs a name of its own
    // because the reader keeps no copy of its bytes.
    const std::string withTail = rec + "tail";
    binio::BinReader r(withTail);
    ASSERT_TRUE(u.Load(r)) << c.address;
    EXPECT_EQ(r.Pos(), 2608u);
    EXPECT_EQ(u.RecordVersion(), "0");
    EXPECT_EQ(u.IpAddress(), c.address);
    EXPECT_EQ(u.GpibAddress(), c.gpibAfter) << c.address;
    // The body carries 1234 as its port, yet the loaded unit has 7350: the stored legacy port is
    // not kept.
    EXPECT_EQ(u.PortNumber(), 7350);
    EXPECT_EQ(u.UniqueId(), "0123456789      ");
    EXPECT_EQ(u.Name(), Pad("Old unit", 64));
    EXPECT_EQ(u.OptionCard(), 1);
  }
  // A header with version "0" is followed by the legacy body.
  UnitClass u;
  std::string rec = Head("GalvoraUnitClass", "0") + legacy(8);
  binio::BinReader r(rec);
  ASSERT_TRUE(u.Load(r));
  EXPECT_EQ(r.Pos(), 48u + 2608u);
  // A class id that differs only in case is no header: read from byte 0.
  UnitClass w;
  // Only the first 32 bytes are replaced, so the length stays 2608. Read as a legacy body, the
  // first 10 of them become the unique ID, which is why it reads "galvorauni" below.
  std::string odd = Pad("galvoraunitclass", 32) + legacy(8).substr(32);
  binio::BinReader r2(odd);
  ASSERT_TRUE(w.Load(r2));
  EXPECT_EQ(r2.Pos(), 2608u);
  EXPECT_EQ(TrimString(w.UniqueId()), "galvorauni");
}

TEST(UnitRecord, UnknownVersionAndNulPadding) {
  TraceCapture trace;
  UnitClass u;
  // The 3000 bytes after the header are more than a full body needs, so Load can only fail because
  // of the version.
  std::string rec = Head("GalvoraUnitClass", "2") + std::string(3000, 'z');
  binio::BinReader r(rec);
  EXPECT_FALSE(u.Load(r));
  EXPECT_EQ(r.Pos(), 48u);
  EXPECT_TRUE(trace.Has("Unsupported Unit Class Version!"));
  // An unknown version leaves the record error empty, unlike the cut record further down. A caller
  // can tell the two failures apart by this.
  EXPECT_TRUE(hardware::RecordError().empty());

  UnitClass good;
  std::string b = Saved(FilledUnit(good));
  // Header fields filled with NULs instead of blanks must still be recognised.
  std::string nul = Pad("GalvoraUnitClass", 32, '\0') + Pad("1", 16, '\0') + b.substr(48);
  binio::BinReader r2(nul);
  UnitClass v;
  ASSERT_TRUE(v.Load(r2));
  EXPECT_EQ(TrimString(v.UniqueId()), "btu07");

  // A record cut inside its channel records fails with a file error.
  const std::string cut = b.substr(0, 1000);  // the reader keeps no copy of its bytes
  binio::BinReader r3(cut);
  UnitClass shortUnit;
  EXPECT_FALSE(shortUnit.Load(r3));
  EXPECT_FALSE(hardware::RecordError().empty());
}

TEST(UnitRecord, CursorsAndCopy) {
  FreshSystem sys;
  UnitClass u;
  // Setting a cursor out of range is accepted. The error comes when the channel is fetched through
  // it.
  u.SetMainChannelIndex(8);
  try {
    u.MainChannel();
    FAIL() << "cursor 8 must fail";
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.Number(), 9);
  }
  u.SetAuxTChannelIndex(-1);
  EXPECT_THROW(u.AuxTChannel(), platform::AppError);
  u.SetAuxVChannelIndex(15);
  EXPECT_NO_THROW(u.AuxVChannel());
  u.SetUniqueId(std::string(20, 'u'));
  EXPECT_EQ(u.UniqueId(), std::string(16, 'u'));

  UnitClass fresh;
  EXPECT_EQ(fresh.GetNumberOfActiveChannels(), 0);

  UnitClass src;
  FilledUnit(src);
  src.SetInUse(true);
  src.MainChannelAt(2).SetStatus(2);
  src.MainChannelAt(2).SetScheduleFilename("\\a.tsc");
  // The schedule travels with the copy because the channel has a schedule name; a source with a
  // blank name leaves the target's schedule alone.
  src.MainChannelAt(2).Schedule().StepCount = 2;
  src.SetFirmware7360(true);
  UnitClass dst;
  // Copy takes over the in-use flag and the channels' status, but not the firmware flag or this
  // count, so the target must still hold its own 4 afterwards.
  dst.SetNumberOfChannelsWithSchedules(4);
  dst.Copy(src);
  EXPECT_EQ(Saved(dst), Saved(src));
  EXPECT_TRUE(dst.InUse());
  EXPECT_FALSE(dst.Firmware7360());
  EXPECT_EQ(dst.NumberOfChannelsWithSchedules(), 4);
  EXPECT_EQ(dst.GetNumberOfActiveChannels(), 1);
  EXPECT_EQ(dst.MainChannelAt(2).Schedule().StepCount, 2);
  // After the copy and the saves the cursors of both units stand on the last entry, even in the
  // source. Code that relies on a cursor has to set it again after such calls.
  for (UnitClass* x : {&src, &dst}) {
    EXPECT_EQ(x->MainChannelIndex(), 7);
    EXPECT_EQ(x->AuxVChannelIndex(), 15);
    EXPECT_EQ(x->AuxTChannelIndex(), 7);
  }
  dst.MainChannelAt(0).SetConfigured(false);
  EXPECT_TRUE(src.MainChannelAt(0).Configured());  // the copy has its own channels
}

// ---- Headed item records: analyser, booster, chamber controller ------------

namespace {
// Runs the checks that the headed records have in common. The first 640 bytes are alike in each:
// 48 of header, then 592 of text (16 for the ID, 64 for the name, 512 for the comment). What
// follows depends on the type, so the caller passes both sizes.
template <class T>
void CheckHeadedRecord(const char* id, size_t size, size_t legacySize, const char* unsupported) {
  SCOPED_TRACE(id);
  T fresh;
  std::string b = Saved(fresh);
  ASSERT_EQ(b.size(), size);
  EXPECT_EQ(b.substr(0, 48), Head(id, "1"));
  // Texts that were never set are saved as NULs, whereas texts that were set are filled up with
  // blanks.
  EXPECT_EQ(b.substr(48, 592), std::string(592, '\0'));  // texts never set
  EXPECT_EQ(b.substr(640), std::string(size - 640, '\0'));

  // Unknown version: False after the 48 header bytes, one trace line.
  {
    TraceCapture trace;
    T item;
    std::string rec = Head(id, "2") + std::string(size, 'q');
    binio::BinReader r(rec);
    EXPECT_FALSE(item.Load(r));
    EXPECT_EQ(r.Pos(), 48u);
    EXPECT_TRUE(trace.Has(unsupported));
  }
  // Legacy body without header, behind a header with version "0", and
  // behind a class id that differs only in case (then it is no header).
  std::string body = Pad("legacy-id1", 10) + Pad("Legacy", 50) + Pad("", 200) + std::string(legacySize - 260, '\x01');
  ASSERT_EQ(body.size(), legacySize);
  struct Case { std::string bytes; size_t consumed; };
  std::string lower = id;
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The third case overwrites the first 32 bytes of the body, so it must consume the legacy size
  // without the 48 header bytes.
  const Case cases[] = {{body, legacySize},
                        {Head(id, "0") + body, 48 + legacySize},
                        {Pad(lower, 32) + body.substr(32), legacySize}};
  for (const auto& c : cases) {
    T item;
    const std::string withTail = c.bytes + "after";
    binio::BinReader r(withTail);
    ASSERT_TRUE(item.Load(r));
    EXPECT_EQ(r.Pos(), c.consumed);
    EXPECT_EQ(item.RecordVersion(), "0");
    EXPECT_EQ(item.UniqueId().size(), 16u);
    EXPECT_EQ(item.Comment().size(), 512u);
  }
  // The next Save writes the current layout.
  T item;
  binio::BinReader r(body);
  ASSERT_TRUE(item.Load(r));
  // Loading an old record and saving it converts it: a 272-byte analyser record, for example,
  // grows to 656 bytes.
  std::string again = Saved(item);
  EXPECT_EQ(again.size(), size);
  EXPECT_EQ(again.substr(48, 16), Pad("legacy-id1", 16));
}
}  // namespace

// Past the 640 common bytes the analyser has 16, the booster 6 and the controller 12. The legacy
// sizes add 12, 6 and 8 to 260 bytes of text: the old analyser has one address and no port, and
// the old controller has no assignment fields.
TEST(HeadedRecords, LayoutsAndVersions) {
  CheckHeadedRecord<FraClass>("GalvoraFraClass", 656, 272, "Unsupported FRA Class Version!");
  CheckHeadedRecord<PowerBoosterClass>("GalvoraBoosterClass", 646, 266, "Unsupported PowerBooster Class Version!");
  CheckHeadedRecord<TemperatureControllerClass>("GalvoraTempCtrlClass", 652, 268,
                                                "Unsupported TempCtrl Class Version!");
}

TEST(FraRecord, FieldsLegacyAddressAndCopy) {
  FraClass f;
  f.SetUniqueId("fra01");
  f.SetName("Norvane 5960");
  f.SetModel(3);
  f.SetCardNumber(0);
  f.SetGpibAddress(4);
  f.SetIpAddress(0x14FFFEA9);
  f.SetPortNumber(3315);
  f.SetAssignedToUnit(-1);
  f.SetAssignedToMainChannel(-1);
  std::string b = Saved(f);
  EXPECT_EQ(b.substr(640, 2), I16(3));
  EXPECT_EQ(b.substr(644, 2), I16(4));
  EXPECT_EQ(b.substr(646, 4), I32(0x14FFFEA9));
  EXPECT_EQ(b.substr(650, 2), I16(3315));
  EXPECT_EQ(b.substr(652, 2), I16(-1));
  EXPECT_EQ(b.substr(654, 2), I16(-1));

  struct Case { int32_t address; int16_t gpib; };
  // As with units, a small address such as 12 is also used for GPIB, while an IP number, 0 or a
  // negative value leaves the 5 in place. This body holds no port, so the 3315 checked below does
  // not come from the record.
  for (const Case& c : {Case{12, 12}, Case{0x14FFFEA9, 5}, Case{0, 5}, Case{-3, 5}}) {
    std::string body = Pad("f", 10) + Pad("n", 50) + Pad("", 200) + I16(1) + I16(0) + I32(c.address) + I16(2) + I16(3);
    FraClass g;
    g.SetGpibAddress(5);
    binio::BinReader r(body);
    ASSERT_TRUE(g.Load(r));
    EXPECT_EQ(g.IpAddress(), c.address);
    EXPECT_EQ(g.GpibAddress(), c.gpib);
    EXPECT_EQ(g.PortNumber(), 3315);
    EXPECT_EQ(g.AssignedToUnit(), 2);
    EXPECT_EQ(g.AssignedToMainChannel(), 3);
  }

  f.SetGpibId(7);
  f.SetInUse(true);
  f.SetStatus(4);
  f.SetCurrentFrequencyIndex(11);
  f.SetCreatedInActiveX(true);
  FraClass dst;
  // The job and the initialised flag belong to the target and must survive the copy.
  dst.AddJobToQueue(1, 2);
  dst.SetInitialised(true);
  dst.Copy(f);
  // The bytes in b were saved before the run-time values were set, so equality also shows that
  // those values are not part of the record.
  EXPECT_EQ(Saved(dst), b);
  EXPECT_EQ(dst.GpibId(), 7);
  EXPECT_TRUE(dst.InUse());
  EXPECT_EQ(dst.Status(), 4);
  EXPECT_EQ(dst.CurrentFrequencyIndex(), 11);
  EXPECT_FALSE(dst.CreatedInActiveX());
  EXPECT_TRUE(dst.Initialised());
  EXPECT_EQ(dst.NumberOfJobs(), 1);
}

TEST(BoosterAndController, FieldsAndCopy) {
  PowerBoosterClass p;
  p.SetModel(4);
  p.SetAssignedToUnit(1000);
  p.SetAssignedToMainChannel(7);
  std::string b = Saved(p);
  EXPECT_EQ(b.substr(640), I16(4) + I16(1000) + I16(7));
  PowerBoosterClass q;
  q.SetInUse(true);
  // A booster's in-use flag is not copied in either direction: a set flag stays set here, and a
  // clear one stays clear below. The controller further down does copy its flag.
  q.Copy(p);
  EXPECT_TRUE(q.InUse());
  p.SetInUse(true);
  PowerBoosterClass r0;
  r0.Copy(p);
  EXPECT_FALSE(r0.InUse());

  TemperatureControllerClass t;
  t.SetModel(1);
  t.SetCardNumber(-103);
  // 70000 does not fit in 16 bits, so it shows that the controller's address takes four bytes.
  t.SetAddress(70000);
  t.SetAssignedToUnit(2);
  t.SetAssignedToMainChannel(6);
  t.SetName(std::string(70, 'n'));
  EXPECT_EQ(t.Name(), std::string(64, 'n'));
  std::string tb = Saved(t);
  EXPECT_EQ(tb.substr(640), I16(1) + I16(-103) + I32(70000) + I16(2) + I16(6));
  t.SetInUse(true);
  TemperatureControllerClass u;
  u.Copy(t);
  EXPECT_TRUE(u.InUse());
  EXPECT_EQ(Saved(u), tb);

  // A legacy controller keeps its assignment fields.
  std::string body = Pad("tmp01", 10) + Pad("K", 50) + Pad("", 200) + I16(0) + I16(-1) + I32(1);
  TemperatureControllerClass v;
  binio::BinReader rr(body);
  ASSERT_TRUE(v.Load(rr));
  EXPECT_EQ(v.AssignedToUnit(), 0);
  EXPECT_EQ(v.AssignedToMainChannel(), 0);
  EXPECT_EQ(v.CardNumber(), -1);
}

// ---- Descriptions -----------------------------------------------------------

TEST(FullName, UnitsAndAnalysersByCommsMode) {
  struct Case { int16_t mode; const char* comment; const char* text; };
  // The mode picks the GPIB or the IP wording, and a comment that is empty or only blanks drops
  // its brackets as well.
  const Case cases[] = {
      {1, "Default Unit", "Norvane 7350E (Default Unit) on GPIB address 8, Card 0 (ID: btu01)"},
      {0, "Default Unit", "Norvane 7350E (Default Unit) on IP Address 169.254.255.1 (ID: btu01)"},
      {1, "   ", "Norvane 7350E on GPIB address 8, Card 0 (ID: btu01)"},
      {0, "", "Norvane 7350E on IP Address 169.254.255.1 (ID: btu01)"},
  };
  for (const auto& c : cases) {
    FreshSystem sys(c.mode);
    UnitClass u;
    u.SetName("Norvane 7350E");
    u.SetUniqueId("btu01");
    u.SetComment(c.comment);
    u.SetGpibAddress(8);
    u.SetCardNumber(0);
    u.SetIpAddress(static_cast<int32_t>(0x01FFFEA9));
    EXPECT_EQ(u.FullName(TheSystem().CommsMode()), c.text);
  }
  {
    FreshSystem sys(1);
    FraClass f;
    f.SetName("Norvane 5960");
    f.SetComment("bench");
    f.SetUniqueId("fra01");
    f.SetGpibAddress(4);
    f.SetCardNumber(4);  // the list's mode chooses the text, not the card
    EXPECT_EQ(f.FullName(TheSystem().CommsMode()), "Norvane 5960 (bench) on GPIB address 4, Card 4 (ID: fra01)");
  }
  FreshSystem sys(0);
  FraClass f;
  f.SetName("Norvane 3315");
  f.SetUniqueId("fra01");
  f.SetIpAddress(0x14FFFEA9);
  EXPECT_EQ(f.FullName(TheSystem().CommsMode()), "Norvane 3315 on IP Address 169.254.255.20 (ID: fra01)");
}

TEST(FullName, BoostersAndControllers) {
  PowerBoosterClass p;
  p.SetName("B");
  p.SetUniqueId("D");
  p.SetComment("C");
  EXPECT_EQ(p.FullName(), "B (C) (ID: D)");
  p.SetComment("   ");
  EXPECT_EQ(p.FullName(), "B (ID: D)");

  struct Case { int16_t card; const char* port; };
  // The card number encodes the serial port. From -1 to -100 it is RS232 with the sign dropped;
  // below that it is RS485 with another 100 taken off, so -101 gives COM1 and -108 gives COM8. The
  // pair -100 and -101 marks the boundary, and 0 falls on the RS232 side.
  const Case cases[] = {{-1, "RS232 COM1"},   {-8, "RS232 COM8"},   {-100, "RS232 COM100"},
                        {-101, "RS485 COM1"}, {-108, "RS485 COM8"}, {0, "RS232 COM0"}};
  for (const auto& c : cases) {
    TemperatureControllerClass t;
    t.SetName("Kestrova 2000 Series");
    t.SetUniqueId("tmp01");
    t.SetCardNumber(c.card);
    t.SetAddress(1);
    EXPECT_EQ(t.FullName(), std::string("Kestrova 2000 Series on serial Port ") + c.port + ", address 1 (ID: tmp01)");
  }
  TemperatureControllerClass t;
  t.SetName("Kestrova 2000 Series");
  t.SetComment("Oven 2");
  t.SetCardNumber(-103);
  t.SetAddress(1);
  t.SetUniqueId("tmp01");
  EXPECT_EQ(t.FullName(), "Kestrova 2000 Series (Oven 2) on serial Port RS485 COM3, address 1 (ID: tmp01)");
}
