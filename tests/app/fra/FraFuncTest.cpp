// The analyser command driver: the commands of each model, result replies
// and their faults, the status byte and completion bits, and the
// calibration data queries.
#include <cfloat>
#include <functional>
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "contexts/ProgramLinkContext.h"
#include "session/SessionCommands.h"
#include "fra/FraFunc.h"
#include "fra/GpibFunc.h"
#include "hardware/SessionSystem.h"
#include "shared/Resources.h"
#include "FraTestSupport.h"
#include "session/SessionOptions.h"

using namespace fratest;
using namespace FraFunctions;
using gsim::GpibFault;
namespace gp = platform::gpib;

namespace {

// Commands are addressed to the slot plus 100, so slot 3 is instrument 103.
constexpr int kSlot = 3;
constexpr int16_t kInstrument = kSlot + 100;

// The device sits at 0, 7; Open and the queued replies and faults must use the same pair to reach
// it.
struct Driver : World {
  Driver() { bus->AddTextDevice(0, 7, "analyser"); }
  // The analyser in slot kSlot, its descriptor open.
  FraClass& Open(int16_t model) {
    // Analyser alone is enough for tests whose commands go through the engine. Reading results or
    // polling the status goes over the bus and needs the descriptor opened here as well.
    FraClass& fra = Analyser(kSlot, model);
    fra.SetGpibId(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7));
    return fra;
  }
};

}  // namespace

