// A run's analyser procedures: the measurement sequencer driven tick by tick
// on the fake clock against the simulated analyser on the GPIB bus and the
// unit's front end: the sweep, its set-up, its failures and the records it
// writes to the run's .fra file.
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ServiceSet.h"

#include "fra/FraRunProgram.h"
#include "fra/FraFunc.h"
#include "hardware/SessionSystem.h"
#include "session/SessionBoosters.h"
#include "FraRunRig.h"
#include "platform/Clock.h"

using namespace fratest;

namespace {

// Holds the fields the tests check out of one 80-byte record. The voltage and current are kept as
// complex numbers, so dividing v by i gives an impedance that can be compared directly with the
// simulated cell.
struct Record {
  int16_t point, unit, channel;
  double frequency;
  std::complex<double> v, i;
  int32_t status;
};
// Splits a finished .fra file into records. It starts at 696, the header's size, and stops when
// fewer than 80 bytes remain, so the four-byte end marker is never read as a record. Ten records
// give 696 + 800 + 4 = 1500 bytes, and the loop ends at 1496. A file with no sweep gives an empty
// list.
std::vector<Record> Records(const std::vector<uint8_t>& bytes) {
  std::vector<Record> out;
  for (size_t at = 696; at + 80 <= bytes.size(); at += 80) {
    const uint8_t* p = bytes.data() + at;
    Record r{};
    // The fields are copied byte by byte because a pointer into the buffer has no guaranteed
    // alignment for int16_t or double. The offsets are those of the file layout, so a change to
    // the record written by the sequencer must be followed here.
    std::memcpy(&r.point, p + 8, 2);
    std::memcpy(&r.unit, p + 10, 2);
    std::memcpy(&r.channel, p + 12, 2);
    std::memcpy(&r.frequency, p + 32, 8);
    double d[4];
    // Four doubles fill offsets 40 to 71: real and imaginary voltage, then real and imaginary
    // current. The status is read separately at 76.
    std::memcpy(d, p + 40, 32);
    r.v = {d[0], d[1]};
    r.i = {d[2], d[3]};
    std::memcpy(&r.status, p + 76, 4);
    out.push_back(r);
  }
  return out;
}

}  // namespace

// ---- Measurement sequencer ------------------------------------------------------------

namespace {
// Lines of `log` that contain `text`.
int Containing(const Lines& log, const std::string& text) {
  // Counts matching lines, not occurrences: a command line that holds the text twice still adds
  // one.
  int n = 0;
  for (const auto& l : log) n += l.find(text) != std::string::npos;
  return n;
}
}  // namespace

