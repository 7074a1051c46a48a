/*
 * Tests the experiment record from the outside: fixed-width fields, slots addressed through
 * cursors, the binary file layout, failed loads and saves, copying, and the comparison with the
 * system hardware list. A test fills an ExperimentClass through its setters, then either reads the
 * saved bytes at known offsets or loads them into a second record. Cursors are part of the
 * record's state, so several tests also pin where an operation leaves them. A message box has to
 * be announced with ui.ExpectMsg before the call that shows it, and the trace captured by the
 * fixture tells which hardware comparisons ran.
 */
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/CurrentUi.h"
#include "ModelFixture.h"
#include "experiment/Exp.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/ErrorReport.h"
#include "support/ErrorNumber.h"
#include "support/ScopedFileSizeLimit.h"
#include "shared/FileIds.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "platform/MsgBoxTypes.h"

using platform::MsgIcon;
using testsupport::ErrorNumber;
using testsupport::F32At;
using testsupport::I16At;
using testsupport::TextAt;

namespace {

// The helpers are static, so the captureless case lambdas of the memory-save test can call them
// too.
class ExperimentTest : public testsupport::ModelTest {
 protected:
  // An authored experiment as the editor saves it.
  static void Author(ExperimentClass& e) {
    // A new record's id is 32 NULs, and Load turns away a file without the experiment id, so a
    // record that is to be read back needs this first.
    e.SetFileId(kIdExperiment);
    e.SetVersion(kVerExperiment);
    e.SetExtraBytes("");
    e.SetLastModDate(46000.25);
  }
  // Fits units, FRAs, temperature controllers and boosters, which share these two setters. The
  // hardware check matches on the id, while a name that is not blank marks the slot as in use.
  template <class Item>
  static void NameUnit(Item& u, const std::string& id, const std::string& name) {
    u.SetUniqueId(id);
    u.SetName(name);
  }
};

// ---- Record ---------------------------------------------------------------------

TEST_F(ExperimentTest, NewRecordAndFixedWidthFields) {
  // Fixed-width texts start as NULs. Once set they are padded with spaces or cut: the 18-character
  // id gains 14 spaces to fill 32, and a data file path of 300 characters keeps 256.
  ExperimentClass e{Project()};
  EXPECT_EQ(e.FileId(), std::string(32, '\0'));
  EXPECT_EQ(e.Comment(), std::string(400, '\0'));
  EXPECT_EQ(e.LastModDate(), 0.0);
  EXPECT_EQ(e.UniqueName(), "");
  EXPECT_EQ(e.UnitCount() + e.FraCount() + e.TemperatureControllerCount() + e.PowerBoosterCount(), 0);
  EXPECT_EQ(e.SafetyTemperatureUpperLimit(), 0.0f);
  e.SetFileId(kIdExperiment);
  EXPECT_EQ(e.FileId(), "Galvora_Experiment" + std::string(14, ' '));
  e.SetDataFile(std::string(300, 'd'));
  EXPECT_EQ(e.DataFile(), std::string(256, 'd'));
  // Setting an empty text differs from never setting it: the field turns from 400 NULs into 400
  // spaces.
  e.SetComment("");
  EXPECT_EQ(e.Comment(), std::string(400, ' '));
  e.SetUseRampRate(1);  // flags are stored as given
  EXPECT_EQ(e.UseRampRate(), 1);
  e.SetSafetyVoltageUpperLimit(-3);
  EXPECT_EQ(e.SafetyVoltageUpperLimit(), -3.0f);
}

TEST_F(ExperimentTest, SweepPointsThroughTheirCursor) {
  ExperimentClass e{Project()};
  // One cursor addresses both the temperature and the humidity points; its valid positions are 0
  // to 99.
  e.SetTemperaturePointIndex(99);
  e.SetTemperaturePoint(300.5f);
  e.SetHumidityPoint(40);
  EXPECT_EQ(e.TemperaturePoint(), 300.5f);
  // The cursor itself accepts a position out of range and reads it back. Error 9 comes only when a
  // point is read or written through it, here one step beyond either end.
  for (int16_t bad : {int16_t(100), int16_t(-1)}) {
    e.SetTemperaturePointIndex(bad);
    EXPECT_EQ(e.TemperaturePointIndex(), bad);
    EXPECT_EQ(ErrorNumber([&] { e.SetTemperaturePoint(1); }), 9);
    EXPECT_EQ(ErrorNumber([&] { e.HumidityPoint(); }), 9);
  }
  e.SetTemperaturePointIndex(99);
  EXPECT_EQ(e.TemperaturePoint(), 300.5f);
  EXPECT_EQ(e.HumidityPoint(), 40.0f);
  // The count neither clears nor moves points.
  for (int16_t v : {int16_t(150), int16_t(-3)}) {
    // The setter takes 150 and -3 unchecked. A count above 100 is only refused later, when Save
    // runs into the subscript error.
    e.SetNumTemperaturePoints(v);
    EXPECT_EQ(e.NumTemperaturePoints(), v);
  }
}

TEST_F(ExperimentTest, HardwareSlotsAreCreatedOnFirstUseAndShared) {
  ExperimentClass e{Project()};
  UnitClass& first = e.Unit();
  EXPECT_EQ(TrimString(first.Name()), "");
  // Both calls must give the same object, or a setting made through one reference would be missing
  // at the next call.
  EXPECT_EQ(&e.Unit(), &first);
  // Unit slots run from 0 to 11. As with the sweep points, moving the cursor never fails, but both
  // reading and replacing the slot do.
  for (int16_t bad : {int16_t(12), int16_t(-1)}) {
    e.SetUnitIndex(bad);
    EXPECT_EQ(e.UnitIndex(), bad);
    EXPECT_EQ(ErrorNumber([&] { e.Unit(); }), 9);
    EXPECT_EQ(ErrorNumber([&] { e.SetUnit(std::make_shared<UnitClass>()); }), 9);
  }
  // FRA slots run from 0 to 95, so 95 is the last that works and 96 the first that fails.
  e.SetFraIndex(95);
  EXPECT_NO_THROW(e.Fra());
  e.SetFraIndex(96);
  EXPECT_EQ(ErrorNumber([&] { e.Fra(); }), 9);
  auto x = std::make_shared<UnitClass>();
  e.SetUnitIndex(3);
  // The slot keeps the shared pointer itself, not a copy of the unit, so the rename made through x
  // afterwards shows up in slot 3.
  e.SetUnit(x);
  x->SetName("Rack A");
  EXPECT_EQ(TrimString(e.Unit().Name()), "Rack A");
  EXPECT_EQ(e.UnitRef(), x);
}

// ---- File -----------------------------------------------------------------------

TEST_F(ExperimentTest, GoldenLayoutWithoutAndWithSweepPoints) {
  ExperimentClass e{Project()};
  Author(e);
  e.SetComment("cycle test");
  e.SetDataFile("\\run1.dat");
  e.SetUnitCount(1);
  NameUnit(e.Unit(), "U1", "Rack A");
  e.SetSafetyVoltageUpperEnabled(-1);
  e.SetSafetyTemperatureUpperLimit(373.15f);
  e.SetSafetyChargeLowerLimit(2.5f);
  e.SetUsingTemperatureControl(-1);
  e.SetRampRate(10.0f / 60);
  std::string path = dir / "e0.exp";
  ASSERT_TRUE(e.Save(platform::ui(), path));
  std::string b = Bytes(path);
  // Stops the test on a wrong size, since the offsets below would then point at other fields or
  // past the end.
  ASSERT_EQ(b.size(), 224796u);
  EXPECT_EQ(TextAt(b, 0, 32), "Galvora_Experiment");
  EXPECT_EQ(TextAt(b, 32, 16), "11");
  // Compared raw because TextAt trims, which would hide whether the field is really filled with
  // spaces.
  EXPECT_EQ(b.substr(312, 32), std::string(32, ' '));
  EXPECT_EQ(TextAt(b, 344, 400), "cycle test");
  EXPECT_EQ(TextAt(b, 744, 256), "\\run1.dat");
  // All 12 unit records are written although the count is 1. Each takes 2990 bytes, so they end at
  // 1258 + 12 * 2990 = 37138, two bytes before the first FRA record. A unit's id lies 48 bytes
  // into its record.
  EXPECT_EQ(I16At(b, 1256), 1);
  EXPECT_EQ(TextAt(b, 1258, 32), "GalvoraUnitClass");
  EXPECT_EQ(TextAt(b, 1258 + 48, 16), "U1");
  EXPECT_EQ(TextAt(b, 1258 + 2990, 32), "GalvoraUnitClass");
  EXPECT_EQ(TextAt(b, 37140, 32), "GalvoraFraClass");
  EXPECT_EQ(TextAt(b, 100118, 32), "GalvoraTempCtrlClass");
  EXPECT_EQ(TextAt(b, 162712, 32), "GalvoraBoosterClass");
  // Slot 95 is the last booster. The records end at 162712 + 96 * 646 = 224728, which is where the
  // safety settings start.
  EXPECT_EQ(TextAt(b, 162712 + 95 * 646, 32), "GalvoraBoosterClass");
  EXPECT_EQ(I16At(b, 224728), -1);
  EXPECT_EQ(F32At(b, 224754), 373.15f);
  EXPECT_EQ(F32At(b, 224774), 2.5f);
  EXPECT_EQ(I16At(b, 224778), -1);
  EXPECT_EQ(I16At(b, 224780), 0);
  EXPECT_EQ(F32At(b, 224784), 10.0f / 60);  // UseRampRate follows the count directly

  // With points, the temperatures go in right after the count, at 224782, and move the fields
  // behind them by 4 * 100 = 400 bytes. The humidities follow at the very end, from 224796 + 400.
  // Together they add 800 bytes: 224796 + 800 = 225596.
  e.SetNumTemperaturePoints(100);
  for (int16_t i = 0; i < 100; ++i) {
    e.SetTemperaturePointIndex(i);
    e.SetTemperaturePoint(250.0f + i);
    e.SetHumidityPoint(i / 2.0f);
  }
  ASSERT_TRUE(e.Save(platform::ui(), path));
  b = Bytes(path);
  ASSERT_EQ(b.size(), static_cast<size_t>(ExperimentClass::FileSize(100)));
  EXPECT_EQ(b.size(), 225596u);
  EXPECT_EQ(F32At(b, 224782), 250.0f);
  EXPECT_EQ(F32At(b, 224782 + 4 * 99), 349.0f);
  EXPECT_EQ(F32At(b, 224784 + 400), 10.0f / 60);
  EXPECT_EQ(F32At(b, 224796 + 400 + 4), 0.5f);  // humidity point 1
  // A successful save also makes its path the project's default experiment file, clears the status
  // text and ends the busy state.
  EXPECT_EQ(TrimString(Project().ExperimentDefaultFileName()), path);
  EXPECT_EQ(ui.statusTexts.back(), "");
  EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(ExperimentTest, LoadRecountsAndKeepsRunTimeFields) {
  std::filesystem::create_directories(dir / "Tests");
  // The project's folder is the base for relative paths. The data file inside it comes back from
  // the load as \run1.dat, while the FRA file elsewhere keeps its full path.
  Project().SetLastSaveLocation(dir / "Tests/p.gvp");
  ExperimentClass src{Project()};
  Author(src);
  src.SetLastSaveLocation("/somewhere/else.exp");
  src.SetDataFile(dir / "Tests/run1.dat");
  src.SetFraFile("/other/run1.fra");
  // These counts do not survive the load, which counts the slots whose name is not blank. Slots 0
  // and 7 qualify; slot 3 has an id but only spaces for a name. That gives 2 units, and no FRA.
  src.SetUnitCount(5);
  src.SetFraCount(5);
  NameUnit(src.UnitAt(0), "U1", "Rack A");
  NameUnit(src.UnitAt(7), "U2", "Rack B");
  NameUnit(src.UnitAt(3), "U3", "   ");
  src.UnitAt(7).SetMainChannelIndex(2);
  src.UnitAt(7).MainChannel().SetScheduleFilename("\\cycle.tsc");
  src.SetSafetyChargeUpperEnabled(-1);
  src.SetSafetyChargeUpperLimit(1.5f);
  src.SetSafetyTemperatureOptionChannelToUse(3);
  // Ten temperatures are set but only four are counted. After the load, position 7 of the other
  // record therefore still holds its own 1.0 and not 307.
  src.SetNumTemperaturePoints(4);
  for (int16_t i = 0; i < 10; ++i) {
    src.SetTemperaturePointIndex(i);
    src.SetTemperaturePoint(300.0f + i);
  }
  std::string path = dir / "Tests/e.exp";
  ASSERT_TRUE(src.Save(platform::ui(), path));

  ExperimentClass e{Project()};
  // Unique name, FRA file handle and cursors get values here that src does not have, so a load
  // that overwrote them would show.
  e.SetUniqueName("Exp3");
  e.SetFraFileHandle(2);
  e.SetTemperaturePointIndex(7);
  e.SetTemperaturePoint(1.0f);
  e.SetUnitIndex(5);
  // Drops the texts left by the save, so that front() below is the load's own first text.
  ui.statusTexts.clear();
  ASSERT_TRUE(e.Load(platform::ui(), path));
  EXPECT_EQ(e.UnitCount(), 2);
  EXPECT_EQ(e.FraCount(), 0);
  EXPECT_EQ(TrimString(e.UnitAt(7).Name()), "Rack B");
  EXPECT_EQ(TrimString(e.UnitAt(7).MainChannelAt(2).ScheduleFilename()), "\\cycle.tsc");
  // The record takes the path it was loaded from, not the /somewhere/else.exp set before the save.
  EXPECT_EQ(TrimString(e.LastSaveLocation()), path);
  EXPECT_EQ(TrimString(e.DataFile()), "\\run1.dat");
  EXPECT_EQ(TrimString(e.FraFile()), "/other/run1.fra");
  EXPECT_EQ(CreateAbsolutePath(e.DataFile()), dir / "Tests/run1.dat");
  EXPECT_EQ(e.SafetyChargeUpperEnabled(), -1);
  EXPECT_EQ(e.SafetyChargeUpperLimit(), 1.5f);
  EXPECT_EQ(e.SafetyTemperatureOptionChannelToUse(), 3);
  EXPECT_EQ(e.NumTemperaturePoints(), 4);
  EXPECT_EQ(e.UniqueName(), "Exp3");
  EXPECT_EQ(e.FraFileHandle(), 2);
  EXPECT_EQ(e.TemperaturePointIndex(), 7);
  EXPECT_EQ(e.TemperaturePoint(), 1.0f);  // points past the count are not read
  EXPECT_EQ(e.UnitIndex(), 5);
  EXPECT_EQ(ui.statusTexts.front(), " Loading experiment '" + path + "'...");
  EXPECT_EQ(ui.statusTexts.back(), "");
}

TEST_F(ExperimentTest, FailedLoadsAreReported) {
  ExperimentClass e{Project()};
  e.SetComment("kept");
  // The schedule id fails the id check before any field is taken over, so the comment stays. The
  // path still becomes the project's default experiment file, although the load failed.
  std::string sched = MakeFile("s.tsc", kIdSchedule);
  ui.ExpectMsg("'" + sched + "' is not a valid experiment file");
  EXPECT_FALSE(e.Load(platform::ui(), sched));
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Exclamation);
  EXPECT_EQ(TrimString(e.Comment()), "kept");
  EXPECT_EQ(TrimString(Project().ExperimentDefaultFileName()), sched);
  // A file that does not exist gets the same message as one of the wrong kind.
  ui.ExpectMsg("is not a valid experiment file");
  EXPECT_FALSE(e.Load(platform::ui(), dir / "missing.exp"));

  // 101 sweep points: the first 100 are read, then the load fails.
  ExperimentClass src{Project()};
  Author(src);
  std::string path = dir / "e.exp";
  ASSERT_TRUE(src.Save(platform::ui(), path));
  std::string b = Bytes(path);
  // 0x65 is 101, low byte first, written over the point count at 224780. The 404 bytes inserted
  // behind it give all 101 temperatures something to read, so the load fails on position 100 and
  // not for want of data.
  b.replace(224780, 2, std::string("\x65\x00", 2));
  b.insert(224782, std::string(4 * 101, '\0'));
  dir.Write("e101.exp", b);
  ui.ExpectMsg("An error occurred whilst trying to load the specified experiment\r\n\r\nSubscript out of range");
  EXPECT_FALSE(e.Load(platform::ui(), dir / "e101.exp"));
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Critical);

