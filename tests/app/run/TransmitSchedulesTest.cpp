/*
 * Checks how a run's schedules become a sequence of unit commands, from building the transmission
 * to sending it. The first tests build the whole transmission from an experiment and its unit map,
 * then play it into a recorder and compare the ordered events. The middle tests look at what an
 * impedance step hands to the engine: its frequencies, its measurement and option arrays, and the
 * analysers that receive it. The last tests run both stages from the run object through the
 * program's command path, with a scripted engine behind it. Building comes first and throws on a
 * bad schedule, while sending stops at the first refusal, so the two kinds of failure are tested
 * apart.
 */
#include "session/SessionCommands.h"
#include "contexts/ProgramRunContext.h"
#include "run/TransmitSchedules.h"

#include <gtest/gtest.h>

#include "control/interface/GalvoraTypes.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/HardwareRegistry.h"
#include "platform/ErrorReport.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/FileOptions.h"
#include "shared/InstrumentCommand.h"
#include "shared/InstrumentOptions.h"
#include "session/SessionBoosters.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/RecordingErrorReport.h"
#include "support/ScriptedUi.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

using namespace run;
using transmit::TransmitNote;

namespace {

// Records everything the transmission does, in order, as one line per
// event ("send 3 CH1;", "box! ...", "trace ...", "progress 5",
// "register 3/0 step 1"), and fails the send or registration whose
// event number is listed.
class RecordingPath : public TransmitPath {
 public:
  // A refused event is kept here too, so expected lists end with the send that failed.
  std::vector<std::string> events;
  // Entries are matched against the whole event text, for example "register 6/3 step 1", so every
  // event with that text is refused.
  std::vector<std::string> failing;  // events answered with False

  bool Send(int16_t instrument, const std::string& text) override {
    return Record("send " + std::to_string(instrument) + " " + text);
  }
  // A note has no answer, so it can never end a transmission; kinds other than Trace are recorded
  // as "box ".
  void Show(const TransmitNote& note) override {
    const char* kind = note.kind == TransmitNote::Kind::Trace ? "trace " : "box ";
    events.push_back(kind + note.text);
  }
  // The cast drops the fraction, so a meter value of 82.5 would be recorded as 82.
  void Progress(float percent) override { events.push_back("progress " + std::to_string(static_cast<int>(percent))); }
  // The channel here is 0-based while the wire text is 1-based: "register 6/3" belongs to the
  // sends that begin with "CH4;".
  bool RegisterImpedanceStep(const UnitTransmission& unit, int channel, int step) override {
    return Record("register " + std::to_string(unit.systemUnit) + "/" + std::to_string(channel) + " step " +
                  std::to_string(step));
  }
  // Leaves out boxes, traces and progress, so that tests of the wire order don't depend on them.
  // Registrations stay in because their place among the sends matters.
  std::vector<std::string> Sends() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind("send ", 0) == 0 || e.rfind("register ", 0) == 0) out.push_back(e);
    return out;
  }

 private:
  // The event is stored before the lookup, which is what makes a refused event visible in the
  // record.
  bool Record(std::string e) {
    events.push_back(e);
    return std::find(failing.begin(), failing.end(), e) == failing.end();
  }
};

// Fills step 0 and sets the schedule to exactly one step. A test that adds a second step must
// raise StepCount after this call, or the extra step is not counted.
void OneRest(ScheduleClass& sched, float duration = 10) {
  StepClass& rest = sched.StepAt(0);
  rest.StepType = StepTypeRest;
  rest.FirmwareStepNumber = 1;
  rest.NormalMode = true;
  rest.Duration = duration;
  sched.StepCount = 1;
}

// Returns a reference into exp, so the experiment must outlive its use. The unique id is derived
// from the name, so different names get different ids.
UnitClass& NamedUnit(ExperimentClass& exp, int slot, const std::string& name) {
  UnitClass& u = exp.UnitAt(slot);
  u.SetName(name);
  u.SetUniqueId("ID-" + name);
  return u;
}

// The channel is a 0-based index: channel 1 goes out as "CH2;".
void Configure(UnitClass& unit, int channel, float restSeconds = 10) {
  MainChannelClass& ch = unit.MainChannelAt(channel);
  ch.SetConfigured(true);
  OneRest(ch.Schedule(), restSeconds);
}

// What OneRest's default step becomes on the wire, without the channel prefix. The duration shows
// in "SD10;", so a 20 s rest differs only by reading "SD20;".
const std::string kRest10 = "UB;US1;SN1;PO1;AE1;MM0;MI0;QA0;SD10;UF;";

}  // namespace

