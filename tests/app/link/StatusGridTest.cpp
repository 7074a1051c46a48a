// The status grid's rows as the model gives them, its column layout, the
// message list, and the control cells' clicks against an engine double.
#include <gtest/gtest.h>

#include "hardware/SessionSystem.h"
#include "link/StatusGridModel.h"
#include "schedule/Schedule.h"
#include "shared/Options.h"
#include "support/ScriptedUi.h"
#include "LinkTestSupport.h"
#include "session/SessionOptions.h"

using namespace linktest;
using namespace statusgrid;

namespace {

// The fraction .5 is noon, which the message list test relies on when it expects "12:00:00".
constexpr double kNow = 46000.5;  // a date in 2025

// Members are built in the order they are declared, so the world must stand before the model that
// takes its context, and the ui before the scoped ui that points at it. Options are global, so the
// destructor puts back the saved copy and a test may change them freely.
struct GridModel : testing::Test {
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  LinkWorld world;
  Trace trace;
  Log log;
  StatusGridModel model{world.Context()};
  OptionsType saved = Options();
  ~GridModel() override { Options() = saved; }

  // A running channel of experiment file /p/cell12.exp, on step index 0.
  MainChannelClass& Running(int unit, int channel, int16_t stepType, float current = 1.0f) {
    // Gives the texts and numbers that the cell tests expect. The setters run on the shared
    // system, so a later call on the same channel overwrites these values but leaves others, such
    // as pause or limits, as they were.
    MainChannelClass& ch = TheSystem().UnitAt(unit).MainChannelAt(channel);
    ch.SetStatus(2);
    ch.SetExpFilename("/p/cell12.exp");
    StepClass& s = ch.Schedule().StepAt(0);
    s.StepType = stepType;
    // Differs from the step index 0 on purpose: the cells read "Step 3", so the grid must show the
    // firmware number and not the index.
    s.FirmwareStepNumber = 3;
    s.Duration = 90;
    // The grid shows this name without its trailing asterisk, as "Charge at C/2".
    s.Name("Charge at C/2*");
    ch.SetCurrentStepNumber(0);
    // The step starts at the very time the tests refresh with, so nothing has elapsed and the
    // whole 90 s are left: "00:01:30".
    ch.SetCurrentStepStartTime(kNow);
    ch.SetVoltage(3.5f);
    ch.SetCurrent(current);
    // With -1 the V/I cell gets no temperature line; a value in kelvin adds one.
    ch.SetAuxTemperature(-1);
    return ch;
  }
  // Grid rows count from 1 and the vector from 0, so row 1 is element 0. A row that was not drawn
  // makes at() throw instead of reading past the end.
  const Row& RowOf(int r) { return model.Rows().at(static_cast<size_t>(r - 1)); }
};

// Writes into the log it is given, the same one the test's run writes to, so one comparison covers
// both the texts and their order relative to the run's calls. It holds a reference, so the log
// must outlive it.
struct Messages : StatusGridModel::ClickMessages {
  explicit Messages(Log& l) : log(l) {}
  void ShowMessage(const std::string& s) override { log.push_back("message " + s); }
  Log& log;
};

}  // namespace