  // A file cut inside its unit records.
  dir.Write("cut.exp", Bytes(path).substr(0, 5000));
  ui.ExpectMsg("An error occurred whilst trying to load the specified experiment\r\n\r\n");
  EXPECT_FALSE(e.Load(platform::ui(), dir / "cut.exp"));
  // Failed loads have to end the busy state as well, or it would stay on after the message.
  EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(ExperimentTest, FailedSaveLeavesTheEarlierFileWhole) {
  ExperimentClass e{Project()};
  Author(e);
  std::string path = dir / "e.exp";
  ASSERT_TRUE(e.Save(platform::ui(), path));
  const std::string before = Bytes(path);
  e.SetComment("changed");
  // Save needs a point at position 100 and fails there. The earlier file must keep its bytes, and
  // no temporary file may remain beside it.
  e.SetNumTemperaturePoints(150);
  ui.ExpectMsg("An error has occurred whilst trying to save the experiment\r\n\r\nSubscript out of range");
  EXPECT_FALSE(e.Save(platform::ui(), path));
  EXPECT_EQ(Bytes(path), before);
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());

  // Brings the count back into range, so that the next save gets past the points and fails on
  // writing.
  e.SetNumTemperaturePoints(0);
  ui.ExpectMsg("An error has occurred whilst trying to save the experiment");
  {
    // The limit ends with this block, before the file is read again for the comparison.
    testsupport::ScopedFileSizeLimit diskFull;
    EXPECT_FALSE(e.Save(platform::ui(), path));
  }
  EXPECT_EQ(Bytes(path), before);
  // A failed save leaves its "Saving" text standing, whereas a successful one ends with an empty
  // text.
  EXPECT_EQ(ui.statusTexts.back(), " Saving experiment '" + path + "'...");
}