// An experiment whose unit slots differ from the hardware list's: every
// send goes to the system unit the unit map gives, and a booster is the
// one assigned to that system unit, not to the experiment's slot number.
TEST(TransmitSchedules, UnitsAreAddressedThroughTheRunsUnitMap) {
  LoadBoosterList();
  ExperimentClass exp;
  Configure(NamedUnit(exp, 0, "Left"), 1);
  UnitClass& right = NamedUnit(exp, 2, "Right");
  Configure(right, 0, 20);
  // This slot has no entry in the unit map below, so if the blank name were not skipped the build
  // would refuse it as missing from the hardware list.
  NamedUnit(exp, 1, "   ");  // blank: skipped whole
  // The decoy: unit 0 and channel 1 match experiment slot 0 and its configured channel exactly. A
  // lookup by experiment slot would add an "AP1;" to the sends of system unit 3.
  exp.PowerBoosterAt(0).SetName("On slot number");
  exp.PowerBoosterAt(0).SetAssignedToUnit(0);  // experiment slot 0: not a system unit of this run
  exp.PowerBoosterAt(0).SetAssignedToMainChannel(1);
  exp.PowerBoosterAt(0).SetModel(1);
  exp.PowerBoosterAt(1).SetName("On system unit");
  exp.PowerBoosterAt(1).SetAssignedToUnit(5);  // system unit of experiment slot 2
  exp.PowerBoosterAt(1).SetAssignedToMainChannel(0);
  exp.PowerBoosterAt(1).SetModel(1);
  UnitMap map;
  // Experiment slot 0 becomes system unit 3 and slot 2 becomes system unit 5; neither number
  // equals its slot, so a mix-up of the two shows in the sends.
  map.Set(0, 3);
  map.Set(2, 5);

  // The third argument is the communications mode, 1 here and 0 for Ethernet. The fourth is the
  // averaging choice: false gives "AV1;" and true gives "AV0;".
  const auto units = BuildRunTransmission(exp, map, 1, false, PowerBoosterTable());
  // Two entries for three named slots: the blank one leaves no empty entry behind.
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].experimentUnit, 0);
  EXPECT_EQ(units[1].experimentUnit, 2);
  RecordingPath path;
  EXPECT_TRUE(SendRunTransmission(units, path));
  const std::vector<std::string> expected{
      "send 3 CH2;", "send 3 CH2;CS;", "send 3 CH2;CB;", "send 3 CH2;AV1;", "send 3 CH2;" + kRest10,
      "send 5 CH1;", "send 5 CH1;CS;", "send 5 CH1;CB;", "send 5 CH1;AV1;", "send 5 CH1;AP1;",
      // the booster's presence shows in "AP1;"; the rest step itself carries no level
      "send 5 CH1;UB;US1;SN1;PO1;AE1;MM0;MI0;QA0;SD20;UF;"};
  EXPECT_EQ(path.Sends(), expected);
}

TEST(TransmitSchedules, ANamedUnitMissingFromTheHardwareListIsRefusedBeforeAnySend) {
  ExperimentClass exp;
  Configure(NamedUnit(exp, 4, "Gone"), 0);
  try {
    // The map is empty, so slot 4 has no system unit. The refusal comes from the build itself,
    // which has no path to send on.
    BuildRunTransmission(exp, UnitMap{}, 1, false, PowerBoosterTable());
    FAIL() << "no refusal";
  } catch (const transmit::ScheduleRefused& e) {
    EXPECT_EQ(std::string(e.what()),
              "The schedules cannot be sent: unit Gone of the experiment is not in the hardware list.");
  }
}

// Counts the unit would read wrapped and values that are not finite are
// refused while building: nothing of the run is sent, and the message
// names unit (as the hardware list numbers it), channel and step.
TEST(TransmitSchedules, ARefusedScheduleStopsTheRunBeforeItsFirstSend) {
  // The repeat count in the message is one more than the repetitions set: 32767 repetitions give
  // 32768, just over the limit of 32767.
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture anything; each gets the
    // channel to spoil after it has been given a valid rest schedule.
    void (*spoil)(MainChannelClass&);
    const char* message;
  } cases[] = {
      {"repeat count", [](MainChannelClass& ch) { ch.SetRepeat(true), ch.SetRepetitions(32767); },
       "The schedule for unit 8, channel 2 cannot be sent: its repeat count 32768 is above 32767."},
      {"ramp of no length",
       [](MainChannelClass& ch) {
         StepClass& s = ch.Schedule().StepAt(0);
         // Clears the rest step that Configure put here, so the firmware step number and
         // everything else the ramp needs must be set again below.
         s = StepClass{};
         s.StepType = StepTypeNormal;
         s.FirmwareStepNumber = 1;
         s.mode = ModeCurrent;
         s.SubType = SignalRamp;
         s.StartLevel = 0.1f;
         s.EndLevel = 0.2f;
         // Dwell equals Duration, so a single dwell already fills the whole ramp from 0.1 to 0.2.
         s.Duration = 5;
         s.Dwell = 5;
       },
       "The schedule for unit 8, channel 2, step 1 cannot be sent"},
  };
  for (const auto& c : cases) {
    LoadBoosterList();
    ExperimentClass exp;
    Configure(NamedUnit(exp, 0, "First"), 0);  // a good unit before the bad one
    UnitClass& bad = NamedUnit(exp, 1, "Second");
    Configure(bad, 1);
    c.spoil(bad.MainChannelAt(1));
    UnitMap map;
    map.Set(0, 0);
    // The message counts units and channels from 1: system unit 7 reads as "unit 8" and channel
    // index 1 as "channel 2".
    map.Set(1, 7);
    try {
      BuildRunTransmission(exp, map, 1, false, PowerBoosterTable());
      ADD_FAILURE() << c.what << ": no refusal";
    } catch (const transmit::ScheduleRefused& e) {
      // Only the start of the text is compared, because the ramp's expected message stops before
      // the reason.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
    }
  }
}