TEST_F(FraRun, ASweepRecordsTheCellOnEachModel) {
  for (int model : {2, 0, 1, 3, 4}) {
    SCOPED_TRACE(model);
    // The models share one fixture, so each pass needs the previous analyser taken off the bus,
    // the file numbers closed and the analyser marked uninitialised before a new sweep.
    FreshHardware(model);
    unit.unitLog.clear();
    // The run object outlives each pass and remembers which auxiliary range commands it has sent.
    // Without this reset, the later models would skip "CH18;RV1;" and the count of one below would
    // fail.
    run->RangeCommandSent = {};
    fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
    ASSERT_TRUE(seq.InitialiseFRAs());
    // This must follow InitialiseFRAs, which gives the experiment its file handle. Hardware() left
    // the system channel's handle at 0, and the sequencer writes its records through that channel.
    MainChannelClass& ch = RecordingChannel();
    TheSystem().FraAt(kFraSlot).AddJobToQueue(kSystemUnit, 0);
    Sweep(seq);
    ASSERT_FALSE(seq.tmrFraMeas.Enabled());
    EXPECT_EQ(TheSystem().FraAt(kFraSlot).Status(), 1);
    EXPECT_EQ(TheSystem().FraAt(kFraSlot).NumberOfJobs(), 0);
    EXPECT_TRUE(ch.DoneFra());
    EXPECT_FALSE(seq.HoldingJob());
    // The file is ended before it is read back, so the bytes on disk are complete and closed with
    // their marker.
    fra::EndRunFraFile(run->ExperimentBeingRun(), fra::ProgramFraRunContext().files, platform::clock());

    const std::vector<Record> records = Records(FileBytes(folder / "Exp0.fra"));
    // Two points per decade from 1000 down to 10 Hz cover two decades, which makes five
    // frequencies, each the previous one divided by the square root of ten. With one main and one
    // auxiliary record per frequency, ten records are expected.
    const double freqs[] = {1000, 316.2278, 100, 31.62278, 10};
    ASSERT_EQ(records.size(), 10u);
    const gsim::CellModel cell;
    for (size_t k = 0; k < 10; ++k) {
      const Record& r = records[k];
      SCOPED_TRACE(k);
      // Records come in pairs, so k / 2 is the index of the frequency and k % 2 tells main from
      // auxiliary. For k = 3 that is 316.2278 Hz, point 2, auxiliary input.
      EXPECT_NEAR(r.frequency, freqs[k / 2], freqs[k / 2] * 1e-6);
      EXPECT_EQ(r.point, static_cast<int16_t>(k / 2 + 1));
      EXPECT_EQ(r.unit, kSystemUnit);
      EXPECT_EQ(r.channel, k % 2 ? 17 : 0);  // auxiliary input 1 after the main channel
      EXPECT_EQ(r.status, 16);
      const std::complex<double> z = r.v / r.i;
      // The simulated auxiliary input is expected to see half the cell's voltage at the same
      // current, hence half its impedance.
      const std::complex<double> want = cell.Impedance(r.frequency) * (k % 2 ? 0.5 : 1.0);
      EXPECT_NEAR(std::abs(z - want) / std::abs(want), 0.0, 1e-3) << z << " vs " << want;
    }
    // The set-up, a range change from the 5 A start and the end of the step,
    // each on the channel it means.
    EXPECT_EQ(Containing(unit.unitLog, "CH1;RI1;"), 1);
    // The "CH1;RI1;" of the set-up matches this text too, so a count of two needs at least one
    // further range command during the sweep.
    EXPECT_GE(Containing(unit.unitLog, "CH1;RI"), 2);
    EXPECT_EQ(Containing(unit.unitLog, "CH1;FP0;"), 1);
    EXPECT_EQ(Containing(unit.unitLog, "CH18;RV1;"), 1);  // once per run and input
    EXPECT_EQ(unit.unitLog.back(), "CH1;ST;");
    EXPECT_EQ(Containing(unit.unitLog, "CH1;FP1;"), 1);
  }
}