// A save into memory writes the bytes a save to disk writes, reads back as
// the file does and is refused as the file is; a sink used again holds the
// last save only (a short experiment after a long one).
TEST_F(ExperimentTest, SaveIntoMemoryGivesTheBytesOfTheSavedFile) {
  // Each case fills a fresh record. The first sets nothing, so even the file id stays NUL; its
  // bytes can be compared, but the result cannot be loaded.
  struct Case {
    const char* what;
    std::function<void(ExperimentClass&)> make;
  } cases[] = {
      {"texts never set (NULs)", [](ExperimentClass&) {}},
      {"units, channels, sweep points",
       [](ExperimentClass& e) {
         Author(e);
         e.SetComment("cycle test");
         e.SetDataFile("\\run1.dat");
         e.SetUnitCount(2);
         e.SetUnitIndex(1);
         NameUnit(e.Unit(), "U2", "Rack B");
         e.Unit().MainChannelAt(3).SetScheduleFilename("\\cycle.tsc");
         e.Unit().MainChannelAt(3).SetCapacity(2.5f);
         e.SetFraCount(1);
         NameUnit(e.FraAt(95), "F96", "Analyser");
         e.SetNumTemperaturePoints(100);
         for (int16_t i = 0; i < 100; ++i) {
           e.SetTemperaturePointIndex(i);
           e.SetTemperaturePoint(250.0f + i);
           e.SetHumidityPoint(i / 2.0f);
         }
       }},
      {"texts beyond ASCII",
       [](ExperimentClass& e) {
         Author(e);
         // The literal is split before the C because a hex escape swallows every hex digit after
         // it: \xB0C would be a single escape. The same goes for the b of "boost" below.
         e.SetComment("Zelle \xC3\xA9 \xE2\x82\xAC 25 \xC2\xB0" "C");
         NameUnit(e.PowerBoosterAt(0), "B\xC3\xB6", "\xE2\x80\x9C" "boost\xE2\x80\x9D");
       }},
  };
  // Shared by all cases. The second writes 100 sweep points and the third none, so the third is
  // 800 bytes shorter and any bytes left from before would show.
  binio::ByteSink sink(dir / "memory.exp");
  const std::string path = dir / "disk.exp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExperimentClass e{Project()};
    c.make(e);
    ASSERT_TRUE(e.Save(platform::ui(), path));
    // Saved after the disk file, so the default file name checked below can only have come from
    // the sink.
    ASSERT_TRUE(e.Save(platform::ui(), sink));
    EXPECT_EQ(std::string(sink.Bytes().begin(), sink.Bytes().end()), Bytes(path));
    EXPECT_EQ(TrimString(Project().ExperimentDefaultFileName()), sink.Name());
    if (e.FileId().front() == '\0') continue;  // not an experiment file: nothing to read back
    ExperimentClass back{Project()};
    ASSERT_TRUE(back.Load(platform::ui(), sink.Source()));
    EXPECT_EQ(back.Comment(), e.Comment());
    EXPECT_EQ(TrimString(back.LastSaveLocation()), sink.Name());
  }
  // The sink's path serves as a name only; saving into it creates no file.
  EXPECT_FALSE(std::filesystem::exists(sink.Name()));

  ExperimentClass tooManyPoints{Project()};
  tooManyPoints.SetNumTemperaturePoints(150);
  ui.ExpectMsg("An error has occurred whilst trying to save the experiment\r\n\r\nSubscript out of range");
  EXPECT_FALSE(tooManyPoints.Save(platform::ui(), sink));
}