// The first send that fails ends the transmission: nothing after it goes
// out, whichever unit, channel or input it belongs to.
TEST(TransmitSchedules, TheFirstFailedSendEndsTheTransmission) {
  LoadBoosterList();
  ExperimentClass exp;
  UnitClass& a = NamedUnit(exp, 0, "A");
  // With this option card the unit also gets two temperature input sends, CH9 and CH10, after its
  // last main channel. They give the test failures outside the main channels.
  a.SetOptionCard(1);
  Configure(a, 0);
  Configure(a, 1);
  Configure(NamedUnit(exp, 1, "B"), 0);
  UnitMap map;
  map.Set(0, 0);
  map.Set(1, 1);
  const auto units = BuildRunTransmission(exp, map, 1, false, PowerBoosterTable());

  // An undisturbed pass supplies the list of sends that the loop below then fails one by one.
  std::vector<std::string> all;
  {
    RecordingPath path;
    ASSERT_TRUE(SendRunTransmission(units, path));
    all = path.Sends();
  }
  // System unit 0, channel 1: the experiment's unnamed booster slots
  // (assigned to unit 0, channel 0 by default) are no booster: no "AP1;".
  const std::vector<std::string> expectedAll{
      "send 0 CH1;", "send 0 CH1;CS;", "send 0 CH1;CB;", "send 0 CH1;AV1;", "send 0 CH1;" + kRest10,
      "send 0 CH2;", "send 0 CH2;CS;", "send 0 CH2;CB;", "send 0 CH2;AV1;", "send 0 CH2;" + kRest10,
      "send 0 CH9;CT1;CD0;", "send 0 CH10;CT2;CD0;",
      "send 1 CH1;", "send 1 CH1;CS;", "send 1 CH1;CB;", "send 1 CH1;AV1;", "send 1 CH1;" + kRest10};
  ASSERT_EQ(all, expectedAll);
  // Fail each send in turn: the sends up to and including it went out.
  for (size_t k = 0; k < all.size(); ++k) {
    // The same built units are replayed with a fresh recorder each time. Failing by text hits the
    // intended send because all 17 strings differ, if only by the unit number.
    RecordingPath path;
    path.failing = {all[k]};
    EXPECT_FALSE(SendRunTransmission(units, path)) << all[k];
    // The failed send is part of the record, hence k + 1 entries: for k = 1 these are "CH1;" and
    // "CH1;CS;".
    EXPECT_EQ(path.Sends(), std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(k) + 1)) << all[k];
  }
}

// A builder's boxes and trace lines come before the string they belong
// to; the progress meter follows the channel, its schedule and the
// auxiliary inputs, and ends at 0.
TEST(TransmitSchedules, NotesComeBeforeTheirSendAndProgressFollowsTheWire) {
  LoadBoosterList();
  ExperimentClass exp;
  UnitClass& u = NamedUnit(exp, 0, "U");
  u.SetOptionCard(4);
  // The card number and address turn up only in the trace line before the schedule string, "card
  // 2, address 9".
  u.SetCardNumber(2);
  u.SetGpibAddress(9);
  MainChannelClass& ch = u.MainChannelAt(0);
  ch.SetConfigured(true);
  ScheduleClass& sched = ch.Schedule();
  OneRest(sched);
  // A bad step type raises a box but does not refuse the run: the step adds nothing to the string,
  // which goes out as the 10 s rest alone, and the transmission still succeeds.
  sched.StepAt(1).StepType = StepTypeComplex + 1;  // not a step type the unit knows
  sched.StepCount = 2;
  // Input index 1 is addressed as CH18, and the main channel is given 1-based, so 1 means
  // MainChannelAt(0) and yields "CO1;".
  u.AuxVChannelAt(1).SetUsedWithMainChannel(1);
  UnitMap map;
  map.Set(0, 0);

  RecordingPath path;
  ASSERT_TRUE(SendRunTransmission(BuildRunTransmission(exp, map, 1, true, PowerBoosterTable()), path));
  const std::vector<std::string> expected{
      "trace Transmitting schedule(s)",
      "progress 5",
      "send 0 CH1;",
      "send 0 CH1;CS;",
      "send 0 CH1;CB;",
      "send 0 CH1;AV0;",
      "progress 100",
      "trace Control Outputs",
      "trace Output A = False",
      "trace Output B = False",
      "trace Output C = False",
      "box Transmit Schedule : Bad step type",
      "trace About to transmit schedule to card 2, address 9",
      "send 0 CH1;" + kRest10,
      "send 0 CH9;CT1;CD0;",
      "progress 60",
      "progress 80",
      "send 0 CH18;CO1;",
      "progress 82",
      "progress 100",
      "progress 0"};
  // Compares the full event list, not just the sends. The meter is not monotonic: it reaches 100
  // for the channel, drops to 60 for the temperature inputs, and climbs again before its reset to
  // 0.
  EXPECT_EQ(path.events, expected);
}

TEST(TransmitSchedules, NothingToSendEndsWithTheMeterAtZero) {
  ExperimentClass exp;
  // The option card alone causes no temperature sends: without a configured main channel the unit
  // contributes nothing, and the transmission still counts as a success.
  NamedUnit(exp, 0, "Idle").SetOptionCard(3);  // named, nothing configured
  UnitMap map;
  map.Set(0, 0);
  RecordingPath path;
  EXPECT_TRUE(SendRunTransmission(BuildRunTransmission(exp, map, 1, false, PowerBoosterTable()), path));
  EXPECT_EQ(path.events, (std::vector<std::string>{"trace Transmitting schedule(s)", "progress 80", "progress 100",
                                                   "progress 0"}));
}