TEST_F(GridModel, RowsFollowTheNamedUnits) {
  NameUnit(0, "btu01");
  NameUnit(2, "btu03");
  TheSystem().UnitAt(1).SetName("   ");  // blank name: no rows
  // Drawing walks over the units, yet the selected unit index must come out unchanged; it is read
  // back after the draw.
  TheSystem().SetUnitIndex(7);
  model.DrawGrid();
  // Two named units with eight channels each make 16 rows. Unit 0 takes rows 1 to 8 and unit 2
  // rows 9 to 16, so a row number cannot be turned into a unit by division alone.
  ASSERT_EQ(model.Rows().size(), 16u);
  EXPECT_EQ(RowOf(1).cells[ColUnit].text, "btu01");
  EXPECT_EQ(RowOf(8).cells[ColChannel].text, "8");
  EXPECT_EQ(RowOf(9).cells[ColUnit].text, "btu03");
  EXPECT_EQ(model.RowUnit(9), 2);
  EXPECT_EQ(model.RowChannel(9), 0);
  // Rows 0 and 17 lie just outside the 16 drawn rows and give -1, not a neighbouring unit.
  EXPECT_EQ(model.RowUnit(0), -1);
  EXPECT_EQ(model.RowUnit(17), -1);
  EXPECT_EQ(TheSystem().UnitIndex(), 7);

  // A unit named or unnamed since: the refresh draws the rows again first,
  // so no row shows one channel while its cells act on another.
  TheSystem().UnitAt(0).SetName("");
  NameUnit(5, "btu06");
  // True means that the rows were drawn anew. Unit 2 moves up to rows 1 to 8 and unit 5 follows
  // from row 9; the second refresh below finds the same names and returns false.
  EXPECT_TRUE(model.RefreshGrid(kNow));
  ASSERT_EQ(model.Rows().size(), 16u);
  EXPECT_EQ(model.RowUnit(1), 2);
  EXPECT_EQ(model.RowUnit(9), 5);
  EXPECT_EQ(RowOf(9).cells[ColUnit].text, "btu06");
  EXPECT_FALSE(model.RefreshGrid(kNow));

  for (int i = 0; i < 12; ++i) NameUnit(i, "u");
  model.RefreshGrid(kNow);
  // 12 units of 8 channels.
  EXPECT_EQ(model.Rows().size(), 96u);
}

TEST_F(GridModel, ColumnWidthsByWhatTheListHolds) {
  struct Case {
    int fras, chambers;
    double step, vi, z, t;
    bool zHidden, tHidden;
  };
  // The Z column depends on the analysers and the T column on the chambers. A hidden column keeps
  // a fraction of 0.01, and the Step column takes up most of the room when both are hidden. The
  // four fractions add up to 0.649 with both shown, 0.659 with one hidden and 0.669 with both
  // hidden.
  const Case cases[] = {{0, 0, 0.499, 0.15, 0.01, 0.01, true, true},
                        {0, 2, 0.349, 0.15, 0.01, 0.15, true, false},
                        {1, 0, 0.349, 0.15, 0.15, 0.01, false, true},
                        {3, 1, 0.349, 0.1, 0.1, 0.1, false, false}};
  for (const Case& c : cases) {
    auto w = ColumnLayout(c.fras, c.chambers);
    EXPECT_DOUBLE_EQ(w[ColStep].fraction, c.step);
    EXPECT_DOUBLE_EQ(w[ColVI].fraction, c.vi);
    EXPECT_DOUBLE_EQ(w[ColZ].fraction, c.z);
    EXPECT_DOUBLE_EQ(w[ColT].fraction, c.t);
    EXPECT_EQ(w[ColZ].hidden, c.zHidden);
    EXPECT_EQ(w[ColT].hidden, c.tHidden);
    // The other three text columns keep their joint share in all four cases.
    EXPECT_DOUBLE_EQ(w[ColUnit].fraction + w[ColChannel].fraction + w[ColTimeLeft].fraction, 0.2);
  }
}

