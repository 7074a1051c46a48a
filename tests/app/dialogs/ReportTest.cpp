#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DialogsTestEnv.h"
#include "dialogs/Report.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "session/SessionWindows.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/Format.h"
#include "shared/TextHelpers.h"
#include "shared/WindowRegistry.h"

using namespace dialogs;

namespace {

// One schedule step as SaveSchedule stores it, with number going in as the firmware step number.
// The loop rows carry 0 there and are printed without a number, while the others print theirs,
// such as "Step 3 : Rest".
struct StepDef {
  std::string name;
  int16_t type;
  int16_t number;
};

class ReportTests : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    app::Windows().Clear();
    // The handler captures this, so it must not outlive the fixture; TearDown clears the registry
    // before the base class is torn down.
    app::Windows().RegisterForm("frmTextView", {.open = [this](const std::string& p) {
                                                  opened.push_back(p);
                                                  return true;
                                                }});
    Project() = ProjectClass();
    longSchedule = SaveSchedule("long.tsc", "Formation", {{"Charge*", 1, 1},
                                                          {"Loop 3*", 4, 0},
                                                          {"*", 1, 2},
                                                          {"Loop End", 4, 0},
                                                          {"Rest", 2, 3}});
    shortSchedule = SaveSchedule("short.tsc", "Check", {{"Discharge*", 1, 1}});
  }
  void TearDown() override {
    app::Windows().Clear();
    DialogsTest::TearDown();
  }

  // Steps are filled through a cursor: StepIndex selects the element that Step() returns, so it
  // has to be set before the three writes of each round.
  std::string SaveSchedule(const std::string& name, const std::string& comment, const std::vector<StepDef>& steps) {
    ScheduleClass s;
    s.FileId(kIdSchedule);
    s.version("12");
    s.Comment(comment);
    // The report prints this last-modified date as the creation date, here 2024-03-05 14:30:00.
    // The experiment's date below is at midnight and prints without a time.
    s.LastModDate = OleDateFromParts({2024, 3, 5, 14, 30, 0, 0});
    s.StepCount = static_cast<int16_t>(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      s.StepIndex = static_cast<int16_t>(i);
      s.Step().Name(steps[i].name);
      s.Step().StepType = steps[i].type;
      s.Step().FirmwareStepNumber = steps[i].number;
    }
    std::string path = home / name;
    // EXPECT and not ASSERT, because a fatal gtest assertion needs a function returning void. A
    // failed save is recorded and the test runs on with the path.
    EXPECT_TRUE(s.Save(platform::ui(), path));
    return path;
  }

  // Unit 0 with a long then a short schedule, a channel whose schedule is
  // missing and one not configured; unit 1 unnamed; unit 2 with no
  // configured channel.
  std::string SaveExperiment() {
    ExperimentClass e;
    e.SetFileId(kIdExperiment);
    e.SetVersion("11");
    e.SetExtraBytes("");
    // The blanks at both ends are there to be trimmed: the report must read "Comment : Cell batch
    // 7".
    e.SetComment("  Cell batch 7  ");
    e.SetLastModDate(OleDateFromParts({2024, 3, 1, 0, 0, 0, 0}));
    UnitClass& a = e.UnitAt(0);
    a.SetName("Rack A");
    a.SetUniqueId("U1");
    // The first octet sits in the low byte, so 0x0100A8C0 is C0, A8, 00, 01 from the low end and
    // prints as 192.168.0.1.
    a.SetIpAddress(0x0100A8C0);
    const std::string schedules[] = {longSchedule, shortSchedule, home / "missing.tsc"};
    // Channels are indexed from 0 but counted from 1 in the report, so 0 to 2 appear as Channel 1
    // to Channel 3.
    for (int c = 0; c < 3; ++c) {
      a.MainChannelAt(c).SetConfigured(true);
      a.MainChannelAt(c).SetScheduleFilename(schedules[c]);
    }
    a.MainChannelAt(5).SetScheduleFilename(longSchedule);  // not configured
    // The unnamed unit 1 leaves no trace in the report: the expected text goes from Rack A
    // straight to Rack C.
    UnitClass& c = e.UnitAt(2);
    c.SetName("Rack C");
    c.SetComment("spare");
    c.SetUniqueId("U3");
    c.SetIpAddress(0x0300A8C0);
    std::string path = home / "cell.exp";
    EXPECT_TRUE(e.Save(platform::ui(), path));
    return path;
  }

  // Binary mode keeps the CR LF pairs as they are on disk. A file that cannot be opened reads as
  // an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string longSchedule, shortSchedule;
  std::vector<std::string> opened;
  const double now = OleDateFromParts({2024, 3, 5, 16, 0, 5, 0});
  // Filed in the test's project, opened through its window list; the
  // project window is not loaded, so no tree is refreshed.
  ReportFiling Filing() { return {Project(), app::Windows(), platform::ui(), [] { FAIL() << "no project tree to refresh"; }}; }
};

