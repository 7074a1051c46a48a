// The simulated stand-alone analyser driven by the command driver as the
// program drives it: the engine's descriptor writes, the program's own
// reads results and polls. Per model: set-up, measuring time on the test's
// clock, completion bits, results that the corrections turn back into the
// model cell, the log, and the faults it can show.
#include <complex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"
#include "contexts/ProgramLinkContext.h"
#include "session/SessionCommands.h"
#include "caltables/CaliFunc.h"
#include "fra/FraCalibration.h"
#include "fra/FraFunc.h"
#include "fra/GpibFunc.h"
#include "hardware/SessionSystem.h"
#include "link/GpibFunctions.h"
#include "sim/SimulatedGpibFra.h"
#include "sim/SimulatedUnit.h"
#include "AnalyserCalibration.h"
#include "FraTestSupport.h"

using namespace fratest;
using namespace FraFunctions;
using gsim::SimulatedGpibFra;
using Entry = SimulatedGpibFra::LogEntry;

namespace {

constexpr int kSlot = 0;

// The program's default tables of a unit.
FraMainChannelCal MainTable() { return FraMainChannelTable(MakeDefaultCalDataMainChannel()); }

// Tests start from Place, which puts one simulated analyser on board 0 at address 7 and ties it to
// the fixture's clock. Calls through the program's functions then reach it over the bus, while
// Connect acts on its front end directly.
struct SimAnalyser : World {
  // The time source captures the fixture, so the analyser may only be used while the fixture
  // lives. Tests that loop over models call this again for the same address and count on the
  // newest analyser being the one that answers.
  std::shared_ptr<SimulatedGpibFra> Place(int model) {
    SimulatedGpibFra::Config config;
    config.model = model;
    config.calibration = DefaultUnitCalibration();
    config.now = [this] { return clock.NowMs(); };
    auto fra = std::make_shared<SimulatedGpibFra>(config);
    bus->AddGpibFra(0, 7, fra);
    World::Analyser(kSlot, static_cast<int16_t>(model));
    engine.useBus = true;
    return fra;
  }
  // The unit's front end connected to main channel `channel` (1-8).
  static void Connect(SimulatedGpibFra& fra, int channel, int range = 3) {
    // "FP0" connects the channel and "FP1" would cut it off. "FM" on channel 0 clears the
    // multiplexer before the wanted channel is put on it. "FG0" leaves the generator at its larger
    // signal, ten times that of "FG1".
    fra.FrontEnd(channel, "FP0");
    fra.FrontEnd(0, "FM");
    fra.FrontEnd(channel, "FM");
    fra.FrontEnd(channel, "FG0");
    fra.FrontEnd(channel, "RI" + std::to_string(range));
  }
  // Waits on the test's clock for the measurement, one 100 ms poll at a time.
  int PollsUntilComplete(int limit = 1000) {
    // The first poll comes before any time has passed, so a result that is ready at once gives 1.
    // The default limit covers 100 s of the test's clock. Giving up returns -1, which callers
    // catch by expecting a count above 0.
    for (int polls = 1; polls <= limit; ++polls) {
      if (FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot) == 1) return polls;
      clock.Advance(100);
    }
    return -1;
  }
  // Takes the waiting result off the analyser, which also clears its completion bit, so each call
  // needs a finished measurement of its own.
  ComplexType Read() {
    float f = 0, re = 0, im = 0;
    EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), 0);
    return MakeComplex(-re, -im);  // the program negates each reading
  }
  // V1 then V2 at the frequency, as the sequencer measures a point.
  std::pair<ComplexType, ComplexType> MeasurePoint(int16_t model, float frequency) {
    // V1 has to be read before input 2 is asked for: the read clears the completion bit, so the
    // second wait cannot end on the first result. That wait is needed for every model, because one
    // of them measures again for input 2 while the others have it ready at the first poll.
    FraSetFrequency({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, frequency);
    if (model == kModel5940) FraTurnReformatOff({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    FraSetSource({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 1);
    FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    EXPECT_GT(PollsUntilComplete(), 0);
    const ComplexType v1 = Read();
    FraSetSource({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 2);
    FraGetChan2({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    EXPECT_GT(PollsUntilComplete(), 0);
    const ComplexType v2 = Read();
    if (model == kModel5940) FraTurnReformatOff({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    return {v1, v2};
  }
};

// Both parts get a tolerance scaled by the magnitude of the wanted value, not by the part itself.
// A wanted 0.01+0i at 1e-4 allows 1e-6 on each part, so an imaginary part of zero still has some
// room.
void ExpectNear(std::complex<double> got, std::complex<double> want, double relative) {
  EXPECT_NEAR(got.real(), want.real(), relative * std::abs(want)) << got << " vs " << want;
  EXPECT_NEAR(got.imag(), want.imag(), relative * std::abs(want)) << got << " vs " << want;
}

}  // namespace

// Runs the whole chain for each model: the simulated analyser divides the cell's signals by its
// calibration, and the program's tables must bring them back to the voltage and current of the
// model cell.
TEST_F(SimAnalyser, EachModelMeasuresTheCellThroughTheProgramsCorrections) {
  for (int model = 0; model <= 4; ++model) {
    SCOPED_TRACE(model);
    auto fra = Place(model);
    FraClass& record = TheSystem().FraAt(kSlot);
    // The record belongs to the shared system and not to the analyser just placed. An id of -1
    // makes FraInitialise open a descriptor for this model instead of going on with an earlier
    // one.
    record.SetGpibId(-1);
    record.SetCreatedInActiveX(false);
    ASSERT_TRUE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
    Connect(*fra, 3);
    FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 0.1f);
    const SimulatedGpibFra::Calibration cal = DefaultUnitCalibration();
    const FraMainChannelCal table = MainTable();
    const gsim::CellModel cell;
    for (float f : {1000.0f, 316.2278f, 10.0f}) {
      SCOPED_TRACE(f);
      const auto [v1, v2] = MeasurePoint(static_cast<int16_t>(model), f);
      // The voltage is corrected first because CalCurrent takes the corrected value, along with
      // the frequency and the stray term. Ranges count from 1 and the calibration arrays from 0,
      // so range 3 goes with strayPerHz[2].
      const ComplexType v = CalVoltage(v1, f, table);
      const ComplexType i = CalCurrent(platform::ui(), v2, v, f, 3, table, static_cast<float>(cal.strayPerHz[2]));
      const std::complex<double> cellV(0.1 * 0.1, 0.0);  // amplitude x attenuator
      ExpectNear({v.Real, v.Imaginary}, cellV, 1e-4);
      ExpectNear({i.Real, i.Imaginary}, cellV / cell.Impedance(f), 1e-3);
    }
    // An exact match works because the amplitude travels as command text: "0.1" is parsed as the
    // double 0.1, whereas 0.1f widened to double would differ slightly.
    EXPECT_EQ(fra->CurrentSettings().amplitude, 0.1);
  }
}

TEST_F(SimAnalyser, MeasuringTakesTheIntegrationTimeOrAPeriodOnTheTestsClock) {
  struct Case {
    float frequency;
    float seconds;
    int64_t ms;
  };
  // The expected time is the longer of the integration time and one period. At 1 Hz the period of
  // 1000 ms outlasts the 10 ms asked for; at 100 Hz the 500 ms asked for outlasts the 10 ms
  // period.
  const Case cases[] = {{100, 0.5f, 500}, {1, 0.01f, 1000}, {0.1f, 2, 10000}, {1000, 0.05f, 50}};
  auto fra = Place(2);
  TheSystem().FraAt(kSlot).SetGpibId(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    FraSetFrequency({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, c.frequency);
    float seconds = c.seconds;
    FraSetIntegrationTime({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, seconds);
    FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    // Measuring starts when "SI" reaches the analyser.
    const int64_t started = fra->Log().back().timeMs;
    // Counts from the logged time of the start command, since the clock may have moved on after
    // it. For the 500 ms case this stops at 499 ms, where the bit must still be clear, and the
    // next millisecond completes the measurement.
    clock.Advance(started + c.ms - 1 - clock.NowMs());
    EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 0);
    clock.Advance(1);
    EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 1);
    EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 1);  // a poll clears nothing
    float f, re, im;
    EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), 0);
    EXPECT_FLOAT_EQ(f, c.frequency);
    EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 0);  // the read took the result and the bit
  }
  // Nothing queued: a read times out.
  ui.ExpectMsg("GPIB error reading device (GpibReadResult)");
  float f, re, im;
  EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), kNoResult);
  // One measurement for each of the four cases; the read that timed out started none.
  EXPECT_EQ(fra->Measurements(), 4u);
}

