// Default tables, a table's transfer over the command path (the unit's
// command core or scripted replies behind it), the hand-over to the
// engine, the comparison of written and returned tables and single
// constants by location.
#include <cmath>
#include <functional>

#include "CalTestWorld.h"
#include "session/SessionCommands.h"
#include "platform/ErrorReport.h"
#include "shared/Format.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Clock.h"

using namespace caltest;
using platform::MsgResult;

namespace {

const char* const kReadBox = "An error occurred trying to read the calibration data from the instrument(s)";
const char* const kWriteBox = "An error occurred trying to write the calibration data to the instrument(s)";

using CalFuncs = CalWorld;

TEST_F(CalFuncs, DefaultTablesByteExamples) {
  const CalDataMainChannelType main = MakeDefaultCalDataMainChannel();
  // Constants are stored low byte first: 14.33f is 0x416547AE, so the bytes run AE 47 65 41. In
  // the same way 1111 is 0x448AE000.
  EXPECT_EQ(Hex(CalBytes(main).substr(8, 4)), "AE 47 65 41");    // V_gain_10V_pos 14.33
  EXPECT_EQ(Hex(CalBytes(main).substr(208, 4)), "00 00 00 00");  // Pstat_offset
  EXPECT_EQ(Hex(CalBytes(main).substr(276, 4)), "00 E0 8A 44");  // I_sig_gain 1111
  EXPECT_EQ(main.Single("I_const_500ma_front_im"), 0.00000395f);
  EXPECT_EQ(main.Single("Dac_gain_neg_1_0_q1"), 1.0f);
  EXPECT_EQ(main.Single("Gstat_5a"), 10.81f);

  // The record starts with 12 ID bytes, 8 for the date and 44 of extra text, so its single
  // constant begins at 12 + 8 + 44 = 64 and the table ends at 68.
  const CalDataAuxTChannelType auxT = MakeDefaultCalDataAuxTChannel(platform::clock());
  EXPECT_EQ(CalBytes(auxT).substr(0, 12), "7350CAL     ");
  EXPECT_EQ(CalBytes(auxT).substr(20, 44), std::string(44, '\0'));
  // 50.0f is 0x42480000, low byte first.
  EXPECT_EQ(Hex(CalBytes(auxT).substr(64, 4)), "00 00 48 42");

  const CalDataUnitType unit = MakeDefaultCalDataUnit(platform::clock());
  // A default unit table already counts as present, so this test cannot tell defaults from fetched
  // data.
  EXPECT_TRUE(CalTablesPresent(unit));
  EXPECT_EQ(unit.Single("V_rej_dac_gain_x10_neg"), -555.6f);
  EXPECT_EQ(unit.Single("I_rej_offset_x10"), 0.0f);
  const CalDataAuxVChannelType auxV = MakeDefaultCalDataAuxVChannel(platform::clock(), "LAB01 : Leeds, UK");
  EXPECT_EQ(auxV.ID(), "7350CALLAB01");
  EXPECT_EQ(auxV.Single("V_gain_100mV_neg"), 0.1433f);
  EXPECT_EQ(auxV.Single("V_const_x1_re"), 0.204f);
}

TEST_F(CalFuncs, DefaultIdentityTakesFiveCharactersOfThePlace) {
  const struct {
    const char* place;
    const char* id;
  } cases[] = {{"", "7350CAL     "}, {"AB", "7350CALAB   "}, {"ABCDEFGHIJ", "7350CALABCDE"}, {"ÉCOLE", "7350CALÉCOLE"}};
  // The prefix 7350CAL leaves five of the twelve ID characters. AB is followed by three blanks,
  // ABCDEFGHIJ is cut after E, and É counts as one character although UTF-8 writes it in two
  // bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDefaultCalDataUnit(platform::clock(), c.place).ID(), c.id) << c.place;
    EXPECT_EQ(MakeDefaultCalDataAuxTChannel(platform::clock(), c.place).ID(), c.id) << c.place;
    EXPECT_EQ(MakeDefaultCalDataAuxVChannel(platform::clock(), c.place).ID(), c.id) << c.place;
  }
}