// Every line gets its CR LF, the last one too, so blocks can be joined with + and still have
// exactly one line end between them.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace

TEST_F(ReportTests, GoldenTextForEachChoiceOfScheduleAndSteps) {
  const std::string exp = SaveExperiment();
  // The blanks after the title and after the file version are part of the comparison, so they must
  // not be trimmed here.
  const std::string head = Lines({
      "Galvora Experiment Report          ",
      "Generated 2024-03-05 16:00:05",
      "",
      "Experiment File/Path : " + exp,
      "Comment : Cell batch 7",
      "File version : 11              ",
      "Creation date : 2024-03-01",
      "",
      "Hardware used...",
      "",
      "Rack A on IP Address 192.168.0.1 (ID: U1)",
  });
  const std::string tail = Lines({
      "",
      "",
      "Rack C (spare) on IP Address 192.168.0.3 (ID: U3)",
      "",
      "",
      "End of report",
  });
  auto scheduleLines = [](const std::string& path, const std::string& comment) {
    return Lines({"\t\tSchedule File/Path : " + path, "\t\tComment : " + comment,
                  "\t\tFile version : 12              ", "\t\tCreation date : 2024-03-05 14:30:00"});
  };
  // A schedule that cannot be loaded still gets its four lines: the path is kept and the other
  // labels stand with nothing after them.
  const std::string missing = Lines({"\t\tSchedule File/Path : " + (home / "missing.tsc"), "\t\tComment : ",
                                     "\t\tFile version : ", "\t\tCreation date : "});
  // A numbered step loses the asterisk after its name and a loop row keeps it, so "Charge*" prints
  // as "Charge" but "Loop 3*" stays whole. The step named just "*" ends up with an empty name
  // after "Step 2 : ".
  const std::string longSteps = Lines({"", "\t\tStep 1 : Charge", "", "\t\tLoop 3*", "", "\t\tStep 2 : ", "",
                                       "\t\tLoop End", "", "\t\tStep 3 : Rest"});
  const std::string shortSteps = Lines({"", "\t\tStep 1 : Discharge"});

  struct Case {
    bool schedules, steps;
    std::string body;
  };
  const Case cases[] = {
      {false, false, Lines({"", "\tChannel 1", "", "\tChannel 2", "", "\tChannel 3"})},
      {true, false,
       Lines({"", "\tChannel 1"}) + scheduleLines(longSchedule, "Formation") + Lines({"", "\tChannel 2"}) +
           scheduleLines(shortSchedule, "Check") + Lines({"", "\tChannel 3"}) + missing},
      {true, true,
       Lines({"", "\tChannel 1"}) + scheduleLines(longSchedule, "Formation") + longSteps +
           Lines({"", "\tChannel 2"}) + scheduleLines(shortSchedule, "Check") + shortSteps +
           Lines({"", "\tChannel 3"}) + missing},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.schedules) + std::to_string(k.steps));
    // Only a report that includes schedules reads their files, so the first case must run without
    // any message.
    if (k.schedules) ui.ExpectMsg("missing.tsc' is missing");
    ExperimentClass e;
    ASSERT_TRUE(e.Load(platform::ui(), exp));
    ReportRequest r{exp, k.schedules, k.steps, home / "cell.txt"};
    EXPECT_EQ(ExperimentReportText(platform::ui(), e, r, TheSystem().CommsMode(), now), head + k.body + tail);
  }
}