TEST_F(ExperimentTest, CopyTakesEverythingButTheFilePath) {
  ExperimentClass src{Project()};
  Author(src);
  src.SetLastSaveLocation("/a/src.exp");
  src.SetComment("source");
  src.SetUnitCount(1);
  NameUnit(src.UnitAt(4), "U4", "Rack D");
  src.UnitAt(4).SetIpAddress(0x0100A8C0);
  NameUnit(src.FraAt(10), "F1", "Analyser");
  src.SetSafetyCurrentLowerLimit(-2);
  // All 100 positions are filled although the count is 3. This shows the two arrays apart: Copy
  // brings over every temperature, so position 99 holds 200 + 99 = 299, but only humidities 0 to
  // 2.
  src.SetNumTemperaturePoints(3);
  for (int16_t i = 0; i < 100; ++i) {
    src.SetTemperaturePointIndex(i);
    src.SetTemperaturePoint(200.0f + i);
    src.SetHumidityPoint(10.0f + i);
  }
  src.SetUniqueName("Exp7");
  src.SetFraFileHandle(4);
  src.SetCurrentRunningScheduleNumber(2);

  ExperimentClass e{Project()};
  e.SetLastSaveLocation("/a/mine.exp");
  e.SetPowerBoosterIndex(7);
  e.SetTemperaturePointIndex(5);
  e.Copy(src);
  EXPECT_EQ(TrimString(e.LastSaveLocation()), "/a/mine.exp");
  EXPECT_EQ(TrimString(e.Comment()), "source");
  EXPECT_EQ(TrimString(e.UnitAt(4).Name()), "Rack D");
  EXPECT_EQ(e.UnitAt(4).IpAddress(), 0x0100A8C0);
  // The copy must own separate units; with shared ones, editing one experiment would change the
  // other.
  EXPECT_NE(&e.UnitAt(4), &src.UnitAt(4));
  EXPECT_EQ(TrimString(e.FraAt(10).UniqueId()), "F1");
  EXPECT_EQ(e.SafetyCurrentLowerLimit(), -2.0f);
  EXPECT_EQ(e.UniqueName(), "Exp7");
  EXPECT_EQ(e.FraFileHandle(), 4);
  EXPECT_EQ(e.CurrentRunningScheduleNumber(), 2);
  // Copy moves the source's unit and booster cursors to the last slot. In the target the unit and
  // FRA cursors end on the last slot too, while the booster and sweep point cursors stay where
  // they were.
  EXPECT_EQ(src.UnitIndex(), 11);
  EXPECT_EQ(src.PowerBoosterIndex(), 95);
  EXPECT_EQ(e.UnitIndex(), 11);
  EXPECT_EQ(e.FraIndex(), 95);
  EXPECT_EQ(e.PowerBoosterIndex(), 7);
  EXPECT_EQ(e.TemperaturePointIndex(), 5);
  e.SetTemperaturePointIndex(99);
  EXPECT_EQ(e.TemperaturePoint(), 299.0f);  // all 100 temperature points
  EXPECT_EQ(e.HumidityPoint(), 0.0f);       // humidity points only up to the count
  e.SetTemperaturePointIndex(2);
  EXPECT_EQ(e.HumidityPoint(), 12.0f);
}