// In Ethernet mode each impedance step is handed to the engine before its
// schedule string goes out; a refusal there ends the transmission.
TEST(TransmitSchedules, ImpedanceStepsReachTheEngineBeforeTheirSchedule) {
  LoadBoosterList();
  for (bool refuse : {false, true}) {
    ExperimentClass exp;
    UnitClass& u = NamedUnit(exp, 1, "Eis");
    MainChannelClass& ch = u.MainChannelAt(3);
    ch.SetConfigured(true);
    ScheduleClass& sched = ch.Schedule();
    OneRest(sched);
    StepClass& eis = sched.StepAt(1);
    eis.StepType = StepTypeImpedance;
    eis.mode = 1;
    eis.CurrentRange = 3;
    eis.FirmwareStepNumber = 2;
    // Raised after OneRest, which had set it to 1.
    sched.StepCount = 2;
    // A second unit that must be reached when the step is accepted and left alone when it is
    // refused.
    Configure(NamedUnit(exp, 2, "After"), 0);
    UnitMap map;
    map.Set(1, 6);
    map.Set(2, 0);
    RecordingPath path;
    // System unit 6, channel index 3, and step 1, which is the firmware step number 2 counted from
    // 0.
    if (refuse) path.failing = {"register 6/3 step 1"};
    // Mode 0 is what brings the engine registration into the sequence.
    EXPECT_EQ(SendRunTransmission(BuildRunTransmission(exp, map, 0, false, PowerBoosterTable()), path), !refuse);
    const auto sends = path.Sends();
    // Protects the indexed reads below; four preamble sends and the registration happen in both
    // passes.
    ASSERT_GE(sends.size(), 5u);
    EXPECT_EQ(sends[3], "send 6 CH4;AV1;");
    EXPECT_EQ(sends[4], "register 6/3 step 1");
    if (refuse) {
      EXPECT_EQ(sends.size(), 5u);
    } else {
      // Four preamble sends, the registration and the schedule string for the first unit, then
      // five sends for the second: 4 + 1 + 1 + 5 = 11.
      ASSERT_EQ(sends.size(), 11u);
      EXPECT_EQ(sends[5].rfind("send 6 CH4;UB;", 0), 0u);
    }
  }
}

// ---- Impedance step hand-over -------------------------------------------------

namespace {

// Row 0 holds a parameter's identifier and row 1 its value. The result of At is dereferenced
// unchecked, so callers test the array's bounds first.
gctl::Variant Param(const gctl::Variant& arr, int point, int row, int slot) { return *arr.At({point, row, slot}); }
// The option array has the same identifier and value rows, but no measurement point dimension
// because options hold for the whole step.
gctl::Variant Option(const gctl::Variant& arr, int row, int slot) { return *arr.At({row, slot}); }

// A base step whose fields mostly have distinct values, so that a value landing in the wrong slot
// is noticed. Firmware step number 3 is what the engine sees as step 2.
StepClass ImpedanceStep() {
  StepClass s;
  s.StepType = StepTypeImpedance;
  s.FirmwareStepNumber = 3;
  s.FreqStart = 1000;
  s.FreqEnd = 10;
  s.NumFreqPoints = 1;
  s.AcLevel = 0.01f;
  s.IntegrationPeriod = 2;
  s.IntegrationMode = 1;
  s.PreMeasurementDelay = 0.5f;
  s.MainInputRange = 2;
  s.RefInputRange = 3;
  return s;
}

}  // namespace

TEST(SetupEthernetFra, MeasurementPointsFollowTheStepsFrequencies) {
  struct Case {
    const char* what;
    // The log flag does double duty: it also selects integration in seconds, so both integration
    // identifiers are covered.
    bool multisine, log;
    // A linear sweep counts its points in total: 3 points from 1000 to 10 are 495 apart, giving
    // 1000, 505, 10. A logarithmic sweep counts them per decade: 2 points over two decades give
    // four intervals and five frequencies. Multisine ignores the count, here 7.
    int32_t points;
    std::vector<float> frequencies;
  } cases[] = {
      {"single frequency", false, true, 1, {1000}},
      {"multisine: its base frequency alone", true, false, 7, {50}},
      {"linear sweep downwards", false, false, 3, {1000, 505, 10}},
      {"logarithmic sweep downwards", false, true, 2, {1000, 316.22775f, 100, 31.622776f, 10}},
  };
  for (const auto& c : cases) {
    StepClass s = ImpedanceStep();
    s.SpectralAnalysis = c.multisine;
    // Set in every case, though only the multisine case may use it; the sweeps would show a stray
    // 50 otherwise.
    s.BaseFreq = 50;
    s.LogSweep = c.log;
    s.NumFreqPoints = c.points;
    s.IntegrationSeconds = c.log;
    const auto frequencies = ImpedanceStepFrequencies(s);
    ASSERT_EQ(frequencies.size(), c.frequencies.size()) << c.what;
    for (size_t p = 0; p < frequencies.size(); ++p) EXPECT_FLOAT_EQ(frequencies[p], c.frequencies[p]) << c.what;
    const auto arrays = BuildImpedanceStepArrays(s, 0);
    const auto& m = arrays.measurements;
    ASSERT_EQ(m.Dims(), 3u) << c.what;
    ASSERT_EQ(m.Bounds()[0].count, c.frequencies.size()) << c.what;
    EXPECT_EQ(m.Bounds()[1].count, 2u);
    EXPECT_EQ(m.Bounds()[2].count, 4u);
    for (int p = 0; p < static_cast<int>(c.frequencies.size()); ++p) {
      EXPECT_EQ(Param(m, p, 0, 0).ToI4(), gctl::IMPEDANCE_MEASUREMENT_PARAMS_FREQUENCY);
      EXPECT_EQ(Param(m, p, 1, 0).type(), gctl::Variant::Type::R8);
      // The array carries a double while the step holds floats, so the value is narrowed before
      // the comparison.
      EXPECT_FLOAT_EQ(static_cast<float>(*Param(m, p, 1, 0).ToR8()), c.frequencies[p]) << c.what << " " << p;
      EXPECT_EQ(Param(m, p, 0, 1).ToI4(), gctl::IMPEDANCE_MEASUREMENT_PARAMS_AMPLITUDE);
      EXPECT_FLOAT_EQ(static_cast<float>(*Param(m, p, 1, 1).ToR8()), 0.01f);
      EXPECT_EQ(Param(m, p, 0, 2).ToI4(), c.log ? gctl::IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_TIME
                                                : gctl::IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_CYCLES);
      EXPECT_EQ(Param(m, p, 1, 2).ToR8(), 2.0);
      EXPECT_EQ(Param(m, p, 0, 3).ToI4(), gctl::IMPEDANCE_MEASUREMENT_PARAMS_AUTO_INTEGRATION);
      // The type is checked apart from the value, because ToI4 would read 1 from a wider integer
      // just as well.
      EXPECT_EQ(Param(m, p, 1, 3).type(), gctl::Variant::Type::I2);
      EXPECT_EQ(Param(m, p, 1, 3).ToI4(), 1);
    }
  }
}

