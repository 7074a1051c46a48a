// The calibration check at the start of a run against a unit's command
// core behind the command path: the fetch and default paths with their
// boxes, traces, progress values, table files and hand-over, the download
// options across starts, the one-year boundary and the units of a
// misaligned experiment.
#include <filesystem>

#include "CalTestWorld.h"
#include "caltables/CalTableFiles.h"
#include "experiment/Exp.h"
#include "hardware/SessionSystem.h"
#include "run/CalibrationCheck.h"
#include "contexts/ProgramRunContext.h"
#include "run/UnitMap.h"
#include "shared/Format.h"
#include "shared/InstrumentOptions.h"
#include "shared/PromptOptions.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Clock.h"

using namespace caltest;
using V = std::vector<int>;

namespace {

// Sets up a calibrated unit that needs no box: download once per session, the expiry prompt on, an
// option card with both auxiliary kinds and a unit table 100 days old, well inside the year. Tests
// then change the one setting they are about.
class CalCheck : public CalWorld {
 protected:
  void SetUp() override {
    CalWorld::SetUp();
    InstrumentOptions().CalDownload = 1;
    PromptOptions().CheckEquipCal = true;
    TheSystem().UnitAt(kUnit).SetOptionCard(2);
    // A calibration a hundred days old.
    path.unit.CalTables().SetTable(0, UnitTableDated(OleNow(platform::clock()) - 100));
  }
  // The unit's own unit table with another date.
  std::string UnitTableDated(double date) {
    // Works on a copy, so the unit keeps its table until the caller passes the result to SetTable.
    CalDataUnitType t = CalRecordFromBytes<CalDataUnitType>(path.unit.CalTables().Table(0));
    t.SetDate(date);
    return std::string(CalBytes(t));
  }
  // Keeps, in order, the trace lines that begin with one of the check's own messages, so other
  // traces cannot upset the comparisons. A new message of the check stays invisible to these tests
  // until its prefix is added here.
  std::vector<std::string> CheckTraces() const {
    std::vector<std::string> out;
    for (const auto& l : trace)
      if (l.rfind("Checking", 0) == 0 || l.rfind("CHx", 0) == 0 || l.rfind("Cal read", 0) == 0 ||
          l.rfind("Unit ", 0) == 0 || l.rfind("Calibration has", 0) == 0 || l.rfind("Downloading", 0) == 0 ||
          l.rfind("Creating", 0) == 0 || l.rfind("Channel ", 0) == 0)
        out.push_back(l);
    return out;
  }
  bool FileThere(CalFile f) const { return std::filesystem::exists(UnitCalFilePath("U-7350-0042", f)); }
};

TEST_F(CalCheck, CalibratedUnitIsFetchedFiledAndHandedOver) {
  run::CheckUnitsAreCalibrated(run::ProgramRunContext(), std::vector<int16_t>{kUnit});
  EXPECT_EQ(ui.statusTexts, std::vector<std::string>{"Downloading calibration..."});
  // The value 20 is absent here; it belongs to the path that creates defaults, whose test lists
  // it.
  EXPECT_EQ(ui.progress, (V{0, 10, 30, 40, 50, 60, 70, 80, 90, 100}));
  // Each table travels with its selection: "CH<n>;YR;" for tables 0 to 24.
  ASSERT_EQ(path.sent.size(), 25u);
  // 25 commands are the unit table plus eight each of main, AuxT and AuxV. AuxV has 16 tables, but
  // the fetch stops after eight.
  for (int n = 0; n < 25; ++n) EXPECT_EQ(path.sent[static_cast<size_t>(n)], "CH" + std::to_string(n) + ";YR;");
  EXPECT_EQ(std::string(CalBytes(CalDataUnit()[kUnit])), path.unit.CalTables().Table(0));
  EXPECT_EQ(std::string(CalBytes(CalDataMainChannel()[kUnit][7])), path.unit.CalTables().Table(8));
  EXPECT_EQ(std::string(CalBytes(CalDataAuxTChannel()[kUnit][0])), path.unit.CalTables().Table(9));
  EXPECT_EQ(std::string(CalBytes(CalDataAuxVChannel()[kUnit][7])), path.unit.CalTables().Table(24));
  EXPECT_EQ(CalDataAuxVChannel()[kUnit][8], CalDataAuxVChannelType{});  // table 25 is never read
  for (CalFile f : kCalFiles) {
    const std::string p = UnitCalFilePath("U-7350-0042", f);
    ASSERT_TRUE(std::filesystem::exists(p)) << p;
    EXPECT_EQ(std::filesystem::file_size(p), CalFileSize(f));
  }
  // The hand-over still covers all 33 tables; 25 to 32 go out as held, since they were not
  // fetched.
  ASSERT_EQ(engine.stored.size(), 33u);
  EXPECT_EQ(engine.stored[24].bytes, path.unit.CalTables().Table(24));
  const std::vector<std::string> traces = CheckTraces();
  ASSERT_GE(traces.size(), 4u);
  const std::vector<std::string> head(traces.begin(), traces.begin() + 4);
  EXPECT_EQ(head[0], "Checking to see if unit 2 is calibrated...");
  EXPECT_EQ(head[1].rfind("Unit was last calibrated on : ", 0), 0u);
  EXPECT_EQ(head[2], "Downloading channel cal tables from unit 2");
  EXPECT_EQ(head[3], "Channel 1");
  // The traced number is the table number, so it runs on to 24 and does not restart for each kind
  // of channel.
  EXPECT_EQ(traces.back(), "Channel 24");
}

// The unit's own table files are named by the program from the unit's id:
// a link planted at such a name, leading to a file of the user's or
// nowhere, is replaced by the fetched table, never written through.
TEST_F(CalCheck, TheUnitsTableFilesReplaceLinksPlantedAtTheirNames) {
  namespace fs = std::filesystem;
  const std::string mine = dir.Write("mine/tables.bin", "the user's own file");
  const std::string nowhere = dir / "mine/not yet.bin";
  // No table file has been written yet, so the folder must be made before links can stand in it.
  fs::create_directories(fs::path(UnitCalFilePath("U-7350-0042", CalFile::Ftb)).parent_path());
  fs::create_symlink(mine, UnitCalFilePath("U-7350-0042", CalFile::Ftb));
  // A dangling link is the second case: writing through it would create the target, which the
  // check on nowhere would find.
  fs::create_symlink(nowhere, UnitCalFilePath("U-7350-0042", CalFile::Etm));
  run::CheckUnitsAreCalibrated(run::ProgramRunContext(), std::vector<int16_t>{kUnit});
  EXPECT_TRUE(testsupport::TempDir::Read(mine) == "the user's own file") << "the user's file was written";
  EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
  for (CalFile f : {CalFile::Ftb, CalFile::Etm}) {
    const std::string p = UnitCalFilePath("U-7350-0042", f);
    // file_size follows links, so this check is needed first to show that the size below belongs
    // to a regular file at the name itself.
    EXPECT_FALSE(fs::is_symlink(p)) << p;
    EXPECT_EQ(fs::file_size(p), CalFileSize(f)) << p;
  }
}

TEST_F(CalCheck, OptionCardsDecideTheAuxiliaryTablesAndFiles) {
  const struct {
    int optionCard;
    size_t commands;
    bool etm, ev;
  } cases[] = {{0, 9, false, false}, {1, 17, true, false}, {2, 25, true, true}, {5, 25, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.optionCard);
    // With tables still held, the once-per-session setting would skip the fetch in each case after
    // the first.
    ClearCalData();
    // Files left by an earlier case would otherwise pass for files written by this one.
    for (CalFile f : kCalFiles) std::filesystem::remove(UnitCalFilePath("U-7350-0042", f));
    path.sent.clear();
    TheSystem().UnitAt(kUnit).SetOptionCard(static_cast<int16_t>(c.optionCard));
    run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
    EXPECT_EQ(path.sent.size(), c.commands);
    EXPECT_TRUE(FileThere(CalFile::Ftb));
    EXPECT_EQ(FileThere(CalFile::Etm), c.etm);
    EXPECT_EQ(FileThere(CalFile::Ev1), c.ev);
    EXPECT_EQ(FileThere(CalFile::Ev2), c.ev);
  }
}

TEST_F(CalCheck, OncePerSessionFetchesOnlyAtTheFirstStart) {
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
  // Empties the records of the first start, so that everything checked next comes from the second.
  path.sent.clear();
  trace.clear();
  engine.stored.clear();
  ui.progress.clear();
  path.unit.CalTables().SetTable(0, UnitTableDated(OleNow(platform::clock()) - 1000));  // long expired: not looked at again
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
  EXPECT_TRUE(path.sent.empty());
  EXPECT_EQ(CheckTraces(), std::vector<std::string>{"Checking to see if unit 2 is calibrated..."});
  EXPECT_TRUE(ui.progress.empty());
  // The tables held are handed to the engine again even though nothing was fetched.
  EXPECT_EQ(engine.stored.size(), 33u);

  InstrumentOptions().CalDownload = 2;  // before each experiment: fetched and its age tested again
  ui.ExpectMsg("has expired.");
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
  EXPECT_EQ(path.sent.size(), 25u);
}

TEST_F(CalCheck, BlankUnitGetsDefaultsWithItsBoxAndNoFiles) {
  // Blanks all the tables, yet the check reads table 0 alone: a blank unit table is enough to
  // choose defaults for the rest.
  for (int n = 0; n < 33; ++n) path.unit.CalTables().SetTable(n, "");
  ui.ExpectMsg("The following unit is not calibrated...\r\n\r\nNorvane 7350E");
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
  EXPECT_EQ(ui.progress, (V{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(path.sent, std::vector<std::string>{"CH0;YR;"});
  EXPECT_EQ(CalDataUnit()[kUnit].ID(), "7350CAL     ");
  EXPECT_EQ(CalDataMainChannel()[kUnit][7], MakeDefaultCalDataMainChannel());
  EXPECT_EQ(CalDataAuxTChannel()[kUnit][7].Single("Temp_Gain"), 50.0f);
  EXPECT_EQ(CalDataAuxVChannel()[kUnit][7].Single("V_gain_1V_pos"), 1.433f);
  // Defaults go to the first eight AuxV channels, the same ones a fetch would fill; the ninth
  // stays empty.
  EXPECT_EQ(CalDataAuxVChannel()[kUnit][8], CalDataAuxVChannelType{});
  // Table files are written for fetched data, so defaults leave none behind.
  for (CalFile f : kCalFiles) EXPECT_FALSE(FileThere(f));
  EXPECT_EQ(engine.stored.size(), 33u);
  const auto t = CheckTraces();
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 3),
            (std::vector<std::string>{"Checking to see if unit 2 is calibrated...",
                                      "Unit is not calibrated (or Never Download chosen)",
                                      "Creating default cal tables for unit 2"}));
}

TEST_F(CalCheck, NeverDownloadAsksForTheUnitTableOnceThenDefaultsSilently) {
  InstrumentOptions().CalDownload = 0;
  // The unit is calibrated, yet defaults are used, with no box.
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
  // Even with downloading switched off the unit table is requested once, but its content is not
  // used.
  EXPECT_EQ(path.sent, std::vector<std::string>{"CH0;YR;"});
  EXPECT_EQ(CalDataUnit()[kUnit].ID(), "7350CAL     ");
  EXPECT_EQ(CalDataMainChannel()[kUnit][0], MakeDefaultCalDataMainChannel());
  for (CalFile f : kCalFiles) EXPECT_FALSE(FileThere(f));
  path.sent.clear();
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
  // The tables made by the first start are still held, so the second sends nothing.
  EXPECT_TRUE(path.sent.empty());
}

TEST_F(CalCheck, OneYearBoundary) {
  const double now = 46000.5;
  const double second = 1.0 / 86400.0;
  // Exactly 365 days is still valid and one second more is expired. Both sides use the same now,
  // so the boundary does not depend on the clock.
  EXPECT_FALSE(run::CalibrationExpired(now - 365.0, now));
  EXPECT_TRUE(run::CalibrationExpired(now - 365.0 - second, now));
  EXPECT_FALSE(run::CalibrationExpired(now - 364.0, now));

  path.unit.CalTables().SetTable(0, UnitTableDated(OleNow(platform::clock()) - 400));
  ui.ExpectMsg("The calibration for Norvane 7350E");
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
  EXPECT_EQ(Traced("Calibration has expired : Over 1 year old").size(), 1u);
  EXPECT_EQ(ui.shown.back().icon, platform::MsgIcon::Information);
  EXPECT_NE(ui.shown.back().text.find("Please contact Norvane to get this unit re-calibrated."), std::string::npos);
  EXPECT_EQ(path.sent.size(), 25u);  // used all the same

  PromptOptions().CheckEquipCal = false;
  // Setting 2 is needed for the second start to fetch and test the age again; under setting 1 the
  // expiry would not be looked at.
  InstrumentOptions().CalDownload = 2;
  trace.clear();
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);  // traced, no box
  EXPECT_EQ(Traced("Calibration has expired").size(), 1u);
}

TEST_F(CalCheck, SilentUnitKeepsTheOldUnitTableAndDefaultsEveryChannel) {
  // Without auxiliary tables nine reads remain, the unit table and eight main channels, which
  // gives the nine failures counted below.
  TheSystem().UnitAt(kUnit).SetOptionCard(0);
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);  // a first fetch makes the PC copy valid
  const CalDataUnitType fetched = CalDataUnit()[kUnit];
  InstrumentOptions().CalDownload = 2;
  // An empty reply to each command stands for a unit that no longer answers.
  path.script = [](const std::string&) { return std::optional<std::string>(""); };
  const char* read = "An error occurred trying to read the calibration data";
  // A failed read shows two boxes, the general read error and then what it means for this table.
  // Only the channel text promises defaults, as the unit table is kept.
  ui.ExpectMsg(read).ExpectMsg("The calibration data could not be retreived for...\r\n\r\nNorvane 7350E");
  for (int ch = 1; ch <= 8; ++ch)
    ui.ExpectMsg(read).ExpectMsg("The calibration data could not be retreived for channel " + std::to_string(ch) +
                                 "\r\n\r\nNorvane 7350E on card 0, address 9\r\n\r\nDefault cal data will be used.");
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
  // The earlier unit table survives the failed read, while the channels are replaced by defaults.
  EXPECT_EQ(CalDataUnit()[kUnit], fetched);
  EXPECT_EQ(CalDataMainChannel()[kUnit][3], MakeDefaultCalDataMainChannel());
  EXPECT_EQ(Traced("Cal read failed").size(), 9u);
  std::string ftb;
  {
    std::ifstream f(UnitCalFilePath("U-7350-0042", CalFile::Ftb), std::ios::binary);
    ftb.assign(std::istreambuf_iterator<char>(f), {});
  }
  // The file is written from the tables now held, so it begins with the 84 bytes of the old unit
  // table, followed by default channels.
  EXPECT_EQ(ftb, CalFileBytes(Calibration(), CalFile::Ftb, kUnit));
  EXPECT_EQ(ftb.substr(0, 84), CalBytes(fetched));
}