// ---- Hardware-change check ---------------------------------------------------------

TEST_F(ExperimentTest, HardwareChangeCheckCopiesWhatDiffers) {
  SystemClass& sys = TheSystem();
  // Matching goes by id and not by slot: U1 is in slot 5 of the list and in slot 2 of the
  // experiment.
  NameUnit(sys.UnitAt(5), "U1", "Rack A new");
  sys.UnitAt(5).SetIpAddress(0x0200A8C0);
  sys.UnitAt(5).AuxTChannelAt(3).SetThermocouple(3);
  sys.UnitAt(5).SetModel(2);
  NameUnit(sys.FraAt(0), "F1", "Analyser");
  sys.FraAt(0).SetPortNumber(99);
  sys.FraAt(0).SetAssignedToUnit(5);
  NameUnit(sys.PowerBoosterAt(8), "B1", "Booster");
  // Positions the check must not disturb, as code that uses the list relies on its own unit,
  // channel and FRA selection.
  sys.SetUnitIndex(5);
  sys.UnitAt(5).SetMainChannelIndex(4);
  sys.SetFraIndex(3);

  ExperimentClass e{Project()};
  NameUnit(e.UnitAt(2), "U1", "Rack A");
  e.UnitAt(2).SetIpAddress(0x0100A8C0);
  NameUnit(e.FraAt(0), "F1", "Analyser");
  e.FraAt(0).SetAssignedToUnit(1000);
  NameUnit(e.PowerBoosterAt(8), "B1", "Booster");
  NameUnit(e.UnitAt(9), "U1", "  ");  // not in use: skipped

  trace.clear();
  EXPECT_TRUE(e.CheckForSystemHardwareChanges(TheSystem(), platform::ui()));
  // Each matched pair gives one line, followed by a line per compared field that differs. The
  // thermocouple is copied without a line of its own.
  EXPECT_EQ(trace, (std::vector<std::string>{"Checking for difference between experiment and hardware list",
                                             "Comparing experiment unit 2 and system unit 5",
                                             "Equipment name different", "IP address different",
                                             "Comparing experiment FRA 0 and system FRA 0",
                                             "Unit assignment different",
                                             "Comparing experiment booster 8 and system booster 8"}));
  EXPECT_EQ(TrimString(e.UnitAt(2).Name()), "Rack A new");
  EXPECT_EQ(e.UnitAt(2).IpAddress(), 0x0200A8C0);
  EXPECT_EQ(e.UnitAt(2).AuxTChannelAt(3).Thermocouple(), 3);
  EXPECT_EQ(e.UnitAt(2).Model(), 0);      // never compared
  EXPECT_EQ(e.FraAt(0).PortNumber(), 0);  // never compared
  EXPECT_EQ(e.FraAt(0).AssignedToUnit(), 5);
  EXPECT_EQ(sys.UnitIndex(), 5);
  EXPECT_EQ(sys.UnitAt(5).MainChannelIndex(), 4);
  EXPECT_EQ(sys.FraIndex(), 3);

  // Nothing left to copy; auxiliary channels alone never count as a change.
  sys.UnitAt(5).AuxVChannelAt(0).SetUsedWithMainChannel(2);
  trace.clear();
  EXPECT_FALSE(e.CheckForSystemHardwareChanges(TheSystem(), platform::ui()));
  // The opening line and three comparisons, with no difference lines. The auxiliary channel is
  // copied all the same, although the result is false.
  EXPECT_EQ(trace.size(), 4u);
  EXPECT_EQ(e.UnitAt(2).AuxVChannelAt(0).UsedWithMainChannel(), 2);
}