TEST_F(GridModel, CellsByStatusAndActivity) {
  // Both options are set here so that the expected texts do not hang on their defaults.
  Options().TemperatureUnit = 0;
  Options().ShowPowResGrid = false;
  struct Case {
    const char* what;
    // Runs after Running() has set the channel up, so it only needs to change what sets this case
    // apart.
    std::function<void(MainChannelClass&)> set;
    std::string step;  // first line of the Step cell
    uint32_t back;
    bool bold;
    Picture pause;
  };
  // The step type picks the colour first, then the sign of the current, where zero counts as
  // charging. Over range and safety limits override both with bold red. A limit also shows Play
  // although the channel was not marked as paused, while over range keeps Pause.
  const Case cases[] = {
      {"charging", [](MainChannelClass&) {}, "cell12.exp : Charging   Step 3", kGreen, false, Picture::Pause},
      {"current 0 charges", [](MainChannelClass& c) { c.SetCurrent(0); }, "cell12.exp : Charging   Step 3", kGreen,
       false, Picture::Pause},
      {"discharging", [](MainChannelClass& c) { c.SetCurrent(-0.5f); }, "cell12.exp : Discharging   Step 3",
       kYellow, false, Picture::Pause},
      {"rest", [](MainChannelClass& c) { c.Schedule().StepAt(0).StepType = StepTypeRest; },
       "cell12.exp : Resting   Step 3", kCyan, false, Picture::Pause},
      {"impedance", [](MainChannelClass& c) { c.Schedule().StepAt(0).StepType = StepTypeImpedance; },
       "cell12.exp : Impedance   Step 3", kMagenta, false, Picture::Pause},
      {"paused", [](MainChannelClass& c) { c.SetPaused(true); }, "cell12.exp : Charging   Step 3", kGreen, false,
       Picture::Play},
      {"over range", [](MainChannelClass& c) { c.SetOverRange(true); }, "cell12.exp : Over-Range   Step 3", kRed,
       true, Picture::Pause},
      {"voltage upper limit", [](MainChannelClass& c) { c.SetSafetyLimit(1); },
       "cell12.exp : Voltage upper safety limit exceeded   Step 3", kRed, true, Picture::Play},
      {"temperature lower limit", [](MainChannelClass& c) { c.SetSafetyLimit(6); },
       "cell12.exp : Temperature lower safety limit exceeded   Step 3", kRed, true, Picture::Play},
      {"power", [](MainChannelClass& c) { c.SetSafetyLimit(10); },
       "cell12.exp : Unable to maintain constant power   Step 3", kRed, true, Picture::Play},
      {"loop and repeats",
       [](MainChannelClass& c) {
         // The loop number is shown as it is, but the total counts the first pass as well: 3
         // repetitions read "1/4", and none read "0/1" in the next case.
         c.SetCurrentStepRepeatNumber(2);
         c.SetRepeat(true);
         c.SetCurrentScheduleRepeatNumber(1);
         c.SetRepetitions(3);
       },
       "cell12.exp : Charging   Step 3, Loop 2, Repeat 1/4", kGreen, false, Picture::Pause},
      {"repeat with no repetitions", [](MainChannelClass& c) { c.SetRepeat(true); },
       "cell12.exp : Charging   Step 3, Repeat 0/1", kGreen, false, Picture::Pause},
  };
  NameUnit(0, "btu01");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from a new system so that a pause or limit of one case cannot colour the next. The
    // unit is then named again, because only named units get rows.
    ResetTheSystem();
    NameUnit(0, "btu01");
    MainChannelClass& ch = Running(0, 1, StepTypeNormal);
    ch.SetTakenFirstReadingYet(true);
    c.set(ch);
    model.DrawGrid();
    model.RefreshGrid(kNow);
    const Row& row = RowOf(2);
    EXPECT_EQ(row.cells[ColStep].text, c.step + "\nCharge at C/2");
    // The colour and weight run over all columns from Step to T, so this loop needs those column
    // values to be consecutive.
    for (int col = ColStep; col <= ColT; ++col) {
      EXPECT_EQ(row.cells[col].back, c.back) << col;
      EXPECT_EQ(row.cells[col].bold, c.bold) << col;
    }
    EXPECT_EQ(row.cells[ColStop].picture, Picture::Stop);
    EXPECT_EQ(row.cells[ColPause].picture, c.pause);
    EXPECT_EQ(row.cells[ColSkip].picture, Picture::Skip);
  }

  // Channels not running show their file and state word, or nothing.
  struct StateCase {
    int16_t status;
    std::string step;
    bool bold;
  };
  const StateCase states[] = {{1, "cell12.exp : Initialising", true},
                              {3, "cell12.exp : Shutting down", true},
                              {4, "cell12.exp : Completed", true},
                              {0, "", false}};
  for (const StateCase& s : states) {
    SCOPED_TRACE(s.status);
    MainChannelClass& ch = Running(0, 1, StepTypeNormal);
    // This refresh draws the channel as running and fills its cells. Only then does the second one
    // prove that texts, colours and pictures are cleared when the channel leaves that state.
    model.RefreshGrid(kNow);
    ch.SetStatus(s.status);
    model.RefreshGrid(kNow);
    const Row& row = RowOf(2);
    EXPECT_EQ(row.cells[ColStep].text, s.step);
    for (int col : {ColTimeLeft, ColVI, ColZ, ColT}) EXPECT_EQ(row.cells[col].text, "") << col;
    // Starts at the Stop column, so the three control cells must turn white too.
    for (int col = ColStop; col <= ColT; ++col) EXPECT_EQ(row.cells[col].back, kWhite) << col;
    EXPECT_EQ(row.cells[ColStep].bold, s.bold);
    for (int col = ColStop; col <= ColSkip; ++col) EXPECT_EQ(row.cells[col].picture, Picture::None);
  }
}

