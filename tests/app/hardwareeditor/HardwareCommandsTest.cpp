// The hardware window's commands: removing items (engine first), the
// communication mode change, Get Info's texts, the option card text, a
// GPIB analyser's calibration record, and closing that writes
// hardware.cfg only when the list changed.
#include <filesystem>

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "hardwareeditor/HardwareCommands.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/PromptOptions.h"
#include "shared/RunningExperiments.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"
#include "platform/MsgBoxTypes.h"
#include "platform/CurrentUi.h"

using namespace hwedit;
using namespace hwtest;

namespace {
using CommandsTest = EditorFixture;
}

// Removal works on the item behind a tree node. A voltage input's key such as btu00opv03 resolves
// to unit 0, so the whole unit goes, while an analyser assigned to it keeps its slot and its old
// assignment.
TEST_F(CommandsTest, RemoveByAnyNodeOfTheItem) {
  AddUnit(0);
  AddUnit(1);
  AddFra(5, 0, 1);
  EXPECT_TRUE(RemoveItem(s, "btu00opv03", engine, Context()));
  EXPECT_TRUE(TrimString(s.UnitAt(0).Name()).empty());
  EXPECT_FALSE(TrimString(s.UnitAt(1).Name()).empty());  // slots are not compacted
  EXPECT_EQ(s.UnitCount(), 1);
  EXPECT_EQ(s.FraAt(5).AssignedToUnit(), 0);  // the store takes it on the next rebuild
  EXPECT_TRUE(engine.calls.empty());          // never created in the engine
  EXPECT_FALSE(RemoveItem(s, "pc", engine, Context()));
  EXPECT_FALSE(RemoveItem(s, "bin", engine, Context()));
  EXPECT_FALSE(RemoveItem(s, "", engine, Context()));
}

// The fixture turns the confirmation off, so this test turns it on; the fixture's destructor
// restores the options.
TEST_F(CommandsTest, RemoveAsksAndRefusesAnItemInUse) {
  PromptOptions().ConfirmHardwareRemoval = true;
  AddBoo(3, 1000, 0).SetComment("");
  // The question ends with the item's name and its comment in parentheses, so an empty comment
  // leaves "boo3 ()". AddBoo writes the slot as one digit in the name, while the tree key boo03
  // uses two.
  ui.ExpectMsg("Are you sure you wish to remove this item?\r\n\r\nboo3 ()", platform::MsgResult::No);
  EXPECT_FALSE(RemoveItem(s, "boo03", engine, Context()));
  // A question the program's end cut short is declined: nothing is removed.
  ui.ExpectMsg("Are you sure", platform::MsgResult::Cancel);
  EXPECT_FALSE(RemoveItem(s, "boo03", engine, Context()));
  EXPECT_EQ(s.PowerBoosterCount(), 1);
  s.PowerBoosterAt(3).SetInUse(true);
  // The in-use check comes after the question, so even a Yes ends in a second box and the booster
  // stays in the list.
  ui.ExpectMsg("Are you sure", platform::MsgResult::Yes).ExpectMsg("This piece of hardware is currently in use!");
  EXPECT_FALSE(RemoveItem(s, "boo03", engine, Context()));
  EXPECT_EQ(s.PowerBoosterCount(), 1);
}

// An item flagged as created in the engine is deleted there before its slot is emptied. A unit's
// engine id is its slot and an analyser's is 100 plus its slot, so fra05 becomes "Delete 105".
TEST_F(CommandsTest, RemoveDeletesInTheEngineFirst) {
  struct Case {
    std::string key;
    std::string engineError;
    bool removed;
    std::string call;
  } cases[] = {
      {"btu02", "", true, "Delete 2"},
      {"fra05", "", true, "Delete 105"},
      {"btu02", "Instrument does not exist. ID (2)", true, "Delete 2"},
      {"fra05", "The engine is busy", false, "Delete 105"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.engineError);
    ClearList();
    AddUnit(2).SetCreatedInActiveX(true);
    AddFra(5, 2, 0).SetCreatedInActiveX(true);
    engine.calls.clear();
    // The error that the instrument does not exist still lets the removal go on, as the engine has
    // nothing left to delete. The busy error shows a box and leaves the slot filled.
    engine.deleteError = c.engineError;
    if (!c.removed) ui.ExpectMsg("could not be removed from the instrument engine");
    EXPECT_EQ(RemoveItem(s, c.key, engine, Context()), c.removed);
    ui.VerifyAllShown();
    EXPECT_EQ(engine.calls, std::vector<std::string>{c.call});
    const ItemRef item = ItemOfKey(c.key);
    // The cast gives both branches of the conditional the same base type, so one blank-name check
    // serves units and analysers.
    hardware::ItemRecord& r = item.kind == ItemKind::Unit ? static_cast<hardware::ItemRecord&>(s.UnitAt(2)) : s.FraAt(5);
    EXPECT_EQ(TrimString(r.Name()).empty(), c.removed);
  }
}