TEST_F(ExperimentTest, HardwareChangeCheckFollowsEveryListItemOfTheSameId) {
  SystemClass& sys = TheSystem();
  NameUnit(sys.TemperatureControllerAt(1), "T1", "Chamber A");
  sys.TemperatureControllerAt(1).SetAddress(7);
  NameUnit(sys.TemperatureControllerAt(6), "T1", "Chamber B");
  sys.TemperatureControllerAt(6).SetAddress(9);
  ExperimentClass e{Project()};
  NameUnit(e.TemperatureControllerAt(0), "T1", "Chamber A");
  e.TemperatureControllerAt(0).SetAddress(7);

  // Compared with both, in slot order; the later slot's values remain.
  const std::string open = "Checking for difference between experiment and hardware list";
  const std::string match1 = "Comparing experiment tempctrl 0 and system tempctrl 1";
  const std::string match6 = "Comparing experiment tempctrl 0 and system tempctrl 6";
  trace.clear();
  // Slot 1 equals the experiment's controller, so nothing is copied from it; slot 6 then replaces
  // both name and address.
  EXPECT_TRUE(e.CheckForSystemHardwareChanges(TheSystem(), platform::ui()));
  EXPECT_EQ(trace, (std::vector<std::string>{open, match1, match6, "Equipment name different", "Address different"}));
  EXPECT_EQ(TrimString(e.TemperatureControllerAt(0).Name()), "Chamber B");
  EXPECT_EQ(e.TemperatureControllerAt(0).Address(), 9);
  // So every later check copies again.
  trace.clear();
  // Slot 1 now differs and puts back Chamber A with address 7, then slot 6 sets Chamber B with 9
  // again. While both slots share the id, the result stays true.
  EXPECT_TRUE(e.CheckForSystemHardwareChanges(TheSystem(), platform::ui()));
  EXPECT_EQ(trace, (std::vector<std::string>{open, match1, "Equipment name different", "Address different", match6,
                                             "Equipment name different", "Address different"}));
  EXPECT_EQ(e.TemperatureControllerAt(0).Address(), 9);
  // The list's controller cursor is left on the last slot, whereas its unit and FRA cursors keep
  // their place.
  EXPECT_EQ(sys.TemperatureControllerIndex(), 95);
}