TEST_F(CalFuncs, DefaultDateIsTheClockToTheWholeSecond) {
  // The wall time lies 750 ms past a second, so a date that kept the fraction would fail the
  // whole-second check.
  clock.SetWall(std::chrono::system_clock::time_point(std::chrono::milliseconds(1765700000750)));
  const CalDataUnitType a = MakeDefaultCalDataUnit(platform::clock());
  const double seconds = a.Date() * 86400.0;
  // Dates count days, so multiplying by 86400 gives seconds; the tolerance absorbs the rounding of
  // the double.
  EXPECT_NEAR(seconds, std::round(seconds), 1e-3);
  EXPECT_NEAR(a.Date(), OleNow(platform::clock()), 1.0 / 86400.0);
  clock.Advance(1000);
  CalDataUnitType b = MakeDefaultCalDataUnit(platform::clock());
  EXPECT_NE(a, b);
  b.SetDate(a.Date());
  EXPECT_EQ(a, b);  // a second apart, they differ only in Date
}

TEST_F(CalFuncs, ReadTakesTheSelectedTableInOneCommandAndKeepsTheRecordOnAnyBadReply) {
  // The unit's own bytes for table 5 are both the source of the scripted replies and the content a
  // good read must leave in the record.
  const std::string table5 = path.unit.CalTables().Table(5);
  // A good reply is the code 00, a colon and at least the table's 392 bytes; surplus bytes are
  // dropped. Just a good code followed by too few bytes leaves the short-reply trace. A refused
  // selection is its own result and shows no box, since the caller reports it.
  const struct {
    const char* what;
    std::optional<std::string> reply;  // nullopt: the unit answers
    CalTransfer result;
    bool box;
    bool tooShortTrace;
  } cases[] = {
      {"the unit's reply", std::nullopt, CalTransfer::Ok, false, false},
      {"bytes beyond the table", "00:" + table5 + "XYZ", CalTransfer::Ok, false, false},
      {"code without colon", std::string("00"), CalTransfer::Failed, true, false},
      {"one byte short", "00:" + table5.substr(0, 391), CalTransfer::Failed, true, true},
      {"only the code", std::string("00:"), CalTransfer::Failed, true, true},
      {"error code", std::string("05:"), CalTransfer::Failed, true, false},
      {"refused selection", std::string("01:CH5"), CalTransfer::SelectRefused, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The lambda refers to this pass's c, so it must be set anew before each read.
    path.script = [&](const std::string&) { return c.reply; };
    if (c.box) ui.ExpectMsg(kReadBox);
    // Starts from defaults, which differ from table 5, so the check below can tell a replaced
    // record from an untouched one.
    CalDataMainChannelType rec = MakeDefaultCalDataMainChannel();
    const CalDataMainChannelType before = rec;
    trace.clear();
    EXPECT_EQ(ReadCalTable(platform::ui(), ProgramCommandHost(), 5, rec, kUnit), c.result);
    // Selection and read travel in one command, so no other command can come between them and
    // change the selected table.
    EXPECT_EQ(path.sent.back(), "CH5;YR;");
    EXPECT_EQ(std::string(CalBytes(rec)), c.result == CalTransfer::Ok ? table5 : std::string(CalBytes(before)));
    EXPECT_EQ(Traced("Cal read reply too short").size(), c.tooShortTrace ? 1u : 0u);
    ui.VerifyAllShown();
  }
  // One beep for each of the four cases marked with a box.
  EXPECT_EQ(ui.beeps, 4);
}

TEST_F(CalFuncs, WriteSendsSelectionAndExactlyTheTableAndNeedsTheColon) {
  CalDataAuxTChannelType rec = MakeDefaultCalDataAuxTChannel(platform::clock(), "LAB01");
  ASSERT_EQ(WriteCalTable(platform::ui(), ProgramCommandHost(), 12, rec, kUnit), CalTransfer::Ok);
  // The raw table follows YW directly, with no separator or length, so the packed bytes must be
  // exactly the table's size.
  EXPECT_EQ(path.sent.back(), "CH12;YW" + CalPackedString(rec));
  EXPECT_EQ(path.unit.CalTables().Table(12), std::string(CalBytes(rec)));

  // No box is expected for this refusal; only the result reports it.
  path.unit.CalTables().RefuseSelection(13);
  EXPECT_EQ(WriteCalTable(platform::ui(), ProgramCommandHost(), 13, rec, kUnit), CalTransfer::SelectRefused);
  path.unit.CalTables().RefuseWrite(14);
  ui.ExpectMsg(kWriteBox);
  EXPECT_EQ(WriteCalTable(platform::ui(), ProgramCommandHost(), 14, rec, kUnit), CalTransfer::Failed);
  // For a write too, 00 without its colon is a failure, even though the code itself means success.
  path.script = [](const std::string&) { return std::optional<std::string>("00"); };
  ui.ExpectMsg(kWriteBox);
  EXPECT_EQ(WriteCalTable(platform::ui(), ProgramCommandHost(), 15, rec, kUnit), CalTransfer::Failed);
  // Only table 12 was stored: 13 was refused at selection, 14 at the write, and the command for 15
  // was answered by the script instead of the unit.
  EXPECT_EQ(path.unit.CalTables().Writes(), 1);
}

TEST_F(CalFuncs, EveryByteValueSurvivesAWriteAndAReadBack) {
  CalDataMainChannelType sent;
  // 7 is odd, so i * 7 + 3 takes all 256 values within the first 256 bytes. The three bytes
  // overwritten next lose no value, as bytes 256, 257 and 135 hold the same ones.
  for (size_t i = 0; i < sent.bytes.size(); ++i) sent.bytes[i] = static_cast<unsigned char>((i * 7 + 3) % 256);
  sent.bytes[0] = 0x00;
  // A semicolon separates commands and a NUL ends a C string, so both stand at the front, where
  // treating the table as text would cut it short.
  sent.bytes[1] = ';';
  sent.bytes[391] = 0xFF;
  ASSERT_EQ(WriteCalTable(platform::ui(), ProgramCommandHost(), 3, sent, kUnit), CalTransfer::Ok);
  CalDataMainChannelType back;
  ASSERT_EQ(ReadCalTable(platform::ui(), ProgramCommandHost(), 3, back, kUnit), CalTransfer::Ok);
  EXPECT_EQ(back, sent);
  // True would mean a difference. The last four bytes are 9F A6 AD FF, a NaN when read low byte
  // first, so the comparison has to accept a NaN against its identical copy although NaN != NaN in
  // C++.
  EXPECT_FALSE(CompareCalTablesMainChannel(sent, back));
}

TEST_F(CalFuncs, ARecordOfTheWrongKindForTheTableIsRefused) {
  // The table number fixes the record kind. Table 1 is a main channel and 33 lies past the last
  // table, so both calls throw, and the empty sent list shows that this happens before any command
  // goes out.
  CalDataUnitType unit;
  EXPECT_THROW(ReadCalTable(platform::ui(), ProgramCommandHost(), 1, unit, kUnit), platform::AppError);
  EXPECT_THROW(WriteCalTable(platform::ui(), ProgramCommandHost(), 33, unit, kUnit), platform::AppError);
  EXPECT_TRUE(path.sent.empty());
}

TEST_F(CalFuncs, HandOverStoresAll33TablesInOrder) {
  CalDataAuxVChannel()[kUnit][15].SetSingle("V_sig_gain", 7.0f);  // never fetched, sent as held
  SendCalToActiveX(Calibration(), engine, kUnit);
  // Stops on a short list, because the loop below indexes 33 entries.
  ASSERT_EQ(engine.stored.size(), 33u);
  for (int n = 0; n < 33; ++n) {
    EXPECT_EQ(engine.stored[static_cast<size_t>(n)].id, kUnit);
    EXPECT_EQ(engine.stored[static_cast<size_t>(n)].table, n);
    // Sizes follow from the layouts: 84 is 20 header bytes and 16 constants, 392 is 98 constants
    // with no header, 68 is 64 bytes and one constant, and 140 is 64 bytes and 19 constants.
    EXPECT_EQ(engine.stored[static_cast<size_t>(n)].bytes.size(), n == 0 ? 84u : n <= 8 ? 392u : n <= 16 ? 68u : 140u);
  }
  // AuxV channels start at table 17, so index 15 is table 17 + 15 = 32, the last entry.
  EXPECT_EQ(engine.stored[32].bytes, std::string(CalBytes(CalDataAuxVChannel()[kUnit][15])));
  EXPECT_TRUE(Traced("Error sending cal").empty());
}

TEST_F(CalFuncs, HandOverStopsAtTheFirstFailureWithOneTraceLine) {
  // failAt is the number of the table whose store fails, so 0 leaves nothing stored and 5 leaves
  // tables 0 to 4.
  engine.failAt = 0;
  SendCalToActiveX(Calibration(), engine, kUnit);
  EXPECT_TRUE(engine.stored.empty());
  EXPECT_EQ(Traced("Error sending cal to ActiveX = "),
            std::vector<std::string>{"Error sending cal to ActiveX = Instrument does not exist. ID (2)"});
  trace.clear();
  engine.failAt = 5;
  SendCalToActiveX(Calibration(), engine, kUnit);
  EXPECT_EQ(engine.stored.size(), 5u);
  EXPECT_EQ(Traced("Error sending cal to ActiveX").size(), 1u);
  trace.clear();
  // With -1 no store fails in the engine, so the trace below comes from unit index 12 lying
  // outside the arrays. The hand-over turns that into a trace line and does not throw.
  engine.failAt = -1;
  engine.stored.clear();
  SendCalToActiveX(Calibration(), engine, 12);
  EXPECT_TRUE(engine.stored.empty());
  EXPECT_EQ(Traced("Error sending cal to ActiveX").size(), 1u);
}

// A table number reaches the unit table, then the main, auxiliary
// temperature and auxiliary voltage channels in order; the bytes stored
// are the ones read back, a shorter text leaving the rest zero.
TEST_F(CalFuncs, TableBytesReachTheRecordOfTheirNumber) {
  // Takes the first and last channel of the kinds that have several: main channels are table 1 +
  // index, AuxT 9 + index and AuxV 17 + index. The record is fetched through a function so that it
  // is read after the store.
  const struct {
    int table;
    std::function<std::string()> record;
  } cases[] = {
      {0, [] { return std::string(CalBytes(CalDataUnit()[kUnit])); }},
      {1, [] { return std::string(CalBytes(CalDataMainChannel()[kUnit][0])); }},
      {8, [] { return std::string(CalBytes(CalDataMainChannel()[kUnit][7])); }},
      {9, [] { return std::string(CalBytes(CalDataAuxTChannel()[kUnit][0])); }},
      {16, [] { return std::string(CalBytes(CalDataAuxTChannel()[kUnit][7])); }},
      {17, [] { return std::string(CalBytes(CalDataAuxVChannel()[kUnit][0])); }},
      {32, [] { return std::string(CalBytes(CalDataAuxVChannel()[kUnit][15])); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    ClearCalData();
    // The fill byte is table + 1, never zero, so stored bytes differ from a cleared record and
    // from those of the other tables.
    const std::string bytes(static_cast<size_t>(CalPackedSize(CalKindOfTable(c.table))), static_cast<char>(c.table + 1));
    StoreCalTableBytes(Calibration(), kUnit, c.table, bytes);
    EXPECT_EQ(c.record(), bytes);
    EXPECT_EQ(CalTableBytes(Calibration(), kUnit, c.table), bytes);
    // The record is still full of the fill byte here, so the zeros after "ab" prove that old
    // content is overwritten and not merely left alone.
    StoreCalTableBytes(Calibration(), kUnit, c.table, "ab");
    EXPECT_EQ(c.record(), "ab" + std::string(bytes.size() - 2, '\0'));
  }
}

TEST_F(CalFuncs, ComparisonNamesEveryDifferingComparedField) {
  // Strips the prefix, which is 27 characters long, and leaves the field names in traced order. It
  // sees everything since the last clear, so the trace is cleared between groups.
  auto lines = [&] {
    std::vector<std::string> out;
    for (auto& l : Traced("Cal tables are different @ ")) out.push_back(l.substr(27));
    return out;
  };
  using V = std::vector<std::string>;
  {
    CalDataUnitType a = MakeDefaultCalDataUnit(platform::clock()), b = a;
    EXPECT_FALSE(CompareCalTablesUnit(a, b));
    b.SetDate(a.Date() + 1);
    b.SetSingle("I_rej_sig_gain_x10", -50.5f);
    EXPECT_TRUE(CompareCalTablesUnit(a, b));
    EXPECT_EQ(lines(), (V{"Date", "I_rej_sig_gain_x10"}));
    trace.clear();
    EXPECT_TRUE(CompareCalTablesUnit(b, a));  // symmetric
    EXPECT_EQ(lines(), (V{"Date", "I_rej_sig_gain_x10"}));
    trace.clear();
    CalDataUnitType c = a;
    // Differs from the default ID in letter case alone, which is enough to count as a difference.
    c.SetID("7350cal");
    EXPECT_TRUE(CompareCalTablesUnit(a, c));
    CalDataUnitType padded = a;
    padded.bytes[11] = 0;  // NUL padding against blank padding
    EXPECT_TRUE(CompareCalTablesUnit(a, padded));
    // Two comparisons ran since the last clear, so ID stands here once for each.
    EXPECT_EQ(lines(), (V{"ID", "ID"}));
    trace.clear();
  }
  {
    CalDataMainChannelType a = MakeDefaultCalDataMainChannel(), b = a;
    b.SetSingle("Pstat_offset", 0.5f);
    b.SetSingle("Gstat_offset", -0.0f);  // -0 equals +0
    b.SetSingle("V_gain_10V_pos", std::nextafter(14.33f, 20.0f));
    EXPECT_TRUE(CompareCalTablesMainChannel(a, b));
    // Names come in layout order, offset 8 before 208, not in the order the fields were set. A
    // change to the neighbouring float is enough to be reported.
    EXPECT_EQ(lines(), (V{"V_gain_10V_pos", "Pstat_offset"}));
    trace.clear();
    b = a;
    // A NaN against a number must count as different, although ordering tests such as < or > are
    // false for it.
    b.SetSingle("Gstat_offset", std::nanf(""));
    EXPECT_TRUE(CompareCalTablesMainChannel(a, b));
    EXPECT_EQ(lines(), (V{"Gstat_offset"}));
    trace.clear();
    CalDataMainChannelType all;
    for (const CalField& f : all.Layout().fields) all.SetSingle(f.offset, 123.0f);
    EXPECT_TRUE(CompareCalTablesMainChannel(CalDataMainChannelType{}, all));
    // 392 bytes hold 98 four-byte constants, so each field of the main table takes part in the
    // comparison.
    EXPECT_EQ(lines().size(), 98u);
    trace.clear();
  }
  {
    // For the auxiliary tables ID, Date and extra text are left out of the comparison, while the
    // unit table's ID and Date count.
    CalDataAuxTChannelType a = MakeDefaultCalDataAuxTChannel(platform::clock()), b = a;
    b.SetID("ABC");
    b.SetDate(1);
    b.SetText("Extra_text", "x");
    EXPECT_FALSE(CompareCalTablesAuxTChannel(a, b));
    CalDataAuxVChannelType c = MakeDefaultCalDataAuxVChannel(platform::clock()), d = c;
    d.SetText("Extra_text", "x");
    EXPECT_FALSE(CompareCalTablesAuxVChannel(c, d));
    d.SetSingle("V_const_front_im", 1e-9f);
    EXPECT_TRUE(CompareCalTablesAuxVChannel(c, d));
    // One line only: the comparisons that returned false must leave no trace either.
    EXPECT_EQ(lines(), (V{"V_const_front_im"}));
  }
}

TEST_F(CalFuncs, ConstantsByLocation) {
  // A location is a byte offset into the packed record and is good where a constant starts. Main
  // constants run from 0 to 388, so 389 lies inside the last one and 392 past the end. AuxV starts
  // at 64, AuxT has 64 alone, and the unit runs from 20 to 80. The unit also accepts 0 and 12, its
  // ID and Date, without doing anything, while the auxiliary kinds refuse them.
  const struct {
    CalKind kind;
    int location;
    bool good;
    const char* field;  // reached, or "" for a location that does nothing
  } cases[] = {
      {CalKind::MainChannel, 0, true, "V_offset_10V_f_out"},
      {CalKind::MainChannel, 64, true, "I_offset_500ma_f_out"},
      {CalKind::MainChannel, 208, true, "Pstat_offset"},
      {CalKind::MainChannel, 228, true, "Gstat_offset"},
      {CalKind::MainChannel, 388, true, "I_const_50ua_front_im"},
      {CalKind::MainChannel, 389, false, ""},
      {CalKind::MainChannel, 392, false, ""},
      {CalKind::MainChannel, 2, false, ""},
      {CalKind::MainChannel, -4, false, ""},
      {CalKind::AuxVChannel, 64, true, "V_offset_10V_f_out"},
      {CalKind::AuxVChannel, 136, true, "V_const_front_im"},
      {CalKind::AuxVChannel, 60, false, ""},
      {CalKind::AuxVChannel, 140, false, ""},
      {CalKind::AuxVChannel, 0, false, ""},
      {CalKind::AuxTChannel, 64, true, "Temp_Gain"},
      {CalKind::AuxTChannel, 0, false, ""},
      {CalKind::AuxTChannel, 12, false, ""},
      {CalKind::AuxTChannel, 20, false, ""},
      {CalKind::AuxTChannel, 68, false, ""},
      {CalKind::Unit, 20, true, "V_rej_offset_x1"},
      {CalKind::Unit, 64, true, "I_rej_dac_gain_x1_neg"},
      {CalKind::Unit, 80, true, "I_rej_dac_gain_x10_neg"},
      {CalKind::Unit, 0, true, ""},
      {CalKind::Unit, 12, true, ""},
      {CalKind::Unit, 16, false, ""},
      {CalKind::Unit, 84, false, ""},
  };
  // Indexed by the CalKind value, so the order must match the enum; the names also form the
  // expected box texts.
  const char* names[] = {"Unit", "MainChannel", "AuxTChannel", "AuxVChannel"};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(names[static_cast<int>(c.kind)]) + " " + std::to_string(c.location));
    ClearCalData();
    CalDataUnit()[kUnit] = MakeDefaultCalDataUnit(platform::clock());
    // A copy of the unit tables, used to show that a refused or idle location changes nothing.
    const auto beforeUnit = CalDataUnit();
    const int16_t loc = static_cast<int16_t>(c.location);
    const std::string kind = names[static_cast<int>(c.kind)];
    // A bad location shows two boxes, in the order of the calls below: first the put, then the
    // get.
    if (!c.good) {
      ui.ExpectMsg("PutCalItemIntoTable" + kind + " : Bad cal location!");
      ui.ExpectMsg("GetCalItemFromTable" + kind + " : Bad cal location!");
    }
    // Starts at -1 so that the 0 expected for an unreached constant proves that the get wrote it,
    // even when it refuses the location.
    float got = -1;
    bool put = false, get = false;
    // Uses the last channel of each kind, 7 or 15, so the upper index limit is exercised as well.
    switch (c.kind) {
      case CalKind::Unit:
        put = PutCalItemIntoTableUnit(platform::ui(), Calibration(), kUnit, loc, 2.5f);
        get = GetCalItemFromTableUnit(platform::ui(), Calibration(), kUnit, loc, got);
        break;
      case CalKind::MainChannel:
        put = PutCalItemIntoTableMainChannel(platform::ui(), Calibration(), kUnit, 7, loc, 2.5f);
        get = GetCalItemFromTableMainChannel(platform::ui(), Calibration(), kUnit, 7, loc, got);
        break;
      case CalKind::AuxTChannel:
        put = PutCalItemIntoTableAuxTChannel(platform::ui(), Calibration(), kUnit, 7, loc, 2.5f);
        get = GetCalItemFromTableAuxTChannel(platform::ui(), Calibration(), kUnit, 7, loc, got);
        break;
      case CalKind::AuxVChannel:
        put = PutCalItemIntoTableAuxVChannel(platform::ui(), Calibration(), kUnit, 15, loc, 2.5f);
        get = GetCalItemFromTableAuxVChannel(platform::ui(), Calibration(), kUnit, 15, loc, got);
        break;
    }
    EXPECT_EQ(put, c.good);
    EXPECT_EQ(get, c.good);
    const bool reaches = c.good && *c.field;
    EXPECT_EQ(got, reaches ? 2.5f : 0.0f);
    if (reaches) {
      // Reading back 2.5 would also succeed if put and get shared one wrong offset; the layout's
      // own field name rules that out.
      EXPECT_EQ(CalLayoutOf(c.kind).AtOffset(c.location)->name, c.field);
    }
    if (!reaches && c.kind == CalKind::Unit) {
      EXPECT_EQ(CalDataUnit(), beforeUnit);
    }
    ui.VerifyAllShown();
  }
}

TEST_F(CalFuncs, AnIndexOutsideTheArraysIsCaughtBeforeAnyAccess) {
  float v = 0;
  // 12 is just past the last unit; the calls below go one past the last channel of their kinds,
  // and 15 is then accepted as the last AuxV channel.
  EXPECT_THROW(GetCalItemFromTableUnit(platform::ui(), Calibration(), 12, 20, v), platform::AppError);
  EXPECT_THROW(PutCalItemIntoTableUnit(platform::ui(), Calibration(), -1, 20, 1.0f), platform::AppError);
  EXPECT_THROW(GetCalItemFromTableMainChannel(platform::ui(), Calibration(), kUnit, 8, 0, v), platform::AppError);
  EXPECT_THROW(PutCalItemIntoTableAuxTChannel(platform::ui(), Calibration(), kUnit, 8, 64, 1.0f), platform::AppError);
  EXPECT_THROW(PutCalItemIntoTableAuxVChannel(platform::ui(), Calibration(), kUnit, 16, 64, 1.0f), platform::AppError);
  EXPECT_TRUE(PutCalItemIntoTableAuxVChannel(platform::ui(), Calibration(), kUnit, 15, 64, 1.0f));
  // A bad location is reported as such even with a bad unit.
  ui.ExpectMsg("GetCalItemFromTableUnit : Bad cal location!");
  // The location is checked before the unit index, so this gives a box and false where line order
  // the other way round would throw.
  EXPECT_FALSE(GetCalItemFromTableUnit(platform::ui(), Calibration(), 12, 16, v));
  // The unit table's ID and Date locations never reach the arrays.
  EXPECT_TRUE(GetCalItemFromTableUnit(platform::ui(), Calibration(), 12, 0, v));
  // A record in another unit is still empty, so none of the calls above strayed into it.
  EXPECT_EQ(CalDataMainChannel()[0][0], CalDataMainChannelType{});
}

}  // namespace