TEST(SetupEthernetFra, OptionSlots) {
  using namespace gctl;
  struct Case {
    const char* what;
    bool multisine;
    // The current range and control mode decide slots 6 and 9 together. Range 0 is automatic with
    // no minimum. Range 9 sets minimum 4, with auto ranging on for mode 0 and off for mode 1.
    // Range 3 is fixed and uses neither.
    int16_t currentRange, mode, subType;
    // identifier and value (as I4, or -1 for a text) of slots 2, 3, 5, 6, 9, 13
    std::array<int32_t, 6> ids;
    // For slot 6 the number stands for a boolean, and a slot whose identifier is NONE is expected
    // to hold 0.
    std::array<int32_t, 6> values;
  } cases[] = {
      {"auto range, voltage control", false, 0, 0, 0,
       {IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE, IMPEDANCE_STEP_OPTIONS_NONE, IMPEDANCE_STEP_OPTIONS_NONE,
        IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE, IMPEDANCE_STEP_OPTIONS_NONE, IMPEDANCE_STEP_OPTIONS_PSTAT_MODE},
       {IMPEDANCE_MEASUREMENT_MODE_CORRELATION, 0, 0, 1, 0, IMPEDANCE_PSTAT_MODE_PSTAT}},
      {"range 9, voltage control: auto with minimum 4", false, 9, 0, 0,
       {IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE, IMPEDANCE_STEP_OPTIONS_NONE, IMPEDANCE_STEP_OPTIONS_NONE,
        IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE, IMPEDANCE_STEP_OPTIONS_PSTAT_MINIMUM_CURRENT_RANGE,
        IMPEDANCE_STEP_OPTIONS_PSTAT_MODE},
       {0, 0, 0, 1, 4, IMPEDANCE_PSTAT_MODE_PSTAT}},
      {"range 9, current control: minimum 4 without auto", false, 9, 1, 1,
       {IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE, IMPEDANCE_STEP_OPTIONS_NONE, IMPEDANCE_STEP_OPTIONS_NONE,
        IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE, IMPEDANCE_STEP_OPTIONS_PSTAT_MINIMUM_CURRENT_RANGE,
        IMPEDANCE_STEP_OPTIONS_PSTAT_MODE},
       {0, 0, 0, 0, 4, IMPEDANCE_PSTAT_MODE_GSTAT}},
      {"fixed range 3", false, 3, 0, 0,
       {IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE, IMPEDANCE_STEP_OPTIONS_NONE, IMPEDANCE_STEP_OPTIONS_NONE,
        IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE, IMPEDANCE_STEP_OPTIONS_NONE, IMPEDANCE_STEP_OPTIONS_PSTAT_MODE},
       {0, 0, 0, 0, 0, IMPEDANCE_PSTAT_MODE_PSTAT}},
      {"multisine", true, 0, 0, 0,
       {IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES, IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE,
        IMPEDANCE_STEP_OPTIONS_MULTISIGN_HARMONICS_ENABLED, IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE,
        IMPEDANCE_STEP_OPTIONS_NONE, IMPEDANCE_STEP_OPTIONS_PSTAT_MODE},
       {3, IMPEDANCE_MEASUREMENT_MODE_FFT, -1, 1, 0, IMPEDANCE_PSTAT_MODE_PSTAT}},
  };
  // Entry k of this list lines up with entry k of ids and values. The other eight slots are
  // checked by name in the loop.
  const int slots[6] = {2, 3, 5, 6, 9, 13};
  for (const auto& c : cases) {
    StepClass s = ImpedanceStep();
    s.SpectralAnalysis = c.multisine;
    // Given to every case, but only multisine passes it on, in slot 2; the other cases use that
    // slot for the measurement mode.
    s.NumDecades = 3;
    s.CurrentRange = c.currentRange;
    s.mode = c.mode;
    s.SubType = c.subType;
    s.MeasureUnstimulated = true;
    // The 2 is the number of linked auxiliary channels and must come back as the value of slot 0.
    const auto arrays = BuildImpedanceStepArrays(s, 2);
    const auto& o = arrays.options;
    ASSERT_EQ(o.Dims(), 2u);
    ASSERT_EQ(o.Bounds()[0].count, 2u);
    // The width is fixed at 14: options that don't apply are marked NONE in place rather than left
    // out, so the positions never shift.
    ASSERT_EQ(o.Bounds()[1].count, 14u);
    // the slots every step fills alike
    EXPECT_EQ(Option(o, 0, 0).ToI4(), IMPEDANCE_STEP_OPTIONS_NUM_AUX_CHANNELS);
    EXPECT_EQ(Option(o, 1, 0).ToI4(), 2);
    EXPECT_EQ(Option(o, 0, 1).ToI4(), IMPEDANCE_STEP_OPTIONS_WAVEFORM);
    EXPECT_EQ(Option(o, 1, 1).ToI4(), c.multisine ? IMPEDANCE_WAVEFORM_MULTISINE : IMPEDANCE_WAVEFORM_SINGLE_SINE);
    EXPECT_EQ(Option(o, 0, 4).ToI4(), IMPEDANCE_STEP_OPTIONS_NONE);
    EXPECT_EQ(Option(o, 0, 7).ToI4(), IMPEDANCE_STEP_OPTIONS_MEASUREMENT_DELAY_TIME);
    EXPECT_EQ(Option(o, 1, 7).ToR8(), 0.5);
    EXPECT_EQ(Option(o, 0, 8).ToI4(), IMPEDANCE_STEP_OPTIONS_CONTROL_OUTPUTS);
    EXPECT_EQ(Option(o, 1, 8).ToI4(), 0);
    EXPECT_EQ(Option(o, 0, 10).ToI4(), IMPEDANCE_STEP_OPTIONS_VOLTAGE_RANGE);
    EXPECT_EQ(Option(o, 1, 10).ToI4(), 2);
    EXPECT_EQ(Option(o, 0, 11).ToI4(), IMPEDANCE_STEP_OPTIONS_CURRENT_RANGE);
    EXPECT_EQ(Option(o, 1, 11).ToI4(), 3);
    EXPECT_EQ(Option(o, 0, 12).ToI4(), IMPEDANCE_STEP_OPTIONS_STORE_ALL_HARMONICS);
    EXPECT_EQ(Option(o, 1, 12).ToBool(), true);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(Option(o, 0, slots[k]).ToI4(), c.ids[k]) << c.what << " slot " << slots[k];
      if (slots[k] == 6) {
        EXPECT_EQ(Option(o, 1, 6).ToBool(), c.values[k] != 0) << c.what;
      } else if (c.values[k] == -1) {
        EXPECT_EQ(Option(o, 1, slots[k]).type(), Variant::Type::Str) << c.what;
        // Compared with the step's own generated text, so this checks that the text is passed on,
        // not how it is formed.
        EXPECT_EQ(Option(o, 1, slots[k]).str(), s.GenerateHarmonicString()) << c.what;
      } else {
        EXPECT_EQ(Option(o, 1, slots[k]).ToI4(), c.values[k]) << c.what << " slot " << slots[k];
      }
    }
    EXPECT_TRUE(arrays.traces.empty());
  }
}