TEST_F(Driver, MeasurementCommandsOfEachModel) {
  // The commands are listed in the order of the calls below. Model 0 gets its second input by
  // turning re-format on, so RR0 and its trace appear both for that call and for the later
  // explicit one. Model 1 sends SI again for the second input, models 2 to 4 send DO, and none of
  // these four sends anything for re-format.
  struct Case {
    int16_t model;
    Lines commands;
    Lines traces;
  };
  // Frequency 0.5, measure, second input, re-format off and on, amplitude 0.01, amplitude 0.
  const Case cases[] = {
      {0, {"FR0.5", "SI", "RR0", "RR1", "RR0", "AM0.01", "AM0"},
       {"5940 Re-Format turned ON", "5940 Re-Format turned OFF", "5940 Re-Format turned ON"}},
      {1, {"FR0.5", "SI", "SI", "AM0.01", "AM0"}, {}},
      {2, {"FR0.5", "SI", "DO", "VA0.01", "VA0"}, {}},
      {3, {"FR0.5", "SI", "DO", "VA0.01", "VA0"}, {}},
      {4, {"FR0.5", "SI", "DO", "VA0.01", "VA0"}, {}},
  };
  // The locale's decimal mark never reaches a command.
  DecimalChar() = ",";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Analyser(kSlot, c.model);
    // Commands and traces pile up from one model to the next, so both are emptied before the
    // calls.
    engine.sent.clear();
    trace.lines.clear();
    // Moved off the slot first, so the check below shows that the driver itself set the cursor.
    TheSystem().SetFraIndex(0);
    FraSetFrequency({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 0.5f);
    EXPECT_EQ(TheSystem().FraIndex(), kSlot);  // the cursor is left on the analyser
    FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    FraGetChan2({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    FraTurnReformatOff({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    FraTurnReformatOn({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
    FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 0.01f);
    FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 0.0f);
    EXPECT_EQ(engine.Texts(), c.commands);
    EXPECT_EQ(engine.sent.front().substr(0, 4), std::to_string(kInstrument) + " ");
    Lines reformat;
    // Other trace lines may appear among these; only the re-format ones are compared.
    for (const auto& l : trace.lines)
      if (l.rfind("5940 Re-Format", 0) == 0) reformat.push_back(l);
    EXPECT_EQ(reformat, c.traces);
  }
}

TEST_F(Driver, AnUnknownModelGetsNoCommand) {
  Analyser(kSlot, 7);
  // One box for each of the six calls below.
  for (int i = 0; i < 6; ++i) ui.ExpectMsg("Unknown FRA");
  FraSetFrequency({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 100);
  FraPerformSingleMeasurement({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
  FraGetChan2({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
  FraTurnReformatOff({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
  FraTurnReformatOn({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot);
  FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 1);
  EXPECT_TRUE(engine.sent.empty());
}

TEST_F(Driver, ANumberThatIsNotFiniteNeverReachesACommand) {
  Analyser(kSlot, 2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Infinity and NaN are tried separately, because NaN fails every ordered comparison and slips
  // past a plain range check.
  for (float bad : {std::numeric_limits<float>::infinity(), nan}) {
    EXPECT_THROW(FraSetGeneratorVoltageAmplitude({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, bad), platform::AppError);
    EXPECT_THROW(FraSetFrequency({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, bad), platform::AppError);
  }
  float seconds = nan;
  EXPECT_THROW(FraSetIntegrationTime({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, seconds), platform::AppError);
  EXPECT_TRUE(engine.sent.empty());
  // An endless integration time is only longer than the longest: clamped.
  seconds = std::numeric_limits<float>::infinity();
  // Infinity compares greater than the longest time and so becomes 100000, whereas the NaN above
  // has no place in the range and is an error.
  FraSetIntegrationTime({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, seconds);
  EXPECT_EQ(engine.Texts(), Lines{"IS 100000"});
  // Small numbers take the exponent form with a capital E and two exponent digits; others are
  // written plainly, with no trailing zeros.
  EXPECT_EQ(FraCommandNumber(1e-5f), "1E-05");
  EXPECT_EQ(FraCommandNumber(100.0f), "100");
  EXPECT_EQ(FraCommandNumber(316.2278f), "316.2278");
}

TEST_F(Driver, ResultRepliesAreReadFieldByField) {
  struct Case {
    std::string reply;
    int16_t result;
    float freq, re, im;
  };
  // A missing or zero fourth field gives result 0; any other is rounded and added to 80, so 3
  // gives 83. Halves go to the even neighbour: 2.5 becomes 2 and gives 82, 3.5 becomes 4 and gives
  // 84. Fields missing after the frequency read as 0.
  const Case cases[] = {
      {"1000,0.5,-0.25", 0, 1000, 0.5f, -0.25f},
      {"1000,0.5,-0.25,3", 83, 1000, 0.5f, -0.25f},
      {"1000,0.5,-0.25,0", 0, 1000, 0.5f, -0.25f},
      {"12.5", 0, 12.5f, 0, 0},
      {"+3.162278E+02,-1.234560E-03,+9.876540E-02,0\r\n", 0, 316.2278f, -1.23456e-3f, 9.87654e-2f},
      {"+1.000000E+01,+2.000000E+00,-3.000000E+00,2.5\r\n", 82, 10, 2, -3},  // a half goes to the even one
      {"+1.000000E+01,+2.000000E+00,-3.000000E+00,3.5\r\n", 84, 10, 2, -3},
  };
  Open(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    bus->QueueReply(0, 7, c.reply);
    // Started at -1 so that a field the driver failed to set cannot pass for a 0 it read.
    float f = -1, re = -1, im = -1;
    EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), c.result);
    EXPECT_FLOAT_EQ(f, c.freq);
    EXPECT_FLOAT_EQ(re, c.re);
    EXPECT_FLOAT_EQ(im, c.im);
  }
}

TEST_F(Driver, AResultThatCannotBeUsedIsNeverTaken) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string trace;
  };
  const std::string good = "+1.000000E+03,+5.000000E-01,-2.500000E-01,0\r\n";
  // Each case spoils the reply in a different way. 5e39 is beyond a float's 3.4e38. The long reply
  // is the good one padded to 105 bytes, so its numbers could be read but its length rules it out.
  // The broken one has good text queued, but the read itself fails.
  const Case cases[] = {
      {"nothing waiting", [] {}, "GpibReadError ;Ibsta = "},
      {"beyond the float range",
       [&] { bus->QueueReply(0, 7, "+1.000000E+03,+5.000000E+39,-2.500000E-01,0\r\n"); }, "FRA result out of range: "},
      {"longer than 80 bytes",
       [&] { bus->QueueReply(0, 7, "+1.000000E+03,+5.000000E-01,-2.500000E-01,0" + std::string(60, ' ') + "\r\n"); },
       "FRA result reply longer than 80 bytes"},
      {"broken by a failed read",
       [&] {
         bus->QueueReply(0, 7, good);
         bus->InjectReadFault(0, 7, GpibFault::PartialTimeout);
       },
       "FRA result reply broken by a failed read"},
  };
  Open(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes anything left from the case before, so each one starts with an empty device.
    bus->ClearDevice(0, 7);
    trace.lines.clear();
    c.arrange();
    // Only an empty device brings up a box; the other faults are just traced.
    if (c.name == "nothing waiting") ui.ExpectMsg("GPIB error reading device (GpibReadResult)");
    // The 7s must survive the call: a refused result leaves the caller's numbers as they were.
    float f = 7, re = 7, im = 7;
    EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), kNoResult);
    EXPECT_EQ(f, 7);
    EXPECT_EQ(re, 7);
    EXPECT_EQ(im, 7);
    EXPECT_GE(CountStarting(trace, c.trace), 1);
    ui.VerifyAllShown();
    // Whatever was left of the bad reply is gone: the next result reads whole.
    bus->QueueReply(0, 7, good);
    EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), 0);
    EXPECT_FLOAT_EQ(re, 0.5f);
  }
}

TEST_F(Driver, ResultFromAnAnalyserNotOpened) {
  // An id of -1 stands for a descriptor that was never opened, and it has a box of its own,
  // different from that of a failed read.
  Analyser(kSlot, 2).SetGpibId(-1);
  ui.ExpectMsg("Read : Device Not opened (GpibReadResult)");
  float f = 0, re = 0, im = 0;
  EXPECT_EQ(FraGetResult({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, f, re, im), kNoResult);
}

TEST_F(Driver, FieldsReadWhateverTheLocale) {
  struct Case {
    std::string buffer;
    float value;
    std::string rest;
  };
  // Each call reads the number at the front and cuts the field with its comma off the buffer,
  // leaving the rest for the next call. Text after the number is skipped up to the comma, as with
  // the x in the third case. A field with no number reads as 0, and with no comma the buffer ends
  // up empty.
  const Case cases[] = {
      {"  1.25E-2,7", 0.0125f, "7"},
      {"abc", 0, ""},
      {"\t\n-3.5e+1x,9", -35, "9"},
      {"2E,1", 2, "1"},      // an exponent needs its digits
      {"1.5.5,2", 1.5f, "2"},  // one decimal point
      {"  42  ", 42, ""},
      {"3,5", 3, "5"},        // a comma ends the field, never a decimal mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer);
    std::string buffer = c.buffer;
    EXPECT_FLOAT_EQ(FraExtractReal(buffer), c.value);
    EXPECT_EQ(buffer, c.rest);
  }
}

TEST_F(Driver, CompletionBitOfEachModel) {
  struct Case {
    int16_t model;
    uint8_t status;
    int16_t complete;
  };
  // Models 0 and 1 signal completion with bit 128, models 2 to 4 with bit 16. 144 is 128 + 16 and
  // so counts for both groups, while the other group's bit alone does not.
  const Case cases[] = {
      {0, 128, 1}, {0, 144, 1}, {0, 16, 0}, {1, 128, 1}, {1, 0, 0},
      {2, 16, 1},  {2, 144, 1}, {2, 128, 0}, {3, 16, 1}, {4, 16, 1}, {4, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + "/" + std::to_string(c.status));
    Open(c.model);
    bus->SetStatusByte(0, 7, c.status);
    trace.lines.clear();
    EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), c.complete);
    EXPECT_EQ(trace.Count("FRA Status Byte = " + std::to_string(c.status)), 1);
    // The completion trace appears once when the bit is set and not at all otherwise.
    EXPECT_EQ(trace.Count("FRA measurement complete..."), c.complete);
  }
  Analyser(kSlot, 9);
  ui.ExpectMsg("Unknown FRA");
  // An unknown model has no completion bit to test, so after the box it reads as not complete.
  EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 0);
}

TEST_F(Driver, StatusPollsAreRetriedAndNeverBoxed) {
  FraClass& fra = Open(2);
  bus->SetStatusByte(0, 7, 16);
  // Five failures leave the sixth and last try to succeed, so the status still comes back.
  bus->InjectPollFault(0, 7, GpibFault::BusError, 5);
  EXPECT_EQ(FraGetStatus({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 16);
  EXPECT_EQ(CountStarting(trace, "Serial Poll Error : ibsta = "), 5);

  trace.lines.clear();
  // Six failures use up all the tries. Each try traces its status and its error, the final error
  // is traced once, and the result is 0.
  bus->InjectPollFault(0, 7, GpibFault::BusError, 6);
  EXPECT_EQ(FraGetStatus({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 0);
  EXPECT_EQ(CountStarting(trace, "FRA Status Byte = "), 6);
  EXPECT_EQ(CountStarting(trace, "Serial Poll Error : ibsta = "), 6);
  EXPECT_EQ(trace.Count("GPIB Error in Serial Poll of Device"), 1);

  // A failed poll reads as "not complete".
  bus->InjectPollFault(0, 7, GpibFault::BusError, 6);
  EXPECT_EQ(FraMeasurementComplete({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 0);

  // Both 0 and -1 count as not opened.
  for (int16_t handle : {0, -1}) {
    fra.SetGpibId(handle);
    trace.lines.clear();
    ui.ExpectMsg("Device not opened");
    EXPECT_EQ(FraGetStatus({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), 0);
    EXPECT_TRUE(trace.lines.empty());  // no poll was made
  }
}

TEST_F(Driver, CalibrationDataQueries) {
  struct Case {
    int16_t model;
    std::map<std::string, std::string> replies;
    std::string expected;
    Lines queries;
  };
  const Case cases[] = {
      {3, {{"WK?", "07\n"}, {"YR?", "03\n"}, {"PC?", "XY\n"}}, "07/03 XY", {"PC?", "YR?", "WK?"}},
      {2, {}, "?? ??", {"PC?", "YR?"}},
      {4, {{"YR?", "24\n"}, {"PC?", "\n"}}, "24 ??", {"PC?", "YR?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Analyser(kSlot, c.model);
    engine.replies = c.replies;
    engine.sent.clear();
    const int64_t start = clock.NowMs();
    EXPECT_EQ(FraGetCal({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), c.expected);
    EXPECT_EQ(engine.Texts(), c.queries);
    // Three queries must therefore take at least 6000 ms, and two at least 4000 ms.
    EXPECT_GE(clock.NowMs() - start, 2000 * static_cast<int64_t>(c.queries.size()));  // 2 s after each
  }
  for (int16_t model : {0, 1}) {
    Analyser(kSlot, model);
    ui.ExpectMsg("No calibration date info available for this FRA");
    EXPECT_EQ(FraGetCal({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot), "");
  }
}

TEST_F(Driver, UnitCommandsCarryTheirChannel) {
  // The channel goes in front as a plain number without padding, and 0 is written out like any
  // other.
  EXPECT_EQ(FraUnitCommand(1, "RI4;"), "CH1;RI4;");
  EXPECT_EQ(FraUnitCommand(17, "FM;"), "CH17;FM;");
  EXPECT_EQ(FraUnitCommand(0, "FM;"), "CH0;FM;");
}