// Runs only the hand-over and the first sequencer tick, the set-up, and compares the exact order
// of the unit commands. A reordered or additional command fails the case even if a whole sweep
// would still succeed.
TEST_F(FraRun, SweepSetUpRangesBiasAndGain) {
  struct Case {
    const char* what;
    int model;
    int16_t mode, currentRange, voltageRange, channelRange;
    float startLevel, acLevel;
    int16_t vbias, cbias;
    Lines want;       // unit commands of the set-up after the channel's "CH1;"
    int16_t rangeInUse;
    std::string traced;
  };
  // The first case's levels, 0.01 and 0.02, lead to range 3, traced as 50mA. A level of 0.4 alone
  // goes to range 1, although range 2 is the 500 mA one. In the third case 500uA would fit best,
  // but the step's range setting of 8 holds the choice at range 3. The last two cases name a fixed
  // range and expect no RI command in this tick.
  const Case cases[] = {
      {"current control, 50 mA", 2, 1, 0, 1, 2, 0.01f, 0.02f, 0, 0,
       {"CH1;RI3;", "CH1;", "CH1;FB0;", "CH1;FG1;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"}, 3,
       "Setting current to range 50mA"},
      {"a total on a bound goes to the larger range", 2, 1, 0, 1, 1, 0.4f, 0.0f, 0, 0,
       {"CH1;RI1;", "CH1;", "CH1;FB0;", "CH1;FG1;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"}, 1,
       "Already on correct current range"},
      {"smallest range allowed", 2, 1, 8, 1, 1, 0.0001f, 0.0f, 0, 0,
       {"CH1;RI3;", "CH1;", "CH1;FB0;", "CH1;FG1;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"}, 3,
       "Best current range to use is 500uA"},
      {"fixed ranges, bias rejection 1 and 1", 2, 0, 4, 2, 1, 0, 0.05f, 1, 1,
       {"CH1;", "CH1;FV0;", "CH1;FI0;", "CH1;FB1;", "CH1;FG0;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"}, 4,
       "Current is set to fixed range : 5mA"},
      {"voltage bias level, small amplitude on a 5940", 0, 0, 4, 2, 1, 0, 0.05f, 2, 3,
       {"CH1;", "CH1;FV1;", "CH1;FR0.5;", "CH1;FB1;", "CH1;FG1;", "CH1;FX0;", "CH1;FY0;", "CH1;FP0;", "CH1;FM;"},
       4, "FRA gain is x100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bus->RemoveDevice(0, 7);
    StepClass& step = Hardware(c.model);
    step.mode = c.mode;
    step.SubType = 0;
    step.CurrentRange = c.currentRange;
    step.VoltageRange = c.voltageRange;
    step.StartLevel = c.startLevel;
    step.AcLevel = c.acLevel;
    step.VoltageBiasRejectMode = c.vbias;
    step.VoltageBiasRejectLevel = 0.5f;
    step.CurrentBiasRejectMode = c.cbias;
    // A count of 1 gives a list with the start frequency alone, even though the step ends at 10
    // Hz; the check on the frequency list below relies on it.
    step.NumFreqPoints = 1;
    TheSystem().UnitAt(kSystemUnit).MainChannelAt(0).SetCurrentRange(c.channelRange);
    FraClass& fra = TheSystem().FraAt(kFraSlot);
    // InitialiseFRAs is not called here, so the analyser is marked ready by hand. With status 0
    // the first tick would go to initialising it instead of to the set-up.
    fra.SetStatus(1);
    fra.SetGpibId(0);
    fra.AddJobToQueue(kSystemUnit, 0);
    fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
    seq.tmrFra_Timer();
    // Both logs are emptied between the hand-over and the set-up tick, so what follows belongs to
    // the set-up alone.
    unit.unitLog.clear();
    trace.lines.clear();
    seq.tmrFraMeas_Timer();
    EXPECT_EQ(fra.Status(), 2);
    // The leading "CH1;" that selects the channel is checked on its own, and the wanted lists
    // begin with the command after it.
    Lines got(unit.unitLog.begin() + 1, unit.unitLog.end());
    EXPECT_EQ(unit.unitLog.front(), "CH1;");
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(seq.FraRangeInUse, c.rangeInUse);
    EXPECT_EQ(fra::ProgramFraRunContext().frequencies.Of(kFraSlot), std::vector<float>{1000.0f});
    EXPECT_GE(CountStarting(trace, c.traced), 1);
    while (fra.NumberOfJobs() > 0) fra.RemoveTopmostJob();
  }
}

TEST_F(FraRun, AnAnalyserThatNeverCompletesIsAbandoned) {
  Hardware(2);
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  sim->SetCompletes(false);
  ui.ExpectMsg("was abandoned: the analyser did not complete its measurement");
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  fra.AddJobToQueue(kSystemUnit, 4);  // another channel's job waits behind it
  const int ticks = Sweep(seq);
  // Sweep() also returns when it reaches its tick limit. A smaller count proves that the sequencer
  // stopped its own timer.
  EXPECT_LT(ticks, 20000);
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_FALSE(seq.HoldingJob());
  ASSERT_EQ(fra.NumberOfJobs(), 1);
  // JobChannel() reads the job the queue index points at, so the index is set first. The remaining
  // job is the one for channel 4: giving up removes only the failed job.
  fra.SetJobQueueIndex(0);
  EXPECT_EQ(fra.JobChannel(), 4);
  EXPECT_EQ(Boxes("The impedance sweep of unit 2, channel 1 was abandoned"), 1);
  EXPECT_EQ(trace.Count("Sending command again"), fra::FraRunSequencer::kGiveUpCount);
  EXPECT_EQ(unit.unitLog.back(), "CH1;ST;");
  // The order matters here: FP1 goes out before the final ST, and both are sent even though the
  // analyser never answered.
  EXPECT_EQ(unit.unitLog[unit.unitLog.size() - 2], "CH1;FP1;");
  EXPECT_EQ(unit.Texts().back(), "VA0");
}

// A sweep whose analyser never completes (the program's end has aborted
// the engine's transfers) while the program's end comes in the tick that
// gives it up: its abandonment is no news to tell, and no box says so.
TEST_F(FraRun, AnAbandonmentThatTheProgramsEndCausesShowsNoBox) {
  Hardware(2);
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  sim->SetCompletes(false);
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  // Once the measurement has been sent again as often as it may be, the
  // end comes inside each later tick.
  platform::Services& set = platform::CurrentServices();
  // The earlier sink is kept because the new one passes each line on to it; the trace checks at
  // the end still need those lines.
  const auto previous = set.TraceSink();
  int retriggered = 0;
  // The sink serves as a hook into the middle of a tick. Once the repeats reach kGiveUpCount, the
  // next "Waiting for Fra" line raises ProgramEnding while the sequencer is still working on that
  // tick.
  set.SetTraceSink([&](const std::string& line) {
    if (line.rfind("Sending command again", 0) == 0) ++retriggered;
    if (retriggered >= fra::FraRunSequencer::kGiveUpCount && line.rfind("Waiting for Fra", 0) == 0)
      Runs().ProgramEnding = true;
    if (previous) previous(line);
  });
  seq.tmrFra_Timer();
  int ticks = 0;
  // The loop is written out instead of calling Sweep() because the flag must be lowered after each
  // tick. A tick that began with ProgramEnding set would do nothing, and the abandonment would
  // never be reached.
  for (; seq.tmrFraMeas.Enabled() && ticks < 20000; ++ticks) {
    seq.tmrFraMeas_Timer();
    Runs().ProgramEnding = false;
    clock.Advance(100);
  }
  // The hook refers to local variables of this test, so it must be taken out before they go out of
  // scope.
  set.SetTraceSink(previous);
  EXPECT_LT(ticks, 20000);
  EXPECT_FALSE(seq.HoldingJob());
  EXPECT_EQ(CountStarting(trace, "FRA " + std::to_string(kFraSlot) + " : sweep of unit"), 1);
  EXPECT_EQ(Boxes("The impedance sweep of unit 2, channel 1 was abandoned"), 0);
}

TEST_F(FraRun, AStateThatKeepsFailingAbandonsTheSweep) {
  Hardware(2);
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  // The rig compares the whole command string, logs it and then throws, so just this one set-up
  // command fails and its repeats are still visible in the log.
  unit.refuse.insert("CH1;FP0;");
  ui.ExpectMsg("was abandoned: a step of the measurement kept failing");
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  Sweep(seq);
  EXPECT_EQ(trace.Count("FP0 failed"), fra::FraRunSequencer::kGiveUpCount);
  EXPECT_EQ(Boxes("The impedance sweep of unit 2, channel 1 was abandoned"), 1);
  EXPECT_EQ(fra.NumberOfJobs(), 0);
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_EQ(unit.unitLog.back(), "CH1;ST;");
}

TEST_F(FraRun, ARefusedRangeChangeReusesItsReadingAndAFailedWriteIsReportedOnce) {
  StepClass& step = Hardware(2, 1000, 316.2278f, 2);  // two points
  // Leaves the auxiliary input out, so each of the two points writes one record and two failed
  // writes are expected.
  step.ImpedanceChannelSelection = 0;
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  MainChannelClass& ch = TheSystem().UnitAt(kSystemUnit).MainChannelAt(0);
  // The records go to a number with no file behind it.
  ch.SetFraFileHandle(40);
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  seq.tmrFra_Timer();
  while (fra.Status() != 8) {
    seq.tmrFraMeas_Timer();
    clock.Advance(100);
  }
  // The cell's current at 10 mA x 10 wants a smaller range than 5 A.
  unit.refuse.insert("CH1;RI2;");
  // Several smaller ranges are refused together, so the change fails whichever of them the
  // sequencer picks.
  unit.refuse.insert("CH1;RI3;");
  unit.refuse.insert("CH1;RI4;");
  const size_t measured = sim->Measurements();
  const size_t reads = unit.sent.size();
  seq.tmrFraMeas_Timer();
  // The refused command leaves the state at 8, so the next tick tries the range change again with
  // the reading it already has.
  EXPECT_EQ(fra.Status(), 8);
  unit.refuse.clear();
  ui.ExpectMsg("could not be written");
  seq.tmrFraMeas_Timer();
  EXPECT_EQ(fra.Status(), 3);  // the range changed: the point is measured again
  EXPECT_EQ(sim->Measurements(), measured);
  EXPECT_EQ(unit.sent.size(), reads);  // no second reading was asked for
  Sweep(seq);
  EXPECT_EQ(fra.Status(), 1);
  // Both failed writes are traced, but the operator sees a single box for the experiment.
  EXPECT_EQ(Boxes("The impedance data of this experiment could not be written"), 1);
  EXPECT_EQ(CountStarting(trace, "FRA record of unit 2 channel 0 could not be written"), 2);
}

TEST_F(FraRun, IntegrationTimeOfAPoint) {
  struct Case {
    bool seconds;
    float period, frequency, want;
    bool traced;
  };
  // At 1 Hz one period lasts 1 s, longer than the 0.5 s asked for, so the time is raised to 1 s
  // and traced. At 2 Hz the period equals 0.5 s and nothing is traced. When the setting counts
  // cycles, 10 cycles at 50 Hz take 0.2 s.
  const Case cases[] = {
      {true, 0.5f, 1.0f, 1.0f, true},     // a period longer than the time
      {true, 0.5f, 10.0f, 0.5f, false},
      {true, 0.5f, 2.0f, 0.5f, false},    // a period equal to the time
      {false, 10.0f, 50.0f, 0.2f, false}, // cycles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    bus->RemoveDevice(0, 7);
    StepClass& step = Hardware(2, c.frequency, c.frequency, 1);
    step.IntegrationSeconds = c.seconds;
    step.IntegrationPeriod = c.period;
    step.IntegrationMode = 3;
    FraClass& fra = TheSystem().FraAt(kFraSlot);
    fra.SetStatus(1);
    fra.SetGpibId(0);
    while (fra.NumberOfJobs() > 0) fra.RemoveTopmostJob();
    fra.AddJobToQueue(kSystemUnit, 0);
    fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
    seq.tmrFra_Timer();
    seq.tmrFraMeas_Timer();
    // The ticks so far were the hand-over and the set-up. The next one programs the first point,
    // and only its trace lines should be counted.
    trace.lines.clear();
    seq.tmrFraMeas_Timer();
    EXPECT_EQ(fra.Status(), 3);
    EXPECT_NEAR(seq.FraIntegrationTime, c.want, 1e-6);
    EXPECT_NEAR(sim->CurrentSettings().integrationSeconds, c.want, 1e-6);
    EXPECT_EQ(sim->CurrentSettings().autoIntegration, 3);
    EXPECT_EQ(CountStarting(trace, "Period is longer than integration time"), c.traced ? 1 : 0);
    EXPECT_EQ(seq.FraRangeAttempt, 1);
  }
}

// The text fed in below holds 5E+39, while the largest float is about 3.4E+38. The conversion must
// refuse it and repeat the measurement instead of storing it.
TEST_F(FraRun, AResultThatCannotBeUsedIsMeasuredAgainNeverRecorded) {
  StepClass& step = Hardware(2, 100, 100, 1);
  step.ImpedanceChannelSelection = 0;
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  RecordingChannel();
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  seq.tmrFra_Timer();
  while (fra.Status() != 5) {
    seq.tmrFraMeas_Timer();
    clock.Advance(100);
  }
  // V1 comes back beyond the float range: V1 is measured again.
  sim->SetNextResultText("+1.000000E+03,+5.000000E+39,+0.000000E+00,0");
  // The waiting result was queued before; the text replaces the next one.
  seq.tmrFraMeas_Timer();
  const size_t before = sim->Measurements();
  Sweep(seq);
  EXPECT_GT(sim->Measurements(), before);
  EXPECT_EQ(fra.Status(), 1);
  fra::EndRunFraFile(run->ExperimentBeingRun(), fra::ProgramFraRunContext().files, platform::clock());
  const std::vector<Record> records = Records(FileBytes(folder / "Exp0.fra"));
  // The single frequency gives a single record, and its voltage below 10 shows that the oversized
  // value did not reach the file.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_LT(std::abs(records[0].v), 10.0);
}

TEST_F(FraRun, APausedChannelHoldsTheSweepWithoutACommand) {
  Hardware(2);
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  seq.tmrFra_Timer();
  MainChannelClass& ch = TheSystem().UnitAt(kSystemUnit).MainChannelAt(0);
  for (int hold = 0; hold < 3; ++hold) {
    SCOPED_TRACE(hold);
    // Each pass sets one of the three holds and clears the other two, so each is shown to stop the
    // sweep by itself.
    ch.SetPaused(hold == 0);
    ch.SetOverRange(hold == 1);
    ch.SetSafetyLimit(hold == 2 ? 4 : 0);
    const size_t sent = unit.unitLog.size() + unit.sent.size();
    trace.lines.clear();
    seq.tmrFraMeas_Timer();
    EXPECT_EQ(fra.Status(), 1);
    // The timer stays on and the status unchanged, so the sweep can go on once the hold is lifted.
    EXPECT_TRUE(seq.tmrFraMeas.Enabled());
    EXPECT_EQ(unit.unitLog.size() + unit.sent.size(), sent);
    EXPECT_TRUE(trace.lines.empty());
  }
}

// The shut-down has begun: the engine's transfers are aborted and the
// units' instruments forgotten, so the sequencer neither takes a queued
// job nor goes on with the one it holds; nothing more goes to the unit.
TEST_F(FraRun, OnceTheProgramEndsNothingMoreIsSentToTheUnit) {
  Hardware(2);
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  // The order of the passes matters: the first must leave the job in the queue, because the second
  // picks up that same job before the end begins.
  for (const bool holding : {false, true}) {
    SCOPED_TRACE(holding ? "a job held" : "a job queued");
    if (holding) seq.tmrFra_Timer();
    EXPECT_EQ(seq.HoldingJob(), holding);
    Runs().ProgramEnding = true;
    const size_t sent = unit.unitLog.size() + unit.sent.size();
    for (int tick = 0; tick < 3; ++tick) {
      seq.tmrFra_Timer();
      seq.tmrFraMeas_Timer();
    }
    EXPECT_EQ(unit.unitLog.size() + unit.sent.size(), sent);
    // Lowered again so that the next pass can take the job; while it is set, the monitor hands
    // nothing over.
    Runs().ProgramEnding = false;
  }
}

TEST_F(FraRun, AFailureInsideAStepTakesTheErrorExit) {
  StepClass& step = Hardware(2, 100, 100, 1);
  step.ImpedanceChannelSelection = 0;
  step.SubType = 1;  // current-controlled: the amplitude comes from the channel's gain
  step.mode = ModeCurrent;
  // An unfilled calibration table: its zero gain is refused, never sent.
  CalDataMainChannel()[kSystemUnit][0] = CalDataMainChannelType{};
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  RecordingChannel();
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  fra.AddJobToQueue(kSystemUnit, 0);
  // Each failure but the last shows the general error box; the last of the kGiveUpCount failures
  // shows the abandonment instead.
  for (int k = 1; k < fra::FraRunSequencer::kGiveUpCount; ++k)
    ui.ExpectMsg("An error occurred whilst performing an FRA measurement");
  ui.ExpectMsg("was abandoned: a step of the measurement kept failing");
  Sweep(seq);
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_EQ(fra.NumberOfJobs(), 0);
  EXPECT_EQ(unit.unitLog.back(), "CH1;ST;");
  // An amplitude worked out from the zero gain would show up as another VA text. Only the VA0 that
  // switches it to zero may appear.
  for (const auto& text : unit.Texts())
    if (text.rfind("VA", 0) == 0) {
      EXPECT_EQ(text, "VA0");
    }
  fra::EndRunFraFile(run->ExperimentBeingRun(), fra::ProgramFraRunContext().files, platform::clock());
  EXPECT_TRUE(Records(FileBytes(folder / "Exp0.fra")).empty());
}

TEST_F(FraRun, LinkedAuxiliaryInputsInOrderAndTheirRangeSetOncePerRun) {
  Hardware(2, 1000, 316.2278f, 2);  // two points
  UnitClass& u = TheSystem().UnitAt(kSystemUnit);
  // Hardware() links input 1 to main channel 0; this removes that link so the inputs chosen below
  // are the only ones. A link holds the main channel number plus one, and 0 means none.
  u.AuxVChannelAt(1).SetUsedWithMainChannel(0);
  u.AuxVChannelAt(2).SetUsedWithMainChannel(1);
  u.AuxVChannelAt(5).SetUsedWithMainChannel(2);  // another main channel's: skipped
  u.AuxVChannelAt(15).SetUsedWithMainChannel(1);
  run->RangeCommandSent = {};
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ASSERT_TRUE(seq.InitialiseFRAs());
  u.MainChannelAt(0).SetFraFileHandle(run->ExperimentBeingRun().FraFileHandle());
  TheSystem().FraAt(kFraSlot).AddJobToQueue(kSystemUnit, 0);
  Sweep(seq);
  fra::EndRunFraFile(run->ExperimentBeingRun(), fra::ProgramFraRunContext().files, platform::clock());
  std::vector<int> channels;
  for (const Record& r : Records(FileBytes(folder / "Exp0.fra"))) channels.push_back(r.channel);
  // An auxiliary input is recorded as 16 plus its index, so inputs 2 and 15 become 18 and 31. In
  // unit commands the number is one higher: CH19 and CH32.
  EXPECT_EQ(channels, (std::vector<int>{0, 18, 31, 0, 18, 31}));
  EXPECT_EQ(Containing(unit.unitLog, "CH19;RV1;"), 1);
  EXPECT_EQ(Containing(unit.unitLog, "CH32;RV1;"), 1);
  EXPECT_EQ(Containing(unit.unitLog, "CH22;"), 0);
  // The two inputs have their range set at the first point and skip it at the second, which makes
  // two skips.
  EXPECT_EQ(trace.Count("RV1 skipped"), 2);
  // Back on the main channel once per point, after its last input.
  EXPECT_EQ(trace.Count("Switching 7350 FRA multiplexer to channel 1"), 3);
}

TEST_F(FraRun, AnAnalyserThatCannotBeInitialisedIsGivenUpAfterThreeTries) {
  Hardware(2);
  FraClass& fra = TheSystem().FraAt(kFraSlot);
  // Status 0 without a call to InitialiseFRAs leaves the initialising to the sequencer itself,
  // whose retries this test counts.
  fra.SetStatus(0);
  fra.SetGpibId(0);
  fra.AddJobToQueue(kSystemUnit, 0);
  unit.refuse.insert(" *ESE48");  // the analyser refuses its set-up
  fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
  ui.ExpectMsg("was abandoned: the analyser could not be initialised");
  Sweep(seq);
  EXPECT_EQ(CountStarting(trace, "Initialising FRA : "), fra::FraRunSequencer::kGiveUpCount);
  EXPECT_EQ(Boxes("The impedance sweep of unit 2, channel 1 was abandoned: the analyser could not be initialised"), 1);
  EXPECT_EQ(fra.NumberOfJobs(), 0);
  EXPECT_EQ(fra.Status(), 1);
  EXPECT_FALSE(seq.tmrFraMeas.Enabled());
}

TEST_F(FraRun, ABoosterOnTheChannelScalesItsVoltageAndCurrentButNotItsAuxiliaryInput) {
  LoadBoosterList();
  struct Case {
    const char* what;
    int16_t model;
    int16_t channel;  // the booster drives main channel channel + 1
    double vFactor, iFactor;
    std::string traced;  // the current factor's trace line
  };
  // The point is measured on the 500 mA range (2) after the first reading.
  const Case cases[] = {
      {"a 2860, its factor for the range measured on", 0, 0, 10, 9722.5,
       "Applying current scaling factor to FRA V for unit 2, channel 0 : 9722.5"},
      {"a 6 V booster", 5, 0, 1, 10000, "Applying current scaling factor to FRA V for unit 2, channel 0 : 10000"},
      {"a booster on another channel", 0, 3, 1, 1, ""},
  };
  const gsim::CellModel cell;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshHardware(2, 1000, 1000, 1);
    PowerBoosterClass& booster = run->ExperimentBeingRun().PowerBoosterAt(4);
    booster.SetName("Booster");
    booster.SetModel(c.model);
    booster.SetAssignedToUnit(kSystemUnit);
    booster.SetAssignedToMainChannel(c.channel);
    trace.lines.clear();
    fra::FraRunSequencer seq(*run, fra::ProgramFraRunContext());
    ASSERT_TRUE(seq.InitialiseFRAs());
    MainChannelClass& ch = RecordingChannel();
    TheSystem().FraAt(kFraSlot).AddJobToQueue(kSystemUnit, 0);
    Sweep(seq);
    fra::EndRunFraFile(run->ExperimentBeingRun(), fra::ProgramFraRunContext().files, platform::clock());

    const std::vector<Record> records = Records(FileBytes(folder / "Exp0.fra"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(ch.CurrentRange(), 2);
    // The amplitude is 10 mV on the cell; the booster's factors multiply it
    // and the current alike.
    EXPECT_NEAR(std::abs(records[0].v), 0.01 * c.vFactor, 1e-5 * c.vFactor);
    const std::complex<double> z = records[0].v / records[0].i;
    // The measured impedance changes by the voltage factor over the current factor. For the 2860
    // that is 10 / 9722.5, about 0.00103 times the cell's impedance.
    const std::complex<double> want = cell.Impedance(1000) * (c.vFactor / c.iFactor);
    EXPECT_LT(std::abs(z - want) / std::abs(want), 1e-3) << z << " vs " << want;
    const std::complex<double> aux = records[1].v / records[1].i;
    // The auxiliary record must still give half the plain cell impedance, so neither factor may be
    // applied to its voltage or current.
    EXPECT_LT(std::abs(aux - cell.Impedance(1000) * 0.5) / std::abs(cell.Impedance(1000) * 0.5), 1e-3);
    if (c.traced.empty()) {
      EXPECT_EQ(CountStarting(trace, "Applying"), 0);
    } else {
      EXPECT_EQ(trace.Count(c.traced), 1);
    }
    booster.SetName("");
  }
}

// Needs no run or hardware, only a scripted UI that takes the boxes. Codes on both sides of the
// valid span are tried; for voltage, 4 is the first one past the last label, 3.
TEST(FraRangeNames, ACodeWithoutALabelShowsItsBoxAndGivesNoName) {
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scoped{&ui};
  EXPECT_EQ(fra::GetCurrentRangeName(ui, 2), "500mA");
  EXPECT_EQ(fra::GetVoltageRangeName(ui, 3), "100mV");
  EXPECT_TRUE(ui.shown.empty());
  ui.ExpectMsg("GetCurrentRangeName : Bad range code");
  EXPECT_EQ(fra::GetCurrentRangeName(ui, 7), "");
  ui.ExpectMsg("GetCurrentRangeName : Bad range code");
  EXPECT_EQ(fra::GetCurrentRangeName(ui, -1), "");
  ui.ExpectMsg("GetVoltageRangeName : Bad range code");
  EXPECT_EQ(fra::GetVoltageRangeName(ui, 4), "");
  ui.VerifyAllShown();
}
