// Schedule transmission of a run through the engine to the simulated unit
// on 127.0.0.1, read back from the unit's frame log: the order on the wire
// (each channel's preamble and schedule string, then the temperature and
// voltage inputs), all to the system unit the run's unit map names, and a
// unit refusing the second channel's "CS;" ending the transmission there.
#include <gtest/gtest.h>

#include "session/SessionCommands.h"
#include "hardware/SessionSystem.h"
#include "contexts/ProgramRunContext.h"
#include "run/TransmitSchedules.h"
#include "run/frmExpRunning.h"
#include "schedule/Step.h"
#include "shared/FileOptions.h"
#include "session/SessionBoosters.h"
#include "../link_e2e/EngineE2e.h"
#include "session/SessionOptions.h"

namespace {

class TransmitE2e : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    LoadBoosterList();
    TheSystem().SetCommsMode(0);  // units on the network
    FileOptions().AverageFilter = false;
    // Experiment unit slot 2 is the list's unit 0, the simulated unit: an
    // experiment whose slots differ from the list's, as a calibration
    // experiment's do.
    ExperimentClass& exp = run.ExperimentBeingRun();
    UnitClass& u = exp.UnitAt(2);
    u.SetName("Norvane 7350E");
    u.SetUniqueId("btu01");
    u.SetOptionCard(3);
    u.SetCardNumber(4);
    for (int j : {0, 1}) {
      MainChannelClass& ch = u.MainChannelAt(j);
      ch.SetConfigured(true);
      ScheduleClass& s = ch.Schedule();
      StepClass& rest = s.StepAt(0);
      rest.StepType = StepTypeRest;
      rest.FirmwareStepNumber = 1;
      rest.NormalMode = true;
      rest.Duration = 30;
      s.StepCount = 1;
    }
    u.AuxTChannelAt(1).SetThermocouple(3);
    u.AuxVChannelAt(0).SetUsedWithMainChannel(2);
    u.AuxVChannelAt(3).SetUsedWithMainChannel(5);  // channel 5 not configured: no send
    run.SetMySlotNumber(0);
    run.Maps().units.Set(2, 0);
    // The engine's instrument exists before the run's first send, as the
    // run's start leaves it.
    std::string reply, error;
    ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", reply, 0, &error)) << error;
    sim.ClearFrameLog();
  }
  // The sections the unit received that address a channel.
  std::vector<std::string> ChannelSections() {
    std::vector<std::string> out;
    for (const auto& f : sim.FrameLog())
      if (f.payload.rfind("CH", 0) == 0 && (out.empty() || out.back() != f.payload)) out.push_back(f.payload);
    return out;
  }

  frmExpRunning run{run::ProgramRunContext()};
};

const char* kSchedule = "UB;US1;SN1;PO1;AE1;MM0;MI0;QA0;SD30;UF;";

TEST_F(TransmitE2e, WireOrderOfAUnit) {
  ASSERT_TRUE(TransmitSchedules(run));
  const std::vector<std::string> expected{
      "CH1;", "CH1;CS;", "CH1;CB;", "CH1;AV1;", std::string("CH1;") + kSchedule,
      "CH2;", "CH2;CS;", "CH2;CB;", "CH2;AV1;", std::string("CH2;") + kSchedule,
      "CH9;CT1;CD0;", "CH10;CT2;CD3;", "CH17;CO2;"};
  EXPECT_EQ(ChannelSections(), expected);
}

TEST_F(TransmitE2e, ARefusedStopOfTheSecondChannelEndsTheTransmission) {
  sim.SetCommandHandler([](int channel, const std::string& command) -> std::optional<std::string> {
    if (channel == 2 && command.rfind("CS", 0) == 0) return std::string("04:");
    return std::nullopt;
  });
  ASSERT_FALSE(TransmitSchedules(run));
  const std::vector<std::string> expected{"CH1;", "CH1;CS;", "CH1;CB;", "CH1;AV1;", std::string("CH1;") + kSchedule,
                                          "CH2;", "CH2;CS;"};
  EXPECT_EQ(ChannelSections(), expected);
}

}  // namespace
