// An impedance step of a transmitted schedule on the simulated unit: the
// unit holds the step's DC state while the engine sweeps the simulated FRA
// option, and goes on with the schedule when the engine skips the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "datafiles/FraReaderClass.h"
#include "sim/SimulatedFra.h"
#include "sim/SimulatedUnit.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "StepBuilders.h"
#include "../control/fra/FraTestSupport.h"

using namespace gctl;

namespace {

// Ids the test picks for itself. The two instruments need different ones, because Events tells the
// unit's step changes from the FRA's by this number.
constexpr int16_t kUnit = 0;
constexpr int16_t kFra = 100;
constexpr int16_t kExp = 2;

// Collects the engine's callbacks while the loop runs. Status codes are kept whatever instrument
// or channel they came for, so Seen answers for the whole run.
struct Events : IGalvoraCtrlEvents {
  std::vector<int32_t> status;
  std::vector<int16_t> steps;
  void StatusChange(int16_t, int16_t, int16_t, int32_t code) override { status.push_back(code); }
  void StepNumberChange(int16_t instrument, int16_t, int32_t, int16_t step, int32_t) override {
    if (instrument == kUnit) steps.push_back(step);
  }
  bool Seen(int32_t code) const { return std::find(status.begin(), status.end(), code) != status.end(); }
};

}  // namespace

TEST(ScheduleImpedanceE2e, TheUnitHoldsAnImpedanceStepUntilTheEngineSkipsIt) {
  EngineContext context = DefaultEngineContext();
  context.timings.tickMs = 20;
  context.timings.infoWaitMs = 1000;
  context.timings.unitReplyTimeoutMs = 400;
  context.timings.genericReplyTimeoutMs = 400;
  context.timings.sectionPauseMs = 5;
  testsupport::TempDir dir;
  gsim::SimulatedUnit unit;
  gsim::AttachImpedanceHandling(unit);  // as galvora-sim with FRA options
  // Twenty unit seconds pass in a real one, so each 5 s rest takes about 0.25 s of the test's
  // time.
  unit.Schedules().SetTimeScale(20);
  gsim::SimulatedFra fra;
  ASSERT_TRUE(unit.Start());
  ASSERT_TRUE(fra.Start());
  SimpleHostLoop loop;
  CGalvoraCtrl ctrl(context);
  Events events;
  ctrl.SetHostLoop(&loop);
  ctrl.Advise(&events);
  ASSERT_EQ(ctrl.CreateInstrument(kUnit, 4, gsim::SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, unit.Port()),
            S_OK)
      << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.CreateInstrument(kFra, 4, gsim::SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_3315, fra.Port()),
            S_OK)
      << ctrl.GetErrorDescription();

  // A 5 s rest, an impedance step at no direct current, a 5 s rest; the
  // string as Ethernet mode builds it.
  StepClass eis;
  eis.StepType = StepTypeImpedance;
  eis.mode = 1;
  eis.AcLevel = 0.01f;
  eis.NormalRate = 3;
  ScheduleClass sched = simtest::Schedule({simtest::Rest(5), eis, simtest::Rest(5)});
  transmit::ChannelSettings channel;
  channel.commsMode = 0;
  transmit::TransmitNotes notes;
  std::vector<int> impedanceSteps;
  const std::string text = transmit::GetScheduleString(sched, channel, transmit::SafetyLimitSettings{}, PowerBoosterTable(), notes, &impedanceSteps);
  // Positions in the schedule count from 0, so the step between the rests is 1. Its firmware
  // number is 2, as simtest::Schedule numbers from 1.
  ASSERT_EQ(impedanceSteps, std::vector<int>{1});
  // The held step is sent with a duration of 365 * 86400 = 31536000 s. Even at 20 times speed that
  // is 1576800 real seconds, far past the 30 s wait below, so the run can complete only if
  // something ends the step early.
  ASSERT_NE(text.find("SD3.1536E+07;"), std::string::npos) << text;

  const std::string base = dir / "run";
  ASSERT_EQ(ctrl.CreateExperiment(kExp, base, "Galvora", EXPERIMENT_FLAGS_DAT_FILE | EXPERIMENT_FLAGS_FRA_FILE), S_OK)
      << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.AddChannelToExperiment(kExp, kUnit, 0), S_OK);
  ASSERT_EQ(ctrl.AddChannelToExperiment(kExp, kFra, 0), S_OK) << ctrl.GetErrorDescription();
  const std::vector<double> freqs = {1000, 100, 10};
  ASSERT_EQ(ctrl.AddImpedanceStep(kExp, kUnit, 0, 1, kFra, 0, fratest::Sweep(freqs),
                                  fratest::Options({{IMPEDANCE_STEP_OPTIONS_NUM_AUX_CHANNELS, Variant::I4(0)}})),
            S_OK)
      << ctrl.GetErrorDescription();
  // The schedule is loaded first and started with CC only after the experiment is running, so that
  // the engine is there for the first step change.
  EXPECT_EQ(unit.Answer(text), "00:");
  ASSERT_EQ(ctrl.StartExperiment(kExp), S_OK) << ctrl.GetErrorDescription();
  EXPECT_EQ(unit.Answer("CH1;CC;"), "00:");
  ASSERT_TRUE(loop.RunUntil([&] { return events.Seen(STATUS_EXPERIMENT_COMPLETE); }, 30000));
  // Keeps handling events a little longer, so that a late abort or an extra step change would
  // still be recorded for the checks below.
  loop.RunFor(50);
  ASSERT_EQ(ctrl.DeleteExperiment(kExp), S_OK);
  ctrl.AbortDataTransfer();

  EXPECT_FALSE(events.Seen(STATUS_IMPEDANCE_STEP_ABORTED));
  EXPECT_EQ(events.steps, (std::vector<int16_t>{1, 2, 3}));
  bool skipped = false;
  // The test never sends ST itself, so finding it in a frame shows that the engine ended the held
  // step.
  for (const auto& f : unit.FrameLog()) skipped = skipped || f.payload.find("CH1;ST;") != std::string::npos;
  EXPECT_TRUE(skipped);
  // The rests took their 5 s each, the held step as long as the sweep.
  std::vector<double> times;
  // Three step starts and the completion give four times, in unit seconds: times[1] ends the first
  // rest, times[2] the held step and times[3] the last rest.
  for (const auto& e : unit.Schedules().Events(1))
    if (e.kind == gsim::ExecutionEvent::Kind::Step || e.kind == gsim::ExecutionEvent::Kind::Complete)
      times.push_back(e.time);
  ASSERT_EQ(times.size(), 4u);
  EXPECT_NEAR(times[1], 5, 1e-9);
  // Only the order is checked, as the length of the hold depends on how long the sweep takes in
  // real time.
  EXPECT_GT(times[2], times[1]);
  EXPECT_NEAR(times[3] - times[2], 5, 1e-9);

  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scoped(&ui);
  FraReaderClass reader(ui);
  reader.Filename = base + ".fra";
  ASSERT_TRUE(reader.OpenFile());
  ResultClass r;
  int points = 0;
  // Results count from 1. With three stored, the reads at 1, 2 and 3 succeed and the one at 4
  // fails, leaving points at 3, one for each frequency.
  for (reader.Start = 1; reader.GetResult(r); reader.Start = points + 1) ++points;
  reader.CloseFile();
  EXPECT_EQ(points, static_cast<int>(freqs.size()));
}