TEST(SetupEthernetFra, ControlOutputsAndLinkedAuxiliaryChannels) {
  // Outputs A, B and C weigh 1, 2 and 4, so A with C gives 1 + 4 = 5 and all three give 7. The
  // trace texts number the bits from 1, and an output that is off leaves no trace.
  struct Case {
    bool a, b, c;
    int32_t mask;
    std::vector<std::string> traces;
  } cases[] = {
      {false, false, false, 0, {}},
      {true, false, true, 5, {"A = ON so Bit 1 set", "C = ON so Bit 3 set"}},
      {true, true, true, 7, {"A = ON so Bit 1 set", "B = ON so Bit 2 set", "C = ON so Bit 3 set"}},
  };
  for (const auto& c : cases) {
    StepClass s = ImpedanceStep();
    s.FraControlOutputAStatus = c.a;
    s.FraControlOutputBStatus = c.b;
    s.FraControlOutputCStatus = c.c;
    const auto arrays = BuildImpedanceStepArrays(s, 0);
    EXPECT_EQ(Option(arrays.options, 1, 8).ToI4(), c.mask);
    EXPECT_EQ(arrays.traces, c.traces);
  }

  // The link on an auxiliary input is 1-based while LinkedAuxChannels takes a 0-based channel.
  // Inputs 0 and 5 with value 3 therefore count for channel 2, and input 6 with value 2 counts for
  // channel 1.
  UnitClass unit;
  unit.AuxVChannelAt(0).SetUsedWithMainChannel(3);
  unit.AuxVChannelAt(5).SetUsedWithMainChannel(3);
  unit.AuxVChannelAt(6).SetUsedWithMainChannel(2);
  StepClass s = ImpedanceStep();
  s.ImpedanceChannelSelection = 1;
  EXPECT_EQ(LinkedAuxChannels(s, unit, 2), 2);
  EXPECT_EQ(LinkedAuxChannels(s, unit, 1), 1);
  EXPECT_EQ(LinkedAuxChannels(s, unit, 0), 0);
  // With this selection the count is 0 even though two inputs are linked to the channel.
  s.ImpedanceChannelSelection = 0;
  EXPECT_EQ(LinkedAuxChannels(s, unit, 2), 0);
}

