// Opening and setting up an analyser: the initialisation of each model,
// its failures and the one-handle rule, and the set-up command tables.
#include <gtest/gtest.h>

#include "contexts/ProgramLinkContext.h"
#include "session/SessionCommands.h"
#include "fra/FraFunc.h"
#include "fra/GpibFunc.h"
#include "hardware/SessionSystem.h"
#include "shared/Resources.h"
#include "FraTestSupport.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

using namespace fratest;
using namespace FraFunctions;

namespace {

// Every test here works on this one entry of the hardware list, so whatever a test leaves in it is
// still there at its next call.
constexpr int kSlot = 5;

// The analyser exists twice in these tests: as a text device on the simulated bus, where opening
// and lockout happen, and as the recording engine, which takes the commands. The engine's useBus
// stays false, so it never opens a descriptor and the ibdev calls counted below are not its own.
struct Setup : World {
  Setup() { bus->AddTextDevice(1, 9, "analyser"); }
  // Sets name, model, card and address again on the same slot, but no handle. A test that needs
  // the device opened must reset the handle itself.
  FraClass& At(int16_t model) { return Analyser(kSlot, model, 1, 9); }
  int Ibdevs() const {
    int n = 0;
    // rfind with start position 0 matches only at the beginning of a log entry, and the comparison
    // adds 1 or 0. The whole log is counted, so tests compare with a count taken earlier.
    for (const auto& l : bus->CallLog()) n += l.rfind("ibdev 1 9", 0) == 0;
    return n;
  }
};

}  // namespace