TEST_F(ExperimentTest, HardwareChangeCheckNamesItemsTheListLacks) {
  NameUnit(TheSystem().UnitAt(0), "U1", "Rack A");
  ExperimentClass e{Project()};
  NameUnit(e.UnitAt(0), "u1", "Rack A");  // ids differ in letter case
  NameUnit(e.TemperatureControllerAt(4), "T9", "Chamber");
  // The message carries the id at its full width of 16, hence the 14 spaces after u1. The unit is
  // reported before the controller.
  ui.ExpectMsg(
        "A battery test unit has been found in this experiment which is not in your hardware list.\r\n\r\n"
        "ID of unit in Experiment : u1              \r\n\r\n"
        "This experiment can still be run, but changes to address etc will not be automatically updated from the "
        "system hardware list.")
      .ExpectMsg("A temperature controller has been found in this experiment which is not in your hardware list."
                 "\r\n\r\nID of temperature controller in Experiment : T9");
  // An item missing from the list is only reported. Nothing is copied, so it does not count as a
  // change.
  EXPECT_FALSE(e.CheckForSystemHardwareChanges(TheSystem(), platform::ui()));
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Information);
  EXPECT_EQ(TrimString(e.UnitAt(0).UniqueId()), "u1");

  // An item in use without an id matches no emptied slot of the list.
  ExperimentClass noId{Project()};
  noId.UnitAt(1).SetName("Rack X");
  ui.ExpectMsg("ID of unit in Experiment : ");
  EXPECT_FALSE(noId.CheckForSystemHardwareChanges(TheSystem(), platform::ui()));
  EXPECT_EQ(TrimString(noId.UnitAt(1).Name()), "Rack X");

  // Nothing in use: only the opening line.
  ExperimentClass none{Project()};
  trace.clear();
  EXPECT_FALSE(none.CheckForSystemHardwareChanges(TheSystem(), platform::ui()));
  EXPECT_EQ(trace.size(), 1u);
}