TEST_F(SimAnalyser, TheLogShowsEachCallAndDescriptor) {
  auto fra = Place(0);
  TheSystem().FraAt(kSlot).SetGpibId(-1);
  ASSERT_TRUE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
  const int16_t program = TheSystem().FraAt(kSlot).GpibId();
  // The engine and the program each hold their own descriptor on the same analyser, which is how
  // the log tells their calls apart.
  const int engineUd = engine.descriptors.at(100);
  EXPECT_NE(program, engineUd);
  FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 0.5f);
  World::Analyser(kSlot, 2);  // the record says 5945: a "VA" the 5940 does not know
  FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 0.5f);

  const std::vector<Entry> log = fra->Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0].kind, Entry::EndOnWrite);
  EXPECT_EQ(log[0].descriptor, program);
  EXPECT_EQ(log[1].kind, Entry::Lockout);
  // Only writes are gathered, and each must have come through the engine's descriptor. Commands
  // the model does not know are logged too, and are marked here so that the list below shows them.
  Lines writes;
  for (const Entry& e : log) {
    if (e.kind != Entry::Write) continue;
    EXPECT_EQ(e.descriptor, engineUd);
    writes.push_back(e.text + (e.known ? "" : " (unknown)"));
  }
  EXPECT_EQ(writes, (Lines{"TT2", "OP2,1", "OS0", "OT3", "CO0", "IP1,1", "IP2,1", "RG", "AM0.5", "VA0.5 (unknown)"}));
  // The second lockout comes after " TT2" and its 2 s.
  int lockouts = 0;
  int64_t tt2 = -1;
  for (const Entry& e : log) {
    if (e.kind == Entry::Write && e.text == "TT2") tt2 = e.timeMs;
    // The count goes up only on lockout entries, because the kind is tested before the increment.
    // The time check therefore runs once, at the second lockout.
    if (e.kind == Entry::Lockout && ++lockouts == 2) {
      EXPECT_GE(e.timeMs, tt2 + 2000);
    }
  }
  EXPECT_EQ(lockouts, 2);
  EXPECT_EQ(fra->CurrentSettings().amplitude, 0.5);  // the unknown command set nothing
}