TEST_F(CalCheck, ARefusedSelectionReadsNothingAndDefaultsThatTable) {
  TheSystem().UnitAt(kUnit).SetOptionCard(0);
  // Puts a value that is not the default into channel index 2, so the test sees the defaults being
  // written. That channel is table 3 and "channel 3" in the box.
  CalDataMainChannel()[kUnit][2].SetSingle("V_gain_1V_pos", 99.0f);
  path.unit.CalTables().RefuseSelection(3);
  ui.ExpectMsg("The calibration data could not be retreived for channel 3");
  run::CheckUnitCalibration(run::ProgramRunContext(), kUnit);
  EXPECT_EQ(CalDataMainChannel()[kUnit][2], MakeDefaultCalDataMainChannel());
  EXPECT_EQ(Traced("CHx failed").size(), 1u);
  EXPECT_EQ(ui.beeps, 0);  // no read was made, so no read box
}

TEST_F(CalCheck, UnitsOfAMisalignedExperimentComeThroughTheRunsMap) {
  // In the system the second unit sits in slot 3, in the experiment in slot 0, so slot numbers
  // alone would pick the wrong unit.
  TheSystem().UnitAt(3).SetName("Second unit");
  TheSystem().UnitAt(3).SetUniqueId("U-7350-0077");
  ExperimentClass exp;
  const struct {
    int slot;
    const char* name;
    const char* id;
    int16_t channels;
  } units[] = {{0, "Second unit", "U-7350-0077", 2},
               {1, "", "U-7350-0042", 3},                 // no name
               {2, "Norvane 7350E", "U-7350-0042", 0},    // no schedules
               {4, "Unknown", "U-0000-0000", 4},          // in no slot of the list
               {5, "Norvane 7350E", "U-7350-0042", 1}};
  for (const auto& u : units) {
    exp.UnitAt(u.slot).SetName(u.name);
    exp.UnitAt(u.slot).SetUniqueId(u.id);
    exp.UnitAt(u.slot).SetNumberOfChannelsWithSchedules(u.channels);
  }
  const run::UnitMap map = run::BuildUnitMap(exp, TheSystem());
  // The result holds the system's slots in the order of the experiment's: slot 0 leads to 3 and
  // slot 5 to kUnit. Slots 1, 2 and 4 drop out for a missing name, no scheduled channels and no
  // match in the system.
  EXPECT_EQ(run::UnitsTakingPart(exp, map), (std::vector<int16_t>{3, kUnit}));
}

}  // namespace