TEST_F(Setup, InitialisationSequenceOfEachModel) {
  struct Case {
    int16_t model;
    // Leading spaces belong to the command. Texts() cuts after the first space only, so a record
    // "5  TT2" gives " TT2" with its own space kept.
    Lines commands;
    // Every sequence ends with 0, so the progress display is put back once the last step is done.
    std::vector<int> progress;
  };
  const Case cases[] = {
      {0, {" TT2", "OP2,1", "OS0", "OT3", "CO0", "IP1,1", "IP2,1", "RG"}, {10, 20, 30, 0}},
      {1, {" TT2", "OP2,1", "OS0", "OT3", "CO0", "IP1"}, {10, 20, 30, 0}},
      {2, {" TT2", " *ESE48", "OP2,1", "OS0", "OT3", "CV0", "IP 1,1", "IP 2,1", "OU 1,0", "OU 2,0"},
       {10, 20, 30, 40, 60, 80, 100, 0}},
      {3, {" TT2", " *ESE48", "OP2,1", "OS0", "OT3", "CV0", "IP 1,1", "IP 2,1", "OU 1,0", "OU 2,0"},
       {10, 20, 30, 40, 60, 80, 100, 0}},
      {4, {" TT2", " *ESE48", "OP2,1", "OS0", "OT3", "CV0", "IP 1,1", "IP 2,1", "OU 1,0", "OU 2,0"},
       {10, 20, 30, 40, 60, 80, 100, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    FraClass& fra = At(c.model);
    // All models share the slot, so without this the second case would reuse the first one's
    // handle and skip the opening.
    fra.SetGpibId(-1);
    // The recorders gather across cases. Left uncleared, the exact comparisons below would also
    // see the commands and progress of the models before.
    engine.sent.clear();
    ui.statusTexts.clear();
    ui.progress.clear();
    trace.lines.clear();
    // The fake clock runs on from case to case, so only the difference from here tells how long
    // this initialisation waited.
    const int64_t start = clock.NowMs();
    ASSERT_TRUE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
    EXPECT_EQ(engine.Texts(), c.commands);
    EXPECT_EQ(ui.progress, c.progress);
    EXPECT_GE(fra.GpibId(), 1);
    EXPECT_TRUE(bus->RemoteLocked(1, 9));
    EXPECT_GE(clock.NowMs() - start, 6000);  // lockout, " TT2" and lockout again each wait 2 s
    EXPECT_EQ(ui.statusTexts.front(), " Initialising FRA : Card 1, Address 9");
    EXPECT_EQ(ui.statusTexts.back(), "");
    EXPECT_EQ(trace.Count("Initialising FRA : Card 1, Address 9"), 1);
    EXPECT_EQ(trace.Count("FRA device initialised ok : ID = " + std::to_string(fra.GpibId())), 1);
    EXPECT_EQ(trace.Count("FRA Initialisation complete"), 1);
  }
}

TEST_F(Setup, AStoredHandleIsReusedAndOnlyAHandleFromOneUpIsStored) {
  FraClass& fra = At(2);
  // Not opened yet, in every form a handle can say so: each opens the device.
  for (int16_t none : {-1, 0}) {
    SCOPED_TRACE(none);
    fra.SetGpibId(none);
    const int before = Ibdevs();
    ASSERT_TRUE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
    EXPECT_EQ(Ibdevs(), before + 1);
    EXPECT_GE(fra.GpibId(), 1);
  }
  // An open handle is used again without opening the device.
  const int16_t handle = fra.GpibId();
  const int before = Ibdevs();
  ASSERT_TRUE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
  EXPECT_EQ(Ibdevs(), before);
  EXPECT_EQ(fra.GpibId(), handle);

  // A device that cannot be opened: nothing sent, the handle left as it was.
  fra.SetGpibId(0);
  bus->InjectDeviceOpenFault(1, 9, platform::gpib::EDVR);
  engine.sent.clear();
  ui.ExpectMsg("The instrument on GPIB Card 1, Address 9 could not be initialised.");
  EXPECT_FALSE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
  // A failed opening returns -1 from GpibInitialiseDevice. Finding 0 here shows that this result
  // was not written over the stored handle.
  EXPECT_EQ(fra.GpibId(), 0);
  EXPECT_TRUE(engine.sent.empty());
  EXPECT_EQ(ui.statusTexts.back(), "");
  EXPECT_EQ(ui.progress.back(), 0);
}

TEST_F(Setup, ARefusedCommandEndsTheInitialisation) {
  FraClass& fra = At(2);
  fra.SetGpibId(-1);
  // The engine compares the full text, leading space included, whereas the trace line expected
  // below shows the command without it.
  engine.refuse = {" *ESE48"};
  EXPECT_FALSE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
  EXPECT_EQ(CountStarting(trace, "An error occurred trying to send a command (*ESE48)"), 1);
  // The engine records a command before it refuses it, so the refused one is the last in the list
  // and nothing follows it.
  EXPECT_EQ(engine.Texts(), (Lines{" TT2", " *ESE48"}));
  const int16_t handle = fra.GpibId();
  EXPECT_GE(handle, 1);  // kept
  EXPECT_EQ(ui.progress.back(), 0);

  // Again, accepted this time: every step, but the device is not reopened.
  engine.refuse.clear();
  engine.sent.clear();
  const int before = Ibdevs();
  EXPECT_TRUE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
  EXPECT_EQ(Ibdevs(), before);
  EXPECT_EQ(fra.GpibId(), handle);
  // Ten is the full model 2 sequence from the table in the first test, so the second attempt
  // starts again at " TT2" instead of resuming after the refusal.
  EXPECT_EQ(engine.Texts().size(), 10u);

  // " TT2" alone is not tested: its refusal is reported and the rest goes on.
  engine.refuse = {" TT2"};
  engine.sent.clear();
  EXPECT_TRUE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
  EXPECT_EQ(CountStarting(trace, "An error occurred trying to send a command (TT2)"), 1);
}

// The model is judged only after opening and lockout, so a failed initialisation can still leave a
// valid handle and a locked device behind.
TEST_F(Setup, AnUnknownModelIsOpenedAndLockedButGetsNoCommand) {
  FraClass& fra = At(7);
  fra.SetGpibId(-1);
  ui.ExpectMsg("Invalid FRA");
  EXPECT_FALSE(FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot));
  EXPECT_GE(fra.GpibId(), 1);
  EXPECT_TRUE(bus->RemoteLocked(1, 9));
  EXPECT_TRUE(engine.sent.empty());
  EXPECT_EQ(ui.statusTexts.back(), "");
}

TEST_F(Setup, SourceAndAnalyserInputs) {
  struct Case {
    int16_t model;
    // The five calls are compared as one list, and a call that sends nothing leaves no gap. Models
    // 2 to 4 therefore show two commands for five calls.
    Lines commands;  // source 1, 2, 3; inputs 11 at location 1; inputs 12 at location 2
  };
  const Case cases[] = {
      {0, {"SO0100", "SO0200", "IP2,0", "IP1,1", "IP2,1"}},
      {1, {"SO0100", "SO0200", "IP0", "IP1"}},
      {2, {"SO1,0", "SO2,0"}},
      {3, {"SO1,0", "SO2,0"}},
      {4, {"SO1,0", "SO2,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    At(c.model);
    engine.sent.clear();
    FraSetSource({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 1);
    FraSetSource({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 2);
    FraSetSource({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 3);
    FraSetAnalyserInput({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 11, 1);
    FraSetAnalyserInput({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 12, 2);
    EXPECT_EQ(engine.Texts(), c.commands);
  }
  At(8);
  // One box for each of the two calls, in call order: the front one comes from setting the source,
  // the back one from the analyser input.
  ui.ExpectMsg("Unknown FRA").ExpectMsg("Unknown FRA");
  FraSetSource({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 1);
  FraSetAnalyserInput({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, 10, 2);
  EXPECT_EQ(ui.shown.back().icon, platform::MsgIcon::None);  // the one box without an icon
  EXPECT_EQ(ui.shown.front().icon, platform::MsgIcon::Critical);
}

TEST_F(Setup, InputSettings) {
  struct Case {
    int16_t model;
    int16_t input;
    int16_t setting;
    std::string command;  // empty: nothing sent
    std::string box;      // empty: no box
  };
  // Inputs 40, 41 and 42 become 1, 2 and 3 in the command, and current ranges count from 70: input
  // 42 with setting 75 gives "RA 3,5". Voltage ranges go out unchanged, as setting 4 in "RA 1,4".
  // Rows with neither command nor box are settings accepted silently.
  const Case cases[] = {
      {3, 42, 71, "RA 3,1", ""},
      {3, 42, 75, "RA 3,5", ""},
      {3, 40, 71, "", "Can't Set Range 6uA"},
      {2, 42, 73, "", "Fra doesn't have an 'I' input"},
      {3, 42, 1, "", "Can't Set Range 30mV"},
      {3, 42, 52, "", "Can't Setting not supported on 'I' input"},
      {3, 42, 55, "DC 3,0", ""},
      {2, 42, 0, "", "Fra doesn't have an 'I' input"},
      {1, 40, 55, "", ""},
      {1, 40, 0, "", ""},
      {1, 40, 56, "", "Can't Set Coupling AC"},
      {0, 40, 56, "DC 1,1", ""},
      {2, 41, 51, "IP 2,0", ""},
      {0, 41, 51, "", "Can't Set Input Single"},
      {1, 40, 52, "", "Can't Set Input differential"},
      {0, 40, 53, "", "Can't Set Outer Ground"},
      {4, 41, 54, "OU 2,1", ""},
      {1, 40, 54, "", "Can't Set Outer Float"},
      {0, 40, 4, "RA 1,4", ""},
      {0, 41, 5, "RA 2,5", ""},
      {2, 40, 4, "", "Can't Set Range 30V"},
      {3, 40, 5, "", "Can't Set Range 300V"},
      {1, 40, 2, "", "Can't Set Range 300mV"},
      {4, 40, 3, "RA 1,3", ""},
      {2, 43, 52, "IP 0,1", ""},  // an input name the models do not know numbers the input 0
      {0, 40, 60, "", "Input[3] Setup : iSetting Const = 60"},
      {3, 40, 60, "", "Input[3] Setup : iSetting Const = 60"},
      {6, 40, 52, "", "Unknown FRA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.input) + " " + std::to_string(c.setting));
    At(c.model);
    engine.sent.clear();
    if (!c.box.empty()) ui.ExpectMsg(c.box);
    // Boxes from earlier rows stay in the list, so the check after the call is against this count.
    // It also catches a box in a row that expects none.
    const size_t boxes = ui.shown.size();
    FraSetInputs({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, c.input, c.setting);
    // An empty command must become an empty list. Lines{c.command} alone would be a list holding
    // one empty string and would never equal "nothing sent".
    EXPECT_EQ(engine.Texts(), c.command.empty() ? Lines{} : Lines{c.command});
    EXPECT_EQ(ui.shown.size(), boxes + (c.box.empty() ? 0 : 1));
    // Checked inside the loop so that a box that failed to appear is reported under the row that
    // expected it.
    ui.VerifyAllShown();
  }
}

TEST_F(Setup, IntegrationModes) {
  struct Case {
    int16_t model;
    int16_t mode;
    std::string command;
    std::string box;
  };
  // Model 0 swaps two modes: 2 is sent as "AU 3" and 3 as "AU 2", while models 2 and 3 send the
  // number as it is. Model 1 ignores the mode altogether, even 9. Mode 5 depends on the model: a
  // box for 0, silence for 2, "AU 5" for 3.
  const Case cases[] = {
      {0, 1, "AU 1", ""}, {0, 2, "AU 3", ""}, {0, 3, "AU 2", ""}, {0, 4, "AU 4", ""},
      {0, 5, "", "Bad FRA integration mode"}, {0, 0, "", "Bad FRA integration mode"},
      {1, 2, "", ""}, {1, 9, "", ""},
      {2, 2, "AU 2", ""}, {2, 3, "AU 3", ""}, {2, 5, "", ""}, {4, 6, "", ""}, {4, 7, "", "Bad FRA integration mode"},
      {3, 5, "AU 5", ""}, {3, 6, "AU 6", ""}, {3, 0, "", "Bad FRA integration mode"},
      {5, 1, "", "Unknown FRA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.mode));
    At(c.model);
    engine.sent.clear();
    if (!c.box.empty()) ui.ExpectMsg(c.box);
    FraSetIntegrationAuto({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, c.mode);
    EXPECT_EQ(engine.Texts(), c.command.empty() ? Lines{} : Lines{c.command});
    ui.VerifyAllShown();
  }
}

TEST_F(Setup, IntegrationTimeIsClampedToTheModel) {
  struct Case {
    int16_t model;
    float seconds;
    float clamped;
    std::string command;
  };
  // The lower limit depends on the model: 0.05 becomes 0.1 on model 1, and 0.005 becomes 0.01 on
  // model 3. Both models tried with 250000 come down to 100000. Values on a limit or inside the
  // range pass unchanged.
  const Case cases[] = {
      {1, 0.05f, 0.1f, "IS 0.1"},   {1, 0.1f, 0.1f, "IS 0.1"},     {3, 0.005f, 0.01f, "IS 0.01"},
      {0, 0.01f, 0.01f, "IS 0.01"}, {2, 250000, 100000, "IS 100000"}, {1, 250000, 100000, "IS 100000"},
      {4, 0.25f, 0.25f, "IS 0.25"}, {0, 2.5f, 2.5f, "IS 2.5"},
  };
  // With a comma as the program's decimal character, the commands must still carry a point, as in
  // "IS 0.25".
  DecimalChar() = ",";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.seconds));
    At(c.model);
    engine.sent.clear();
    // The call writes the clamped value back into its argument, so it gets a copy and the table
    // row stays as it is.
    float seconds = c.seconds;
    FraSetIntegrationTime({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, seconds);
    EXPECT_FLOAT_EQ(seconds, c.clamped);
    EXPECT_EQ(engine.Texts(), Lines{c.command});
  }
  At(9);
  ui.ExpectMsg("Unknown FRA");
  // This lies below both lower limits in the table, so finding it unchanged shows that an unknown
  // model is turned away without clamping.
  float seconds = 0.001f;
  FraSetIntegrationTime({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, kSlot, seconds);
  EXPECT_FLOAT_EQ(seconds, 0.001f);
}