TEST_F(SimAnalyser, SecondInputOfTheLastMeasurement) {
  // "RR0" on the 5940 and "DO" on the 5945 deliver input 2 at once; the
  // 5943 measures again.
  struct Case {
    int model;
    bool measuresAgain;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, false}, Case{4, false}}) {
    SCOPED_TRACE(c.model);
    auto fra = Place(c.model);
    TheSystem().FraAt(kSlot).SetGpibId(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7));
    Connect(*fra, 1);
    FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 0.2f);
    FraSetFrequency({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 10);
    float seconds = 1;
    FraSetIntegrationTime({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, seconds);
    FraSetSource({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 1);
    FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    // At 10 Hz the integration time of 1 s outlasts the 0.1 s period. Polls fall at 0, 100, ...
    // 1000 ms, so the eleventh is the first to find the result.
    EXPECT_EQ(PollsUntilComplete(), 11);
    Read();
    FraSetSource({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 2);
    FraGetChan2({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    // The clock has not been moved since input 2 was asked for, so a set bit can only mean that
    // the last measurement supplied it, and a clear one that a new measurement is under way.
    EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), c.measuresAgain ? 0 : 1);
    if (c.measuresAgain) {
      EXPECT_EQ(PollsUntilComplete(), 11);
    }
    const ComplexType v2 = Read();
    const auto inputs = fra->Inputs();
    // Read flips the sign, so the value is compared with the negated real part of input 2.
    EXPECT_NEAR(v2.Real, -inputs[1][0], 1e-6 * std::abs(inputs[1][0]));
    EXPECT_EQ(fra->Measurements(), c.measuresAgain ? 2u : 1u);
  }
}

TEST_F(SimAnalyser, FrontEndSignals) {
  auto fra = Place(2);
  // Asks for the inputs afresh at each call, so a front-end command shows at once without a
  // measurement.
  const auto magnitude = [&] { return std::hypot(fra->Inputs()[0][0], fra->Inputs()[0][1]); };
  fra->FrontEnd(1, "VA");  // not a front-end command
  TheSystem().FraAt(kSlot).SetGpibId(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7));
  FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 1.0f);
  EXPECT_EQ(magnitude(), 0.0);  // not connected
  Connect(*fra, 2);
  const double main = magnitude();
  // 1 V from the generator becomes 0.1 V at the cell under "FG0". The analyser sees that divided
  // by the calibration's voltage factor, which the program's correction multiplies back.
  EXPECT_NEAR(main, 0.1 / DefaultUnitCalibration().voltage.re, 1e-3);
  fra->FrontEnd(2, "FG1");
  EXPECT_NEAR(magnitude(), main / 10, 1e-6);
  fra->FrontEnd(2, "FG0");
  fra->FrontEnd(18, "FM");  // a linked auxiliary input sees its fraction
  EXPECT_NEAR(magnitude(), 0.5 * 0.1 / DefaultUnitCalibration().auxVoltage.re, 1e-3);
  fra->FrontEnd(0, "FM");  // no channel on the multiplexer
  EXPECT_EQ(magnitude(), 0.0);
  // Selecting the channel again is enough to restore the full reading: clearing the multiplexer
  // left its connection and gain as they were.
  fra->FrontEnd(2, "FM");
  EXPECT_NEAR(magnitude(), main, 1e-9);
  // The current reading follows the range the unit was given.
  const double on50mA = std::hypot(fra->Inputs()[1][0], fra->Inputs()[1][1]);
  fra->FrontEnd(2, "RI4");
  const double on5mA = std::hypot(fra->Inputs()[1][0], fra->Inputs()[1][1]);
  // A reading is the current divided by its range's factor, so the ratio of the readings is the
  // factors' ratio turned over: range 3 uses current[2] and range 4 current[3].
  EXPECT_NEAR(on5mA / on50mA, DefaultUnitCalibration().current[2].re / DefaultUnitCalibration().current[3].re, 1e-3);
  fra->FrontEnd(2, "FP1");
  EXPECT_EQ(magnitude(), 0.0);
}

