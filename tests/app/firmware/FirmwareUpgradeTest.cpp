/*
 * Runs UpgradeRun from the file checks to the closing message over a scripted port and Ui, with
 * seven good firmware files in a temporary folder. A test first scripts the unit's replies and the
 * user's answers, then calls SendUpgrade once and compares the boxes shown, the port's opens and
 * closes, the viewed log and the busy state. Bench and fixture are separate types, so a table can
 * give each case a bench of its own. The chooser tests need no run: they check the dialog options,
 * the text put in the box, the port selection and the starting folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FirmwareTestKit.h"
#include "firmware/FirmwareUpgrade.h"
#include "platform/MsgBoxTypes.h"
#include "shared/Folders.h"
#include "shared/ProjectPaths.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScriptedSerial.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using firmware::Configuration;
using firmware::FirmwareBox;
using platform::MsgResult;

namespace {

using firmwaretest::kGoodSRecords;

// Everything one run needs: a fake clock and timers, the scripted Ui and
// port (the bench), and seven good firmware files.
struct UpgradeBench : firmwaretest::ScriptedBench {
  // Writing the set needs the folder, so dir must stay declared above cfg; members are built in
  // the order of their declaration, whatever this list says.
  UpgradeBench() : cfg(firmwaretest::WriteFirmwareSet(dir, 3)) {}
  // The first three replies end in ~. The reply to b has none, as its reading ends at the first p,
  // and it comes 100 ms later.
  void AnswerMonitor(const std::string& bootReply = "Running main app\r\n") {
    port.OnLine("!Q", "Boot monitor\r\n~").OnLine("goram", "~").OnLine("fclean", "~").OnLine("b", bootReply, 100);
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> t;
    for (const auto& p : ui.shown) t.push_back(p.title);
    return t;
  }

  testsupport::TempDir dir;
  Configuration cfg;
  std::vector<std::string> viewed;
  // Declared last because it is handed the port, Ui, clock and folder. Its callback holds this, so
  // a bench must not be moved or copied while the run can call it.
  firmware::UpgradeRun run{port, ui, clock, firmware::BootTimings{}, dir / "ErrLog.txt",
                           [this](const std::string& p) { viewed.push_back(p); }};
};

class UpgradeTest : public ::testing::Test, public UpgradeBench {};

// Each case spoils one thing and expects exactly one box and an untouched port. The first case has
// both a missing file and an empty box, and must name the empty box, which shows that the boxes
// are checked before the disk is looked at.
TEST_F(UpgradeTest, NothingIsOpenedUntilEveryFileIsThereAndWellFormed) {
  struct Case {
    const char* name;
    std::function<void(Configuration&)> change;
    std::string message;
    std::string title;
  } cases[] = {
      {"an empty box before any existence check",
       [](Configuration& c) {
         c.MarshallingCode = "/nowhere/x.s19";
         c.OpChannelCode = "";
       },
       "You must specify all four filenames", ""},
      {"missing marshalling file", [](Configuration& c) { c.MarshallingCode += ".old"; },
       " does not exist.", "File Verification Failure"},
      {"missing temperature .mdm",
       [this](Configuration&) { std::filesystem::remove(dir / "tmp.mdm"); },
       "tmp.mdm does not exist.", "File Verification Failure"},
      {"one wrong checksum digit", [this](Configuration&) { dir.Write("op.mdm", "S1040010AA41\r\nS9030000FD\r\n"); },
       "op.mdm, line 2: the checksum is wrong.", "File Verification Failure"},
      {"a file with no data", [this](Configuration&) { dir.Write("main.mpm", ""); },
       "main.mpm: the file holds no data record.", "File Verification Failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings are changed in a copy, while changes on disk last beyond the case.
    Configuration changed = cfg;
    c.change(changed);
    ui.ExpectMsg(c.message);
    ui.shown.clear();
    run.SendUpgrade(changed, 3);
    ui.VerifyAllShown();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_NE(ui.shown[0].text.find(c.message), std::string::npos) << ui.shown[0].text;
    // An empty title in the table means that the title isn't checked.
    if (!c.title.empty()) {
      EXPECT_EQ(ui.shown[0].title, c.title);
    }
    EXPECT_EQ(port.opens, 0);
    EXPECT_EQ(port.written, "");
    // The cases share one folder, so the files they removed or overwrote are made good again.
    // Without this the next case would stop at the old fault. A new case that spoils another file
    // needs its line here.
    dir.Write("tmp.mdm", kGoodSRecords);
    dir.Write("op.mdm", kGoodSRecords);
    dir.Write("main.mpm", kGoodSRecords);
  }
}

TEST_F(UpgradeTest, PortThatWillNotOpen) {
  port.openOk = false;
  ui.ExpectMsg("Could not open COM Port!");
  // Asks for port 2 although the settings say 3: the argument decides which port is opened.
  run.SendUpgrade(cfg, 2);
  EXPECT_EQ(port.openedPort, 2);
  EXPECT_EQ(Titles(), std::vector<std::string>{"COM Port Error"});
  // A failed start must clear the busy state, or later upgrades would be ignored.
  EXPECT_FALSE(run.Busy());
}

// The port is opened before the checklist appears, so Cancel has to close it again. Nothing may
// have been sent by then.
TEST_F(UpgradeTest, CancelOnTheChecklistClosesThePort) {
  ui.ExpectMsg("- Ensure that the 7350 unit is switched off.\n- Connect serial cable to COM3 and the 7350 unit.\n"
               "- Switch the 7350 unit on, then click OK within a few seconds.",
               MsgResult::Cancel);
  run.SendUpgrade(cfg, 3);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Preparation Checklist"});
  EXPECT_EQ(ui.shown[0].buttons, platform::MsgButtons::OKCancel);
  EXPECT_EQ(port.opens, 1);
  EXPECT_EQ(port.closes, 1);
  EXPECT_EQ(port.written, "");
  EXPECT_FALSE(run.Busy());
}

// Whatever the outcome, a run opens the port once, closes it once and ends neither busy nor with a
// busy indication left on the Ui.
TEST_F(UpgradeTest, RunsEndAsTheUserAndTheUnitDecide) {
  struct Case {
    const char* name;
    std::function<void(UpgradeBench&)> script;
    std::vector<std::string> titles;
    bool logViewed;
  } cases[] = {
      {"no boot monitor", [](UpgradeBench& t) { t.ui.ExpectMsg("Switch the 7350 unit on").ExpectMsg("Unable to initiate"); },
       {"Preparation Checklist", "Boot Loader Error"}, false},
      {"boot declined",
       [](UpgradeBench& t) {
         t.AnswerMonitor();
         t.ui.ExpectMsg("Switch the 7350 unit on").ExpectMsg("Do you wish to boot the 7350?", MsgResult::No).ExpectMsg(
             "You may switch off the 7350.");
       },
       {"Preparation Checklist", "Serial Programming Complete", "Serial Programming Complete"}, false},
      {"all channels booted",
       [](UpgradeBench& t) {
         t.AnswerMonitor();
         t.ui.ExpectMsg("Switch the 7350 unit on").ExpectMsg("Do you wish", MsgResult::Yes).ExpectMsg(
             "All channels have booted successfully.");
       },
       {"Preparation Checklist", "Serial Programming Complete", "All Channels Booted Successfully"}, false},
      {"channels failed, log viewed",
       [](UpgradeBench& t) {
         // The channel line follows an extra LF, so the gathering must get past an empty line to
         // find it.
         t.AnswerMonitor("Running main app\r\n\nChannel 6 DSP not responding\r\n");
         t.ui.ExpectMsg("Switch the 7350 unit on")
             .ExpectMsg("Do you wish", MsgResult::Yes)
             .ExpectMsg("One or more channels have not booted.\nWould you like to view error messages?",
                        MsgResult::Yes);
       },
       {"Preparation Checklist", "Serial Programming Complete", "Failed To Boot All Channels"}, true},
      {"port fails during the wake-up",
       [](UpgradeBench& t) {
         // The first line sent, !Q, already fails. The box still speaks of an S-Record, though
         // none has been sent by then.
         t.port.failAtLine = 0;
         t.ui.ExpectMsg("Switch the 7350 unit on").ExpectMsg("Error occurred while attempting to transmit S-Record!");
       },
       {"Preparation Checklist", "S-Record Error"}, false},
      {"no ~ after fclean",
       [](UpgradeBench& t) {
         // Leaves out a reply to fclean, so its response times out after goram has been answered.
         t.port.OnLine("!Q", "Boot monitor\r\n~").OnLine("goram", "~");
         t.ui.ExpectMsg("Switch the 7350 unit on").ExpectMsg("Did not receive ~ response to 'fclean' command");
       },
       {"Preparation Checklist", "Comms Error"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bench per case, apart from the fixture's own, so no reply, box or viewed log carries
    // over. It puts its own clock and Ui in use while it lasts.
    UpgradeBench t;
    c.script(t);
    t.run.SendUpgrade(t.cfg, 3);
    t.ui.VerifyAllShown();
    EXPECT_EQ(t.Titles(), c.titles);
    EXPECT_EQ(t.viewed.size(), c.logViewed ? 1u : 0u);
    if (c.logViewed) {
      EXPECT_EQ(t.viewed[0], t.dir / "ErrLog.txt");
    }
    EXPECT_EQ(t.port.opens, 1);
    EXPECT_EQ(t.port.closes, 1);
    EXPECT_FALSE(t.run.Busy());
    EXPECT_EQ(t.ui.busyDepth, 0);
    // These two runs break off with an error and aren't held to a last status. A unit without a
    // boot monitor isn't among them: that run ends on "Programming Complete..." as well.
    const bool complete = std::string(c.name) != "port fails during the wake-up" && std::string(c.name) != "no ~ after fclean";
    if (complete) {
      EXPECT_EQ(t.ui.statusTexts.back(), "Programming Complete...");
    }
  }
}

TEST_F(UpgradeTest, SendUpgradeDuringARunDoesNothing) {
  AnswerMonitor();
  ui.ExpectMsg("Switch the 7350 unit on").ExpectMsg("Do you wish", MsgResult::No).ExpectMsg("You may switch off");
  int clicks = 0;
  // The Ui runs this each time the run lets events through, like a user clicking the button again.
  // The inner call must return at once; otherwise it would open the port a second time or nest
  // without end.
  ui.click = [&] {
    ++clicks;
    EXPECT_TRUE(run.Busy());
    run.SendUpgrade(cfg, 3);
  };
  run.SendUpgrade(cfg, 3);
  // Taken off before the test goes on, because the click expects a busy run and refers to a local
  // counter.
  ui.click = nullptr;
  // Without at least one click in the middle of the run, the checks below would prove nothing.
  EXPECT_GT(clicks, 0);
  EXPECT_EQ(port.opens, 1);
  EXPECT_FALSE(run.Busy());
}

TEST(FirmwareChoosers, DialogsAndBoxTexts) {
  auto marsh = firmware::ChooserOptions(FirmwareBox::Marshalling, "/fw/rel/m.s19");
  EXPECT_EQ(marsh.title, "Choose an S-Record to download");
  // The filter is a chain of pairs, the text shown and then its pattern, each closed by a bar.
  EXPECT_EQ(marsh.filter, "S-Record Releases (*.s19)|*.s19|S-Record Debug (*.dbg)|*.dbg|");
  EXPECT_EQ(marsh.initialDir, "/fw/rel");
  EXPECT_EQ(marsh.fileName, "/fw/rel/m.s19");
  EXPECT_TRUE(marsh.fileMustExist);
  auto temp = firmware::ChooserOptions(FirmwareBox::TempDsp, "");
  EXPECT_EQ(temp.title, "Choose a Temperature Channel DSP S-Record");
  EXPECT_EQ(temp.filter, "Prg mem files (*.mpm)|*.mpm|");
  // An empty box never leaves the dialog in the working folder.
  EXPECT_FALSE(temp.initialDir.empty());
  EXPECT_EQ(firmware::ChooserOptions(FirmwareBox::MainDsp, "").title, "Choose a Main Channel DSP S-Record");
  EXPECT_EQ(firmware::ChooserOptions(FirmwareBox::OptionDsp, "").title, "Choose an Option Channel DSP S-Record");

  EXPECT_EQ(firmware::ChosenBoxText(FirmwareBox::Marshalling, "/fw/m.dbg"), "/fw/m.dbg");
  // A DSP box drops the extension because its text stands for the .mpm and .mdm pair, while the
  // marshalling box keeps the full name. Just the last extension goes, so the dot in the folder
  // "v1.2" survives.
  EXPECT_EQ(firmware::ChosenBoxText(FirmwareBox::MainDsp, "/fw/main.mpm"), "/fw/main");
  EXPECT_EQ(firmware::ChosenBoxText(FirmwareBox::OptionDsp, "/fw/v1.2/op.mpm"), "/fw/v1.2/op");

  // Ports 1 and 4 are kept as stored, while 0, 5 and -3 fall back to 1.
  for (auto [stored, selected] : std::vector<std::pair<int, int>>{{1, 1}, {4, 4}, {0, 1}, {5, 1}, {-3, 1}})
    EXPECT_EQ(firmware::SelectedPort(stored), selected) << stored;
}

}  // namespace

// A chooser whose box is empty starts in the project's folder, else where
// the firmware files already chosen lie, else in the documents folder; a
// box with a file starts in that file's folder.
TEST(FirmwareChoosers, AnEmptyBoxStartsInTheProjectElseWhereTheLastFirmwareLies) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "project");
  std::filesystem::create_directories(dir / "fw");
  const std::string project = dir / "project";
  const struct {
    bool inProject;
    std::string box, last, start;
  } cases[] = {
      {true, "", dir / "fw", project},
      {false, "", dir / "fw", dir / "fw"},
      {false, "", dir / "gone", GetPathSpecialfolder(CSIDL_PERSONAL)},
      {true, dir / "fw/m.mpm", "", dir / "fw"},
  };
  for (const auto& c : cases) {
    // The provider refers to this loop's case and to a local path, so the previous one is put back
    // before the next case and before the test ends.
    auto previous = SetProjectFolderProvider([&] { return c.inProject ? project : std::string(); });
    EXPECT_EQ(firmware::ChooserOptions(FirmwareBox::MainDsp, c.box, c.last).initialDir, c.start) << c.box << c.last;
    SetProjectFolderProvider(previous);
  }
}