// Load supplies a default unit when hardware.cfg is missing, so an emptied list stays empty only
// if the file remains and is rewritten without the unit. The session is opened before the removal
// so that Close sees a change.
TEST_F(CommandsTest, RemovingTheLastItemKeepsTheFile) {
  AddUnit(0);
  ASSERT_TRUE(s.Save());
  HardwareSession session(platform::ui(), s);
  EXPECT_TRUE(RemoveItem(s, "btu00", engine, Context()));
  EXPECT_TRUE(std::filesystem::exists(SystemClass::HardwareFilePath(GetPathMyData())));
  EXPECT_EQ(s.UnitCount(), 0);
  EXPECT_TRUE(session.Close());
  ClearList();
  s.Load();
  EXPECT_TRUE(TrimString(s.UnitAt(0).Name()).empty());
}

// Mode 0 is Ethernet and mode 1 is GPIB. A change empties units and analysers but keeps boosters.
// Choosing the current mode asks nothing, and a No, a running experiment or an analyser in use
// leaves the list as it was.
TEST_F(CommandsTest, ModeChange) {
  struct Case {
    int16_t from, to;
    platform::MsgResult answer;
    bool running, inUse;
    std::vector<std::string> messages;
    bool changed;
  } cases[] = {
      {0, 0, platform::MsgResult::Yes, false, false, {}, false},
      {0, 1, platform::MsgResult::No, false, false, {"clear all existing Ethernet hardware"}, false},
      {0, 1, platform::MsgResult::Yes, true, false, {"cannot be changed whilst experiments are running"}, false},
      {0, 1, platform::MsgResult::Yes, false, true, {"Ethernet hardware", "(ID: fra3) is currently in use!"}, false},
      {1, 0, platform::MsgResult::Yes, false, false, {"clear all existing GPIB hardware"}, true},
      {0, 1, platform::MsgResult::Yes, false, false, {"Ethernet hardware"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    ClearList();
    s.SetCommsMode(c.from);
    AddUnit(0);
    AddUnit(1).SetGpibAddress(30);
    AddFra(0, 0, 0, c.from == 1 ? 2 : 11);
    AddFra(3, 0, 1, c.from == 1 ? 3 : 10).SetInUse(c.inUse);
    AddBoo(0, 0, 2);
    s.UnitAt(0).SetCreatedInActiveX(true);
    // The run count lives outside the fixture, so the matching RunEnded below is needed or the
    // next cases would also be refused as running.
    if (c.running) Runs().RunStarted();
    engine.calls.clear();
    // The case's answer goes to the first box, and a second box, such as the in-use notice for
    // fra3, gets OK.
    for (size_t i = 0; i < c.messages.size(); ++i)
      ui.ExpectMsg(c.messages[i], i == 0 ? c.answer : platform::MsgResult::OK);
    EXPECT_EQ(ChangeCommsMode(s, c.to, engine, Context()), c.changed);
    if (c.running) Runs().RunEnded();
    ui.VerifyAllShown();
    EXPECT_EQ(s.CommsMode(), c.changed ? c.to : c.from);
    const bool emptied = c.changed;
    EXPECT_EQ(TrimString(s.UnitAt(1).Name()).empty(), emptied);
    EXPECT_EQ(TrimString(s.FraAt(0).Name()).empty(), emptied);
    EXPECT_EQ(s.UnitCount(), emptied ? 0 : 2);
    EXPECT_EQ(s.FraCount(), emptied ? 0 : 2);
    EXPECT_EQ(s.PowerBoosterCount(), 1);
    // The engine gets a single Abort and no Delete calls, yet the created flag must be cleared.
    EXPECT_EQ(s.UnitAt(0).CreatedInActiveX(), !c.changed);
    EXPECT_EQ(engine.calls, c.changed ? std::vector<std::string>{"Abort"} : std::vector<std::string>{});
  }
}

// Text that is empty or not a number reads as not known. The values 9, 17, 25 and 57 are 1 plus 8,
// 16, 24 and 56, and give one to four voltage cards beside the temperature card.
TEST(OptionCards, Text) {
  struct Case {
    std::string options, text;
  } cases[] = {
      {"", "<Not known>"},
      {"x1", "<Not known>"},
      {"0", "No option cards fitted"},
      {"8", "No option cards fitted"},
      {"1", "Temperature option card fitted, no voltage option cards fitted"},
      {"9", "Temperature option card fitted, 1 voltage option card fitted"},
      {"17", "Temperature option card fitted, 2 voltage option cards fitted"},
      {"25", "Temperature option card fitted, 3 voltage option cards fitted"},
      {"57", "Temperature option card fitted, 4 voltage option cards fitted"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetOptionCardString(c.options), c.text) << c.options;
}

// Model 3 answers with week/year, while models 2 and 4 give a year alone and the week becomes "?".
// Two-digit years turn over after 50: 50 is read as 2050 and 51 as 1951. An unreadable year gives
// no result at all, even when the week is readable.
TEST(FraCalibration, WeekAndYear) {
  struct Case {
    int16_t model;
    std::string response;
    bool ok;
    std::string week;
    int year;
    std::string place;
  } cases[] = {
      {2, "05 LAB1", true, "?", 2005, "LAB1"},
      {4, "50 X", true, "?", 2050, "X"},
      {2, "51 X", true, "?", 1951, "X"},
      {3, "12/51 PLACE", true, "12", 1951, "PLACE"},
      {3, "12/?? PLACE", false, "", 0, ""},
      {2, "?? PLACE", false, "", 0, ""},
      {2, "", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    auto cal = ParseFraCalibration(c.model, c.response);
    ASSERT_EQ(cal.has_value(), c.ok);
    if (!cal) continue;
    EXPECT_EQ(cal->week, c.week);
    EXPECT_EQ(cal->year, c.year);
    EXPECT_EQ(cal->place, c.place);
  }
}

// Get Info creates the instrument in the engine on first use, remembers that in the item's flag,
// and then reads the texts. The steps below build on one another: later calls rely on the flag set
// by the first.
TEST_F(CommandsTest, GetInfo) {
  AddUnit(1, "cell-rig");
  AddTmp(0, 1, 0);
  ui.ExpectMsg("Information for unit 'cell-rig'\r\n\r\nID : Galvora 7350\r\nFirmware version : 1.6\r\n"
               "Hardware options : Temperature option card fitted, no voltage option cards fitted\r\n"
               "Hardware status : 0\r\nCalibration info : Date : 14 March 2023, Place : ");
  GetInfo(s, "btu01mch02", engine, Context());
  ASSERT_EQ(engine.calls.size(), 2u);
  EXPECT_EQ(engine.calls[0], "Create 1 board 4 address " + std::to_string(s.UnitAt(1).IpAddress()) + " type 2 port 7350");
  EXPECT_EQ(engine.calls[1], "Info 1");
  EXPECT_TRUE(s.UnitAt(1).CreatedInActiveX());
  // Element 3 is the text shown above as 14 March 2023. When it is empty, formatting fails after
  // the engine call has succeeded, and the user gets the retrieval error.
  engine.info[3] = "";  // no calibration place
  ui.ExpectMsg("An error occurred whilst retrieving the instrument information");
  GetInfo(s, "btu01", engine, Context());
  EXPECT_EQ(engine.calls.back(), "Info 1");  // created once only
  ui.ExpectMsg("No calibration information available for this device");
  GetInfo(s, "tmp00", engine, Context());
  GetInfo(s, "pc", engine, Context());
  // Clearing the flag forces another create. Its failure must leave the flag false, so that a
  // later Get Info tries again.
  s.UnitAt(1).SetCreatedInActiveX(false);
  engine.createError = "Failed to create Instrument";
  ui.ExpectMsg("An error occurred whilst connecting to the instrument");
  GetInfo(s, "btu01", engine, Context());
  EXPECT_FALSE(s.UnitAt(1).CreatedInActiveX());
  // The busy state has to be released on the failing paths too, including those where the engine
  // throws.
  EXPECT_EQ(ui.busyDepth, 0);
}

// A session compares the list with its state when the session was opened. The unit added
// beforehand is therefore no change, and the first Close writes no file.
TEST_F(CommandsTest, ClosingWritesOnlyAChangedList) {
  AddUnit(0);
  {
    HardwareSession session(platform::ui(), s);
    EXPECT_FALSE(session.Changed());
    EXPECT_TRUE(session.Close());
    EXPECT_FALSE(std::filesystem::exists(SystemClass::HardwareFilePath(GetPathMyData())));
  }
  {
    HardwareSession session(platform::ui(), s);
    s.SetCommsMode(1);
    EXPECT_TRUE(session.Changed());
    EXPECT_TRUE(session.Close());
    EXPECT_TRUE(std::filesystem::exists(SystemClass::HardwareFilePath(GetPathMyData())));
  }
  // ClearList sets the mode back to 0, so reading 1 after Load proves that the value came from the
  // file.
  ClearList();
  s.Load();
  EXPECT_EQ(s.CommsMode(), 1);
  EXPECT_FALSE(TrimString(s.UnitAt(0).Name()).empty());
  HardwareSession reopened(platform::ui(), s);
  EXPECT_FALSE(reopened.Changed());
}

TEST_F(CommandsTest, AFailedSaveOffersRetryOrCloseWithoutSaving) {
  AddUnit(0);
  HardwareSession session(platform::ui(), s);
  s.SetCommsMode(1);
  // The parent folders do not exist, so each attempt to write fails. The fixture's destructor
  // restores the path.
  DataFolderPath() = (std::filesystem::path(dir.Path()) / "missing" / "deeper").string();
  ui.ExpectMsg("An error occurred whilst trying to save the system hardware list")
      .ExpectMsg("The hardware list has not been saved", platform::MsgResult::Retry)
      .ExpectMsg("An error occurred whilst trying to save the system hardware list")
      .ExpectMsg("The hardware list has not been saved", platform::MsgResult::Cancel);
  // Retry runs the save once more and fails again; Cancel gives up saving, and Close still returns
  // true so that the window can go.
  EXPECT_TRUE(session.Close());
}

TEST_F(CommandsTest, AListThatCouldNotBeReadIsNotReplacedWithoutAsking) {
  {
    std::FILE* f = std::fopen(SystemClass::HardwareFilePath(GetPathMyData()).c_str(), "wb");
    std::fputs("Galvora_System                  5               \x01", f);
    std::fclose(f);
  }
  ui.ExpectMsg("");  // the load's own message
  s.Load();
  ui.VerifyAllShown();
  ASSERT_TRUE(s.KeepsUnreadFileAside());
  HardwareSession session(platform::ui(), s);
  // Adding the unit after the session is opened makes the list differ, so Close has something to
  // write over the unreadable file.
  AddUnit(3);
  ui.ExpectMsg("could not be read", platform::MsgResult::Cancel);
  // Cancel here keeps the window open, unlike in the failed-save question. Only Yes lets the save
  // go on, with the old file kept under the added .bad ending.
  EXPECT_FALSE(session.Close());
  ui.ExpectMsg("could not be read", platform::MsgResult::Yes);
  EXPECT_TRUE(session.Close());
  EXPECT_TRUE(std::filesystem::exists(SystemClass::HardwareFilePath(GetPathMyData()) + ".bad"));
}

TEST_F(CommandsTest, GpibAnalyserCalibration) {
  struct FakeGpib : FraGpibService {
    bool initialises = true;
    std::string response;
    bool FraInitialise(int16_t) override { return initialises; }
    std::string FraGetCal(int16_t) override { return response; }
  } gpib;
  // Locals are destroyed in reverse order, so this registration ends before the fake it points to.
  app::ScopedService<FraGpibService> use(&gpib);
  s.SetCommsMode(1);
  AddUnit(0);
  // The cases follow the order of the steps: initialise, check the model, fetch the response,
  // parse it. Models 0 and 1 have no calibration record, and a year that cannot be parsed ends in
  // the general connection error.
  struct Case {
    int16_t model;
    bool initialises;
    std::string response, message;
  } cases[] = {
      {3, false, "", "An error occured whilst trying to initialise the FRA"},
      {0, true, "", "No calibration information available for this FRA type"},
      {1, true, "", "No calibration information available for this FRA type"},
      {2, true, "", "The calibration information could not be retrieved for this FRA"},
      {2, true, "05 SITE", "Calibration information for FRA on card 1, address 12\r\n\r\nWeek : ?\r\nYear : 2005\r\nPlace : SITE"},
      {3, true, "12/51 SITE", "Week : 12\r\nYear : 1951"},
      {4, true, "x5 SITE", "An error occurred whilst connecting to the instrument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    // Each case refills slot 0 without clearing the list, so the created flag from the first case
    // persists. That is why one Create is expected after all cases, with id 100 for slot 0.
    FraClass& f = AddFra(0, 0, -1, c.model);
    f.SetCardNumber(1);
    f.SetGpibAddress(12);
    gpib.initialises = c.initialises;
    gpib.response = c.response;
    ui.ExpectMsg(c.message);
    GetInfo(s, "fra00", engine, Context());
    ui.VerifyAllShown();
  }
  EXPECT_EQ(engine.calls.front(), "Create 100 board 1 address 12 type 1 port 0");
  EXPECT_EQ(engine.calls.size(), 1u);  // created once, never asked for the unit's texts
}