// One analyser goes through all the faults in turn, so each lasting fault is switched off again
// before the next step relies on normal behaviour.
TEST_F(SimAnalyser, Faults) {
  auto fra = Place(3);
  FraClass& record = TheSystem().FraAt(kSlot);
  record.SetGpibId(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7));
  float f, re, im;

  // A measurement that never completes.
  fra->SetCompletes(false);
  FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
  clock.Advance(600000);
  EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 0);
  fra->SetCompletes(true);

  // A status number in the result.
  fra->SetResultStatus(3);
  FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
  EXPECT_GT(PollsUntilComplete(), 0);
  // The analyser's status 3 comes back as 83, distinct from both 0 for a good read and kNoResult.
  EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), 83);
  fra->SetResultStatus(0);

  // A result past 80 bytes is dropped whole, and the next one reads.
  fra->SetOversizeResults(true);
  FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
  EXPECT_GT(PollsUntilComplete(), 0);
  EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), kNoResult);
  EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 0);
  fra->SetOversizeResults(false);
  FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
  EXPECT_GT(PollsUntilComplete(), 0);
  EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), 0);

  // A value beyond the float range.
  fra->SetNextResultText("+1.000000E+03,+1.000000E+40,+0.000000E+00,0");
  FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
  EXPECT_GT(PollsUntilComplete(), 0);
  EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), kNoResult);

  // Polls that fail.
  bus->InjectPollFault(0, 7, gsim::GpibFault::BusError, 6);
  EXPECT_EQ(FraGetStatus({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 0);

  // Empty calibration replies.
  EXPECT_EQ(FraGetCal({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), "11/24 LAB01");
  fra->SetEmptyQueryReplies(true);
  EXPECT_EQ(FraGetCal({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), "?\?/?\? ?\?");

  // No listener: the board's search does not find it, and ibdev failing.
  const int16_t board = GpibFunctions::GpibInitialiseBoard(ProgramGpibPorts(), 0);
  EXPECT_TRUE(GpibFunctions::GpibIsListening(ProgramGpibPorts(), board, 7));
  fra->SetListening(false);
  EXPECT_FALSE(GpibFunctions::GpibIsListening(ProgramGpibPorts(), board, 7));
  // The analyser listens again before the next step, so the failure to initialise comes from the
  // injected open fault alone.
  fra->SetListening(true);
  bus->InjectDeviceOpenFault(0, 7, platform::gpib::EDVR);
  // With the id still set from the start of the test, FraInitialise would have a descriptor
  // already; -1 makes it open one and meet the fault.
  record.SetGpibId(-1);
  ui.ExpectMsg("could not be initialised.");
  EXPECT_FALSE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
}

TEST_F(SimAnalyser, ServesTheEngineAndTheProgramFromTwoThreads) {
  auto fra = Place(2);
  TheSystem().FraAt(kSlot).SetGpibId(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7));
  const int engineUd = platform::gpib::ibdev(0, 7, 0, platform::gpib::T1s, 1, 0);
  // Even turns send "SI" and odd ones a frequency, so the last turn, 299, leaves "FR299" as the
  // final setting. The main thread meanwhile polls and reads settings, neither of which counts as
  // a command.
  std::thread engineThread([&] {
    for (int i = 0; i < 300; ++i) {
      const std::string command = i % 2 ? "FR" + std::to_string(i) : "SI";
      platform::gpib::ibwrt(engineUd, command.data(), static_cast<long>(command.size()));
      fra->FrontEnd(1, i % 3 ? "FG0" : "FG1");
    }
  });
  char status = 0;
  for (int i = 0; i < 300; ++i) {
    platform::gpib::ibrsp(TheSystem().FraAt(kSlot).GpibId(), &status);
    fra->CurrentSettings();
  }
  // Joining first ensures that all 300 writes have been made before they are counted.
  engineThread.join();
  EXPECT_EQ(fra->Commands().size(), 300u);
  EXPECT_EQ(fra->CurrentSettings().frequency, 299.0);
}

TEST_F(SimAnalyser, TheUnitsFrontEndCommandsReachTheAnalyser) {
  auto fra = Place(2);
  TheSystem().FraAt(kSlot).SetGpibId(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7));
  FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 1.0f);
  gsim::SimulatedUnit unit;
  Lines passedOn;
  // The callback notes each front-end command with the channel it is for. Returning no answer
  // leaves the reply to the unit, which still gives its usual "00:".
  gsim::AttachFrontEnd(unit, fra, [&](int channel, const std::string& command) -> std::optional<std::string> {
    passedOn.push_back(std::to_string(channel) + ":" + command);
    return std::nullopt;
  });
  const auto magnitude = [&] { return std::hypot(fra->Inputs()[0][0], fra->Inputs()[0][1]); };
  EXPECT_EQ(unit.Answer("CH4;FP0;FG1;"), "00:");
  EXPECT_EQ(magnitude(), 0.0);  // nothing on the multiplexer yet
  unit.Answer("CH0;FM;");
  unit.Answer("CH4;FM;");
  // 1 V times 0.1, and a further tenth for "FG1", gives 0.01 V at the cell.
  EXPECT_NEAR(magnitude(), 0.01 / DefaultUnitCalibration().voltage.re, 1e-4);
  // A range command for the channel behind its own prefix.
  const double before = std::hypot(fra->Inputs()[1][0], fra->Inputs()[1][1]);
  unit.Answer(FraUnitCommand(4, "RI4;"));
  // No range has been sent before "RI4", so this ratio also shows that the front end starts on
  // range 3.
  EXPECT_NEAR(std::hypot(fra->Inputs()[1][0], fra->Inputs()[1][1]) / before,
              DefaultUnitCalibration().current[2].re / DefaultUnitCalibration().current[3].re, 1e-3);
  unit.Answer("CH4;FP1;");
  EXPECT_EQ(magnitude(), 0.0);
  // The "CH" prefixes do not appear as commands of their own; they only set the channel noted with
  // those that follow.
  EXPECT_EQ(passedOn, (Lines{"4:FP0", "4:FG1", "0:FM", "4:FM", "4:RI4", "4:FP1"}));
}
