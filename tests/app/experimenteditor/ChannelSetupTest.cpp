// The channel settings dialog's model: filling its fields from a channel
// and the project's schedules, writing them back after OK, and Browse
// offering a schedule file to the project.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "experimenteditor/ExpChannel.h"
#include "hardware/MainCh.h"
#include "platform/MsgBoxTypes.h"
#include "session/CurrentSettings.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "platform/CurrentUi.h"

using expedit::BrowseOutcome;
using expedit::ChannelSetup;
using platform::MsgResult;

namespace {

// Takes a channel's settings through the dialog's model and back: FillChannelSetup or
// ChannelSetupFromProject turns a MainChannelClass into a ChannelSetup, and StoreChannelSetup
// writes such a setup to a channel. SetSchedules prepares the session's project, from which
// ProjectScheduleEntries draws the list on offer, and Channel gives a channel known values to
// compare with. The Browse tests hand a chosen file, or a cancelled choice, to the project with
// scripted answers and then read the project's schedules again. The project is shared by all cases
// of a test, so a table whose cases change it has to set it anew for each one.
class ChannelSetupTest : public exptest::EditorFixture {
 protected:
  static void SetSchedules(const std::vector<std::string>& entries) {
    ProjectClass& p = Project();
    // Assigning through the reference resets the session's own project, so schedules filed by an
    // earlier case cannot show up in the next.
    p = ProjectClass();
    // Filing placeholders gives the list its storage places.
    for (size_t i = 0; i < entries.size(); ++i) {
      // Numbered names keep the placeholders distinct, which the entries need not be: the first
      // test stores "\\b.tsc" twice.
      std::string place = "\\place" + std::to_string(i) + ".tsc";
      p.AddFile(place, "", false, false, "Galvora_Schedule");
    }
    // With no entries both loops are skipped and this leaves a count of 0, the empty project list.
    p.SetScheduleCount(static_cast<int16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      // SetSchedule takes no position and writes where the index points, so the index has to be
      // set before each write.
      p.SetScheduleIndex(static_cast<int16_t>(i));
      p.SetSchedule(entries[i]);
    }
  }
  // Volume, weight and capacity get three different values so that a mix-up between them shows.
  // The same reference is returned, which lets a call stand directly as an argument.
  static MainChannelClass& Channel(MainChannelClass& ch, bool configured, const std::string& schedule) {
    ch.SetConfigured(configured);
    ch.SetScheduleFilename(schedule);
    ch.SetRepeat(true);
    ch.SetRepetitions(7);
    ch.SetVolume(0.25f);
    ch.SetWeight(1.5f);
    ch.SetCapacity(2.2f);
    ch.SetWeGrounded(false);
    return ch;
  }
};

TEST_F(ChannelSetupTest, ProjectListDropsParentPrefixesAndEmptyEntriesKeepsDuplicates) {
  // Four stored entries give three listed ones: the bracketed parent is cut from the first, the
  // blank one goes, and the two equal ones both stay, in their stored order.
  SetSchedules({"[\\exp1.exp]\\cells\\a.tsc", "  ", "\\b.tsc", "\\b.tsc"});
  EXPECT_EQ(expedit::ProjectScheduleEntries(Project()), (std::vector<std::string>{"\\cells\\a.tsc", "\\b.tsc", "\\b.tsc"}));
}

TEST_F(ChannelSetupTest, FillSelectsTheChannelsScheduleOrTheFirstEntry) {
  // "\\cells\\b.tsc" stands at 1 and 2; the expected selection of 1 shows that the first match is
  // taken.
  const std::vector<std::string> list{"\\a.tsc", "\\cells\\b.tsc", "\\cells\\b.tsc"};
  struct Case {
    const char* what;
    bool configured;
    std::string schedule;
    std::vector<std::string> schedules;
    // Position in the schedules: 0 when the channel's own schedule is not listed, -1 when there is
    // nothing to select.
    int selected;
    bool repeat;
    const char* repetitions;
  };
  const Case cases[] = {
      {"configured, its schedule listed (padded)", true, "\\cells\\b.tsc   ", list, 1, true, "7"},
      {"configured, its schedule gone from the project", true, "\\gone.tsc", list, 0, true, "7"},
      {"configured, case differs", true, "\\A.tsc", list, 0, true, "7"},
      {"not used keeps the dialog's repeat settings", false, "\\cells\\b.tsc", list, 0, false, "0"},
      {"empty project list", true, "\\a.tsc", {}, -1, true, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainChannelClass ch;
    const ChannelSetup s = expedit::FillChannelSetup(Channel(ch, c.configured, c.schedule), c.schedules, UserDecimalChar());
    EXPECT_EQ(s.configured, c.configured);
    EXPECT_EQ(s.selected, c.selected);
    EXPECT_EQ(s.repeat, c.repeat);
    EXPECT_EQ(s.entries.repetitions, c.repetitions);
    // These three are filled for a channel not used as well, unlike repeat and repetitions, which
    // then stay at false and "0" although the channel holds true and 7.
    EXPECT_EQ(s.entries.volume, "0.25");
    EXPECT_EQ(s.entries.weight, "1.5");
    EXPECT_EQ(s.entries.capacity, "2.2");
    EXPECT_FALSE(s.weGrounded);
  }
}

TEST_F(ChannelSetupTest, EmptyProjectIsToldAndTheDialogStillFills) {
  // Scripted ahead of the call because the message comes up while the setup is being built; the
  // fill then goes on with an empty list.
  ui.ExpectMsg("No schedule files were found in this project.");
  MainChannelClass ch;
  const ChannelSetup s = expedit::ChannelSetupFromProject(platform::ui(), Channel(ch, true, "\\a.tsc"), Project(), UserDecimalChar());
  EXPECT_TRUE(s.schedules.empty());
  EXPECT_EQ(s.selected, -1);
}

TEST_F(ChannelSetupTest, StoreWritesEveryFieldAlsoForAChannelNotUsed) {
  struct Case {
    const char* what;
    ChannelSetup setup;
    bool configured;
    const char* schedule;
  };
  const Case cases[] = {
      {"runs the second schedule",
       {.configured = true, .schedules = {"\\a.tsc", "\\b.tsc"}, .selected = 1, .repeat = true,
        .entries = {"12", "2", "3", "4.5"}, .weGrounded = true},
       true, "\\b.tsc"},
      {"not used keeps the selected schedule",
       {.configured = false, .schedules = {"\\a.tsc"}, .selected = 0, .repeat = true,
        .entries = {"12", "2", "3", "4.5"}, .weGrounded = true},
       false, "\\a.tsc"},
      {"empty list stores an empty name",
       {.configured = true, .schedules = {}, .selected = -1, .repeat = true, .entries = {"12", "2", "3", "4.5"},
        .weGrounded = true},
       true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainChannelClass ch;
    // The channel starts with the opposite configured flag, another schedule, 7 repetitions and
    // weGrounded false, so the values checked below for these can only come from the store.
    Channel(ch, !c.configured, "\\old.tsc");
    expedit::StoreChannelSetup(c.setup, ch, UserDecimalChar());
    EXPECT_EQ(ch.Configured(), c.configured);
    EXPECT_EQ(TrimString(ch.ScheduleFilename()), c.schedule);
    EXPECT_TRUE(ch.Repeat());
    EXPECT_EQ(ch.Repetitions(), 12);
    // The entries are given by position as repetitions, weight, volume, capacity: of {"12", "2",
    // "3", "4.5"} the "2" is the weight and the "3" the volume.
    EXPECT_FLOAT_EQ(ch.Weight(), 2);
    EXPECT_FLOAT_EQ(ch.Volume(), 3);
    EXPECT_FLOAT_EQ(ch.Capacity(), 4.5f);
    EXPECT_TRUE(ch.WeGrounded());
  }
}

TEST_F(ChannelSetupTest, FillThenStoreKeepsTheChannel) {
  // The channel uses the second schedule, so falling back to the first entry on the way would be
  // noticed.
  SetSchedules({"\\a.tsc", "\\b.tsc"});
  MainChannelClass before;
  Channel(before, true, "\\b.tsc");
  MainChannelClass after;
  expedit::StoreChannelSetup(expedit::ChannelSetupFromProject(platform::ui(), before, Project(), UserDecimalChar()), after, UserDecimalChar());
  EXPECT_EQ(after.Configured(), before.Configured());
  EXPECT_EQ(TrimString(after.ScheduleFilename()), "\\b.tsc");
  EXPECT_EQ(after.Repeat(), before.Repeat());
  EXPECT_EQ(after.Repetitions(), before.Repetitions());
  // Compared exactly although the numbers travel as text: 0.25, 1.5 and 2.2 must be read back as
  // the same single values.
  EXPECT_EQ(after.Volume(), before.Volume());
  EXPECT_EQ(after.Weight(), before.Weight());
  EXPECT_EQ(after.Capacity(), before.Capacity());
  EXPECT_EQ(after.WeGrounded(), before.WeGrounded());
}

TEST_F(ChannelSetupTest, BrowseChecksTheFileTypeAndOffersToAddTheSchedule) {
  const std::string schedule = MakeFile("cycle.tsc", "Galvora_Schedule", "rest");
  const std::string other = MakeFile("graph.gra", "Galvora_Graph", "rest");
  // The project lists schedules by relative path while the chosen file is given in full, so this
  // form serves both to fill the list beforehand and to look the file up afterwards.
  const std::string relative = CreateRelativePath(schedule);
  struct Case {
    const char* what;
    std::string chosen;
    std::vector<std::string> before;
    const char* message;
    MsgResult answer;
    BrowseOutcome outcome;
    bool listed;
  };
  const Case cases[] = {
      {"another file type", other, {}, "The file you have chosen is not a Galvora Schedule file", MsgResult::OK,
       BrowseOutcome::NotASchedule, false},
      {"already in the project asks nothing", schedule, {relative}, nullptr, MsgResult::OK,
       BrowseOutcome::AlreadyInProject, true},
      {"added on Yes", schedule, {}, "This schedule file isn't in your project. Would you like to add it now?",
       MsgResult::Yes, BrowseOutcome::Added, true},
      {"No leaves the project", schedule, {}, "This schedule file isn't in your project.", MsgResult::No,
       BrowseOutcome::Declined, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed for each case: the Yes case adds the schedule, and the No case after it would
    // otherwise find it already in the project.
    SetSchedules(c.before);
    if (c.message) ui.ExpectMsg(c.message, c.answer);
    EXPECT_EQ(expedit::OfferScheduleToProject(platform::ui(), c.chosen, Project(), windows), c.outcome);
    ui.VerifyAllShown();
    const auto entries = expedit::ProjectScheduleEntries(Project());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), relative) != entries.end(), c.listed);
  }
}

TEST_F(ChannelSetupTest, BrowseCancelledChangesNothing) {
  // An empty choice stands for a cancelled dialog; it gives the same outcome as answering No.
  ui.ExpectOpen({});
  EXPECT_EQ(expedit::BrowseForSchedule(platform::ui(), Project(), windows), BrowseOutcome::Declined);
  EXPECT_EQ(Project().ScheduleCount(), 0);
}

}  // namespace