TEST_F(GridModel, ReadingsTimeAndTemperatureTexts) {
  Options().TemperatureUnit = 0;
  // Adds the line with power and resistance to the V/I cell.
  Options().ShowPowResGrid = true;
  NameUnit(0, "btu01");
  MainChannelClass& ch = Running(0, 0, StepTypeNormal, 0.0f);
  model.DrawGrid();

  // Before the first reading V/I and Z are not written; time and T are.
  model.RefreshGrid(kNow);
  EXPECT_EQ(RowOf(1).cells[ColVI].text, "");
  EXPECT_EQ(RowOf(1).cells[ColTimeLeft].text, "00:01:30\n(00:01:30)");
  EXPECT_EQ(RowOf(1).cells[ColT].text, "");

  ch.SetTakenFirstReadingYet(true);
  // 298.15 K less 273.15 gives the 25.00 degrees below. The auxiliary temperature becomes the
  // third line of V/I, while the channel's own temperature fills the T cell.
  ch.SetAuxTemperature(298.15f);
  ch.SetTemperature(298.15f);
  model.RefreshGrid(kNow);
  // 3.5 V times 0 A is 0 W, but 3.5 / 0 has no value, so the resistance is shown as a question
  // mark.
  EXPECT_EQ(RowOf(1).cells[ColVI].text, "3.500V   0.000A\n0.000W   ? ohms\n25.00'C");
  EXPECT_EQ(RowOf(1).cells[ColZ].text, "\n\n");
  EXPECT_EQ(RowOf(1).cells[ColT].text, "25.00'C");

  ch.SetCurrent(-0.5f);
  ch.SetAuxTemperature(-1);
  model.RefreshGrid(kNow);
  // The half ampere is shown in milliamperes. Power keeps the sign, 3.5 * -0.5 = -1.75 W, and
  // resistance drops it, 3.5 / 0.5 = 7 ohms.
  EXPECT_EQ(RowOf(1).cells[ColVI].text, "3.500V   -500.000mA\n-1.750W   7.000ohms");

  // A rest step shows the voltage alone; the power line is three blanks.
  ch.Schedule().StepAt(0).StepType = StepTypeRest;
  model.RefreshGrid(kNow);
  EXPECT_EQ(RowOf(1).cells[ColVI].text, "3.500V\n   ");

  // Over range and safety limits keep the last V/I and Z texts.
  ch.SetVoltage(9.0f);
  ch.SetOverRange(true);
  model.RefreshGrid(kNow);
  // The channel now has 9 V, so the old 3.500V shows that the cell was left alone and not written
  // again with an equal value.
  EXPECT_EQ(RowOf(1).cells[ColVI].text, "3.500V\n   ");
  ch.SetOverRange(false);
  ch.SetSafetyLimit(2);
  model.RefreshGrid(kNow);
  EXPECT_EQ(RowOf(1).cells[ColVI].text, "3.500V\n   ");

  // Impedance steps: waiting, measuring, then the point.
  ch.SetSafetyLimit(0);
  ch.Schedule().StepAt(0).StepType = StepTypeImpedance;
  // A frequency of 0 means that no point has been started. Once it is set, the measuring flag
  // decides between "Measuring..." and the result.
  ch.SetFrequency(0);
  model.RefreshGrid(kNow);
  EXPECT_EQ(RowOf(1).cells[ColZ].text, "Waiting...\n\n");
  ch.SetFrequency(1000);
  ch.SetMeasuring(true);
  model.RefreshGrid(kNow);
  EXPECT_EQ(RowOf(1).cells[ColZ].text, "Measuring...\n\n");
  ch.SetMeasuring(false);
  ch.SetVreal(1);
  ch.SetVimag(0);
  ch.SetIreal(0);
  ch.SetIimag(1);
  model.RefreshGrid(kNow);
  // 1000 Hz is scaled to 1.000kHz. The magnitude is |V| / |I|, here 1 / 1 = 1 ohm.
  EXPECT_EQ(RowOf(1).cells[ColZ].text, "1.000kHz\n1.000ohms\n0.000'");
  // An impedance step has one line of time only, where the normal step above had a second one in
  // brackets.
  EXPECT_EQ(RowOf(1).cells[ColTimeLeft].text.find('\n'), std::string::npos);

  // A chamber at 0 K shows an empty T cell.
  ch.SetTemperature(0);
  model.RefreshGrid(kNow);
  EXPECT_EQ(RowOf(1).cells[ColT].text, "");
}