namespace {

// Stands in for the engine. A call is stored before the refusal is thrown, so a refused call is
// counted as well.
struct RecordingEngine : ImpedanceStepEngine {
  struct Call {
    int16_t experiment, unit, channel, step, fra, fraChannel;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  // No analyser id in these tests is negative, so the default refuses nothing.
  int16_t refuseFra = -1;
  void AddImpedanceStep(int16_t e, int16_t p, int16_t pc, int16_t s, int16_t f, int16_t fc, const gctl::Variant& m,
                        const gctl::Variant& o) override {
    EXPECT_TRUE(m.IsArray());
    EXPECT_TRUE(o.IsArray());
    calls.push_back({e, p, pc, s, f, fc});
    // The text is fixed and does not follow the arguments, so the tests can check that it reaches
    // the caller unchanged.
    if (f == refuseFra) throw platform::AppError(5, "Could not add Impedance Step 2 to experiment 4");
  }
};

}  // namespace

// Every named analyser of the hardware list assigned to the system unit
// and channel gets the step, under its engine id and the unit's 0-based
// step number; a refusal stops at that analyser with the engine's text.
TEST(SetupEthernetFra, EveryAnalyserOfTheChannelGetsTheStep) {
  // A local hardware list, independent of the program's own, which is why the tests can pass it in
  // directly.
  SystemClass system;
  auto assign = [&](int slot, const std::string& name, int16_t unit, int16_t channel) {
    system.FraAt(slot).SetName(name);
    system.FraAt(slot).SetAssignedToUnit(unit);
    system.FraAt(slot).SetAssignedToMainChannel(channel);
  };
  assign(1, "FRA one", 6, 2);
  assign(2, "  ", 6, 2);  // blank name: no analyser
  assign(3, "Other channel", 6, 1);
  assign(4, "Other unit", 0, 2);
  assign(40, "FRA two", 6, 2);
  // The engine id is the analyser's slot plus 100: slot 1 gives 101 and slot 40 gives 140.
  EXPECT_EQ(AnalysersOfChannel(system, 6, 2), (std::vector<int16_t>{101, 140}));
  EXPECT_TRUE(AnalysersOfChannel(system, 7, 2).empty());

  UnitClass unit;
  const StepClass step = ImpedanceStep();
  RecordingEngine engine;
  std::vector<std::string> traces;
  // Experiment 4, system unit 6, channel index 2. The step argument carries firmware number 3,
  // which the expected calls show as 2.
  HandOverImpedanceStep(4, 6, 2, step, unit, system, engine, [&](const std::string& t) { traces.push_back(t); });
  EXPECT_EQ(engine.calls, (std::vector<RecordingEngine::Call>{{4, 6, 2, 2, 101, 0}, {4, 6, 2, 2, 140, 0}}));

  RecordingEngine refusing;
  // Refuses the first of the two analysers, so a single recorded call proves that the second was
  // never tried.
  refusing.refuseFra = 101;
  try {
    HandOverImpedanceStep(4, 6, 2, step, unit, system, refusing);
    FAIL() << "no refusal";
  } catch (const platform::AppError& e) {
    EXPECT_STREQ(e.what(), "Could not add Impedance Step 2 to experiment 4");
  }
  EXPECT_EQ(refusing.calls.size(), 1u);

  RecordingEngine none;
  // A channel without an analyser is no error: the hand-over returns quietly without calling the
  // engine.
  HandOverImpedanceStep(4, 9, 2, step, unit, system, none);
  EXPECT_TRUE(none.calls.empty());
}

// ---- From the run object, through the program's command path -------------------

namespace {

// The command path's engine: "00" to every command, a refusal code to the
// command text listed in `failing`.
struct UnitReplies : CommandEngine {
  void CreateInstrument(int16_t, int16_t, int32_t, int32_t, int32_t) override {}
  // Only back-to-back repeats are folded into one entry, so retries don't lengthen the record, yet
  // the same command sent again later would be recorded again.
  int32_t SendCommand(int16_t id, const std::string& cmd) override {
    const std::string line = std::to_string(id) + " " + cmd;
    if (sent.empty() || sent.back() != line) sent.push_back(line);
    last = cmd;
    return static_cast<int32_t>(sent.size());
  }
  int32_t GetCommandResponse(int32_t, std::string& response) override {
    // The reply belongs to the latest command and ignores the id passed in, so a response must be
    // read before the next command is sent. The match uses the command text alone, whichever unit
    // it was meant for.
    response = last == failing ? "05:" : "00";
    return COMMAND_STATUS_COMPLETE;
  }
  std::string failing;
  std::string last;
  std::vector<std::string> sent;  // each command once, however often it was tried
};

class TransmitFromRun : public ::testing::Test {
 protected:
  // The test's session starts with an empty hardware list, which the run
  // made with the fixture works with.
  void SetUp() override {
    LoadBoosterList();
    registry = std::make_unique<HardwareRegistry>(TheSystem());
    // The program-wide hosts keep bare pointers to members of this fixture, so each one set here
    // has to be cleared in TearDown.
    SetCommandEngine(ProgramCommandHost(), &commands);
    SetInstrumentRegistry(ProgramCommandHost(), registry.get());
    SetImpedanceStepEngine(&engine);
    InstrumentOptions().ShowCommsErrors = false;
    FileOptions().AverageFilter = false;
    TheSystem().SetCommsMode(1);
    // This slot number is the experiment number 4 seen in the engine's recorded calls.
    run.SetMySlotNumber(4);
  }
  void TearDown() override {
    // The pointers are withdrawn before the members they refer to are destroyed, and before the
    // system that the registry was built on is reset.
    SetImpedanceStepEngine(nullptr);
    SetCommandEngine(ProgramCommandHost(), nullptr);
    SetInstrumentRegistry(ProgramCommandHost(), nullptr);
    ResetTheSystem();
  }
  // Experiment unit slot `slot` as system unit `system`, channels configured
  // with a 10 s rest.
  UnitClass& Unit(int slot, int system, std::vector<int> channels) {
    const std::string id = "u" + std::to_string(system);
    TheSystem().UnitAt(system).SetName("Rack " + id);
    TheSystem().UnitAt(system).SetUniqueId(id);
    UnitClass& u = NamedUnit(run.ExperimentBeingRun(), slot, "Rack " + id);
    // NamedUnit gives the unit an id derived from its name; the next line replaces it so that the
    // experiment and the hardware list carry the same id.
    u.SetUniqueId(id);
    for (int c : channels) Configure(u, c);
    run.Maps().units.Set(slot, system);
    return u;
  }