TEST_F(ExperimentTest, SystemUnitOfAnExperimentUnitTellsNoMatchFromUnitZero) {
  SystemClass& sys = TheSystem();
  NameUnit(sys.UnitAt(0), "U0", "Rack 0");
  NameUnit(sys.UnitAt(5), "U5", "Rack 5");
  ExperimentClass e{Project()};
  NameUnit(e.UnitAt(0), "U5", "Rack 5");
  NameUnit(e.UnitAt(1), "U0", "Rack 0");
  NameUnit(e.UnitAt(2), "U9", "Rack 9");
  e.UnitAt(3).SetName("No id");

  // The result is an optional because 0 is a real slot of the list: U0 gives 0, whereas the
  // unknown U9 gives no value. A match also leaves the list's unit cursor on the slot found.
  EXPECT_EQ(GetSystemUnitIndexFromExperimentUnitIndex(0, e, TheSystem()), std::optional<int16_t>(5));
  EXPECT_EQ(sys.UnitIndex(), 5);
  EXPECT_EQ(e.UnitIndex(), 0);
  EXPECT_EQ(GetSystemUnitIndexFromExperimentUnitIndex(1, e, TheSystem()), std::optional<int16_t>(0));
  EXPECT_EQ(GetSystemUnitIndexFromExperimentUnitIndex(2, e, TheSystem()), std::nullopt);
  // Slot 3 has a name but no id, and that must not match the list's slots without an id.
  EXPECT_EQ(GetSystemUnitIndexFromExperimentUnitIndex(3, e, TheSystem()), std::nullopt);
  // 12 is one past the last unit slot and raises the same error 9 as an access through the cursor.
  EXPECT_EQ(ErrorNumber([&] { GetSystemUnitIndexFromExperimentUnitIndex(12, e, TheSystem()); }), 9);
}

}  // namespace