TEST_F(ReportTests, GenerateWritesFilesAndOpensTheReport) {
  const std::string exp = SaveExperiment();
  const std::string report = home / "cell.txt";
  ReportRequest r{exp, false, false, report};
  ASSERT_TRUE(GenerateReport(r, TheSystem().CommsMode(), now, Filing()));
  std::string text = Read(report);
  // The title line is 35 characters with its padding, and CR LF makes 37.
  EXPECT_EQ(text.substr(0, 37), "Galvora Experiment Report          \r\n");
  EXPECT_EQ(TrimString(GetFileID(report)), kReportId);
  EXPECT_EQ(Project().ReportCount(), 1);
  EXPECT_EQ(opened, std::vector<std::string>{report});
  // Again to the same path: replaced, listed once.
  ASSERT_TRUE(GenerateReport(r, TheSystem().CommsMode(), now, Filing()));
  EXPECT_EQ(Project().ReportCount(), 1);
  EXPECT_EQ(Read(report), text);
  // No temporary file is left beside it.
  int files = 0;
  // Each comparison adds 0 or 1, so the sum counts the .txt files; the schedules and the
  // experiment in the same folder have other extensions.
  for (auto& f : std::filesystem::directory_iterator(home.Path())) files += f.path().extension() == ".txt";
  EXPECT_EQ(files, 1);
}

// The target already holds an earlier report, which shows that a failed load is noticed before the
// target is touched.
TEST_F(ReportTests, AnExperimentThatFailsToLoadWritesAndFilesNothing) {
  const std::string old = home.Write("old.txt", "an earlier report\r\n");
  const std::string notExp = home.Write("bad.exp", "not an experiment");
  ui.ExpectMsg("is not a valid experiment file").ExpectMsg(kReportLoadError);
  EXPECT_FALSE(GenerateReport({notExp, true, true, old}, TheSystem().CommsMode(), now, Filing()));
  EXPECT_EQ(Read(old), "an earlier report\r\n");
  EXPECT_EQ(Project().ReportCount(), 0);
  EXPECT_TRUE(opened.empty());
}

TEST_F(ReportTests, AReportThatCannotBeWrittenIsReportedAndNotFiled) {
  const std::string exp = SaveExperiment();
  // Scripted twice because both requests below fail on writing: one names a folder that does not
  // exist, the other has an empty path.
  ui.ExpectMsg(kReportWriteError).ExpectMsg(kReportWriteError);
  EXPECT_FALSE(GenerateReport({exp, false, false, home / "no such folder/cell.txt"}, TheSystem().CommsMode(), now, Filing()));
  EXPECT_FALSE(GenerateReport({exp, false, false, ""}, TheSystem().CommsMode(), now, Filing()));
  EXPECT_EQ(Project().ReportCount(), 0);
  EXPECT_TRUE(opened.empty());
}

// Only the last extension is exchanged, so the dots in the folder "v1.2" and in the name "cell.1"
// stay.
TEST_F(ReportTests, ReportPathProposal) {
  EXPECT_EQ(ReportPathFor("/data/cell1.exp"), "/data/cell1.txt");
  EXPECT_EQ(ReportPathFor("/data/v1.2/cell.1.exp"), "/data/v1.2/cell.1.txt");
}

// An experiment saved without a date reads "Creation date : " with nothing
// after it, not the zero date.
TEST_F(ReportTests, AnExperimentWithoutADateShowsNoCreationDate) {
  const std::string exp = SaveExperiment();
  ExperimentClass e;
  ASSERT_TRUE(e.Load(platform::ui(), exp));
  // Zero means no date here. As an OLE date it would be 30 December 1899, which is why the text is
  // searched for that year below.
  e.SetLastModDate(0);
  const std::string text = ExperimentReportText(platform::ui(), e, ReportRequest{exp, false, false, home / "cell.txt"}, TheSystem().CommsMode(), now);
  EXPECT_NE(text.find("\r\nCreation date : \r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("1899"), std::string::npos) << text;
}