  // The order of these members matters: each fake comes before the scope object or timer that
  // refers to it, and destruction runs in reverse.
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  testsupport::RecordingErrorReport errors;
  testsupport::ScopedErrorReport scopedErrors{&errors};
  UnitReplies commands;
  RecordingEngine engine;
  std::unique_ptr<HardwareRegistry> registry;
  // Declared last, so the run is created with the fakes already in place and destroyed before they
  // are removed.
  frmExpRunning run{run::ProgramRunContext()};
};

}  // namespace

// Experiment unit 0 is system unit 3: its channels are programmed there,
// and a unit refusing the second channel's "CS;" ends the transmission.
TEST_F(TransmitFromRun, SendsReachTheMappedUnitAndTheFirstRefusalEndsThem) {
  Unit(0, 3, {0, 1});
  Unit(1, 0, {0});
  for (bool refuse : {false, true}) {
    // The same run is transmitted twice, so the record of the first pass must go.
    commands.sent.clear();
    commands.failing = refuse ? "CH2;CS;" : "";
    EXPECT_EQ(TransmitSchedules(run), !refuse);
    // The part common to both passes, ending with the second channel's "CS;", which is recorded
    // even when refused.
    std::vector<std::string> expected{"3 CH1;", "3 CH1;CS;", "3 CH1;CB;", "3 CH1;AV1;", "3 CH1;" + kRest10,
                                      "3 CH2;", "3 CH2;CS;"};
    if (!refuse)
      expected.insert(expected.end(), {"3 CH2;CB;", "3 CH2;AV1;", "3 CH2;" + kRest10, "0 CH1;", "0 CH1;CS;",
                                       "0 CH1;CB;", "0 CH1;AV1;", "0 CH1;" + kRest10});
    EXPECT_EQ(commands.sent, expected) << refuse;
    // a refused send leaves the meter where it was, for the caller to clear
    EXPECT_EQ(ui.progress.back(), refuse ? 5 : 0);
  }
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(TransmitFromRun, ARefusedScheduleIsExplainedAndNothingIsSent) {
  Unit(0, 0, {0});
  UnitClass& u = Unit(1, 2, {5});
  u.MainChannelAt(5).SetRepeat(true);
  // 40000 repetitions are reported as 40001. The names in the message count from 1 too: system
  // unit 2 is "unit 3" and channel index 5 is "channel 6".
  u.MainChannelAt(5).SetRepetitions(40000);
  ui.ExpectMsg("The schedule for unit 3, channel 6 cannot be sent: its repeat count 40001 is above 32767.");
  EXPECT_FALSE(TransmitSchedules(run));
  // Unit slot 0 has a good schedule and comes first, yet not even its sends have gone out.
  EXPECT_TRUE(commands.sent.empty());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].icon, platform::MsgIcon::Exclamation);
}

// In Ethernet mode the impedance step reaches the engine for the system
// unit's analyser before the schedule string; the engine's refusal is
// reported with its own text and the schedule string is never sent.
TEST_F(TransmitFromRun, EthernetImpedanceStepsGoToTheEngineFirst) {
  TheSystem().SetCommsMode(0);
  // No channels are configured here because this one needs a second step, which is built by hand
  // below.
  UnitClass& u = Unit(0, 5, {});
  MainChannelClass& ch = u.MainChannelAt(2);
  ch.SetConfigured(true);
  ScheduleClass& sched = ch.Schedule();
  OneRest(sched);
  StepClass& eis = sched.StepAt(1);
  eis = ImpedanceStep();
  // Replaces the 3 set by ImpedanceStep, since this is the second step of its schedule.
  eis.FirmwareStepNumber = 2;
  eis.mode = 1;
  eis.CurrentRange = 3;
  sched.StepCount = 2;
  // The analyser is assigned by system unit 5 and channel index 2, not by experiment slot 0. Slot
  // 7 gives the engine id 107.
  TheSystem().FraAt(7).SetName("Option");
  TheSystem().FraAt(7).SetAssignedToUnit(5);
  TheSystem().FraAt(7).SetAssignedToMainChannel(2);

  EXPECT_TRUE(TransmitSchedules(run));
  // Experiment 4, system unit 5, channel 2, step 1 (firmware number 2 counted from 0), analyser
  // 107 and its channel 0.
  EXPECT_EQ(engine.calls, (std::vector<RecordingEngine::Call>{{4, 5, 2, 1, 107, 0}}));
  // Four preamble commands and the schedule string.
  ASSERT_EQ(commands.sent.size(), 5u);
  EXPECT_EQ(commands.sent[4].rfind("5 CH3;UB;", 0), 0u);

  engine.calls.clear();
  engine.refuseFra = 107;
  commands.sent.clear();
  EXPECT_FALSE(TransmitSchedules(run));
  EXPECT_EQ(engine.calls.size(), 1u);
  EXPECT_EQ(commands.sent.size(), 4u);  // the preamble only
  // The engine's refusal arrives as an error report, unlike a refused schedule, which is explained
  // in a message box.
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].procedure, "SetupEthernetFra");
  EXPECT_EQ(errors.reports[0].description, "Could not add Impedance Step 2 to experiment 4");
}