TEST_F(GridModel, MessageListKeepsItsLastLines) {
  model.AddMessage(kNow, "first");
  // The first ten characters are the date, which is skipped so that the test does not depend on
  // its format.
  EXPECT_EQ(model.Messages().front().substr(10), " 12:00:00 : first");
  // Together with "first" this makes kMaxMessages + 6 lines, so the six oldest go: "first" and 0
  // to 4. The list then starts at "5". The text begins at position 22, after ten characters of
  // date and twelve of time and separators.
  for (size_t i = 0; i < kMaxMessages + 5; ++i) model.AddMessage(kNow, std::to_string(i));
  EXPECT_EQ(model.Messages().size(), kMaxMessages);
  EXPECT_EQ(model.Messages().back().substr(22), std::to_string(kMaxMessages + 4));
  EXPECT_EQ(model.Messages().front().substr(22), "5");
}

TEST_F(GridModel, ControlClicksReachTheEngineAndTheModel) {
  NameUnit(1, "btu02");
  // The slot number must match the experiment ID given to the channel below, since that ID leads
  // the click to its run.
  linktest::Run& run = StartRun(4, log);
  MainChannelClass& ch = Running(1, 2, StepTypeNormal);
  ch.SetExperimentID(4);
  // The named analysers are 0 and 3, with unnamed ones between them, so clearing the queues must
  // not end at the first gap.
  TheSystem().FraAt(0).SetName("A");
  TheSystem().FraAt(3).SetName("B");
  model.DrawGrid();
  model.RefreshGrid(kNow);
  Messages messages(log);
  const int r = 3;  // unit 1 channel 2

  struct Case {
    const char* what;
    int col;
    Log calls;
    Log logged;
  };
  // Pause, then resume one hour later.
  model.Click(r, ColPause, kNow, messages);
  // The arguments are experiment, unit, channel and action: 0 pauses, 1 resumes, 2 skips and 3
  // stops. Unit and channel count from 0, while the message names the channel from 1.
  EXPECT_EQ(world.engine.log, (Log{"ControlChannel(4,1,2,0)"}));
  EXPECT_EQ(log, (Log{"message Pausing channel 3"}));
  EXPECT_TRUE(ch.Paused());
  EXPECT_EQ(ch.PauseTime(), kNow);
  // The click itself updates the picture; the test does not refresh the grid in between.
  EXPECT_EQ(RowOf(r).cells[ColPause].picture, Picture::Play);
  ch.SetSafetyLimit(1);
  // Times are in days, so 1.0 / 24 is one hour. Resuming stores that span as the pause period and
  // also clears the safety limit set just before.
  model.Click(r, ColPause, kNow + 1.0 / 24, messages);
  EXPECT_FALSE(ch.Paused());
  EXPECT_NEAR(ch.PausePeriod(), 1.0 / 24, 1e-9);
  EXPECT_EQ(ch.SafetyLimit(), 0);
  EXPECT_EQ(RowOf(r).cells[ColPause].picture, Picture::Pause);
  EXPECT_EQ(world.engine.log.back(), "ControlChannel(4,1,2,1)");

  // Skip and stop remove the channel's jobs from every queue, no others.
  auto queue = [] {
    TheSystem().FraAt(0).AddJobToQueue(1, 2);
    TheSystem().FraAt(0).AddJobToQueue(0, 2);
    // Adding the same channel again makes no second entry, so analyser 0 holds two jobs: one for
    // unit 1 and one for unit 0.
    TheSystem().FraAt(0).AddJobToQueue(1, 2);
    TheSystem().FraAt(3).AddJobToQueue(1, 2);
  };
  for (int col : {int(ColSkip), int(ColStop)}) {
    SCOPED_TRACE(col);
    queue();
    ch.SetSafetyLimit(2);
    log.clear();
    model.Click(r, col, kNow, messages);
    EXPECT_EQ(world.engine.log.back(), col == ColSkip ? "ControlChannel(4,1,2,2)" : "ControlChannel(4,1,2,3)");
    EXPECT_EQ(log, (Log{col == ColSkip ? "message Skipping step on channel 3" : "message Stopping channel 3"}));
    // The job left must be the one of unit 0 on the same channel number, which shows that jobs are
    // matched by unit and channel together.
    EXPECT_EQ(TheSystem().FraAt(0).NumberOfJobs(), 1);
    TheSystem().FraAt(0).SetJobQueueIndex(0);
    EXPECT_EQ(TheSystem().FraAt(0).JobUnit(), 0);
    EXPECT_EQ(TheSystem().FraAt(3).NumberOfJobs(), 0);
    EXPECT_EQ(ch.SafetyLimit(), 0);
    // Empties the queue so that the next pass starts from the same state.
    TheSystem().FraAt(0).RemoveJob(0);
  }

  // A control the engine refuses changes nothing; its text goes to the list.
  world.engine.refuse = "ControlChannel";
  queue();
  ch.SetSafetyLimit(2);
  for (int col : {int(ColPause), int(ColSkip), int(ColStop)}) {
    log.clear();
    model.Click(r, col, kNow, messages);
    // The announcement is shown before the engine is asked, so a refused control leaves two
    // messages, the refusal second.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "message Channel 3 : Engine refused ControlChannel");
  }
  EXPECT_FALSE(ch.Paused());
  EXPECT_EQ(ch.SafetyLimit(), 2);
  EXPECT_EQ(TheSystem().FraAt(0).NumberOfJobs(), 2);  // a job is queued once per channel
  world.engine.refuse.clear();

  // Clicks that act on nothing.
  const size_t calls = world.engine.log.size();
  log.clear();
  // Row 0 is above the first channel and row 99 past the last. Columns 0, 1 and 5 to 9 hold no
  // control; only 2 to 4 do.
  for (auto [row, col] : {std::pair{0, 3}, {r, 0}, {r, 1}, {r, 5}, {r, 6}, {r, 7}, {r, 8}, {r, 9}, {99, 3}})
    model.Click(row, col, kNow, messages);
  // With status 1 the channel is not running, so even a valid control cell does nothing.
  ch.SetStatus(1);
  model.Click(r, ColStop, kNow, messages);
  EXPECT_EQ(world.engine.log.size(), calls);
  EXPECT_TRUE(log.empty());
  // Clicks are traced even if their row does not exist.
  EXPECT_TRUE(trace.Has("User clicked grid on row 99, col 3"));

  // The last active channel stops the whole experiment instead.
  ch.SetStatus(2);
  // With one active channel left, Stop goes to the run and no ControlChannel call reaches the
  // engine, so its log keeps its length.
  run.active = 1;
  log.clear();
  model.Click(r, ColStop, kNow, messages);
  EXPECT_EQ(log, (Log{"message Stopping channel 3", "run4 StopExperiment"}));
  EXPECT_EQ(world.engine.log.size(), calls);
  EXPECT_TRUE(trace.Has("Last channel, so call the StopExperiment function for experiment 4"));
}
