/*
 * Checks the plan for sending one unit its schedules: BuildUnitTransmission turns a UnitInput into
 * an ordered list of sends, so the tests compare text, progress and notes without any instrument.
 * A test fills in channels, option card, thermocouples and voltage links, then inspects the
 * returned list or the exception. Booster lookup and safety limit commands are called directly at
 * the end. Schedules are handed over by address, so each is a local that outlives the call.
 */
#include "transmit/TransmitPlan.h"

#include <gtest/gtest.h>

#include "experiment/Exp.h"
#include "session/SessionBoosters.h"

using namespace transmit;

namespace {

std::vector<std::string> Texts(const std::vector<TransmitSend>& sends) {
  std::vector<std::string> out;
  for (const auto& s : sends) out.push_back(s.text);
  return out;
}

ScheduleClass OneRest() {
  ScheduleClass sched;
  StepClass& rest = sched.StepAt(0);
  rest.StepType = StepTypeRest;
  rest.FirmwareStepNumber = 1;
  rest.NormalMode = true;
  rest.Duration = 10;
  sched.StepCount = 1;
  return sched;
}

}  // namespace

TEST(TransmitPlan, WireOrderOfOneUnit) {
  LoadBoosterList();
  ScheduleClass a = OneRest(), b = OneRest();
  UnitInput unit;
  unit.unitNumber = 1;
  unit.optionCard = 4;
  unit.cardNumber = 2;
  unit.gpibAddress = 7;
  unit.channels[0] = {true, {}, &a};
  unit.channels[2] = {true, {}, &b};
  unit.channels[2].settings.boosterModelCode = 1;
  // Position picks the input and the value its code: entry 0 holds 3 and gives "CH9;CT1;CD3;",
  // entry 2 holds 7 and gives "CH11;CT3;".
  unit.thermocouples = {3, 0, 7, 0, 0, 0, 0, 0};
  // Each value is a one-based channel number, 0 meaning no link. Input 0 links to channel 3 and
  // gives "CH17;CO3;", input 1 links to channel 2, which is not configured, and gives nothing.
  unit.voltageLinks = {3, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto sends = BuildUnitTransmission(unit, SafetyLimitSettings{}, PowerBoosterTable());
  const std::vector<std::string> expected{
      "CH1;", "CH1;CS;", "CH1;CB;", "CH1;AV1;", "CH1;UB;US1;SN1;PO1;AE1;MM0;MI0;QA0;SD10;UF;",
      "CH3;", "CH3;CS;", "CH3;CB;", "CH3;AV1;", "CH3;AP1;", "CH3;UB;US1;SN1;PO1;AE1;MM0;MI0;QA0;SD10;UF;",
      // temperature inputs of the configured channels only, code 7 without "CD"
      "CH9;CT1;CD3;", "CH11;CT3;",
      // voltage inputs 0-3 (card 4) linked to configured channels; input 4 is not fitted
      "CH17;CO3;", "CH19;CO1;"};
  EXPECT_EQ(Texts(sends), expected);
  EXPECT_EQ(sends[0].progressBefore, 5);
  EXPECT_EQ(sends[4].progressBefore, 100);
  // Stops the test here if there are no notes, since back() on an empty vector is undefined.
  ASSERT_FALSE(sends[4].notes.empty());
  EXPECT_EQ(sends[4].notes.back().text, "About to transmit schedule to card 2, address 7");
  // Send 12 is "CH11;CT3;", the input at index 2 of eight: 20 * 2 / 8 is 5, so 65.
  EXPECT_EQ(sends[12].progressAfter, 60 + 20 * 2 / 8);
}

TEST(TransmitPlan, ImpedanceStepsAreListedForRegistrationInEthernetModeOnly) {
  LoadBoosterList();
  for (int16_t comms : {0, 1}) {
    ScheduleClass sched = OneRest();
    for (int i : {1, 2}) {
      StepClass& eis = sched.StepAt(i);
      eis.StepType = StepTypeImpedance;
      eis.mode = 1;
      eis.CurrentRange = 3;
      // Firmware numbers run one ahead of the step index (2 and 3 for steps 1 and 2), so the
      // expected {1, 2} can only be indexes.
      eis.FirmwareStepNumber = static_cast<int16_t>(i + 1);
    }
    sched.StepCount = 3;
    UnitInput unit;
    unit.channels[5] = {true, {}, &sched};
    unit.channels[5].settings.commsMode = comms;
    const auto sends = BuildUnitTransmission(unit, SafetyLimitSettings{}, PowerBoosterTable());
    ASSERT_EQ(sends.size(), 5u);
    EXPECT_EQ(sends[4].channelIndex, 5);
    EXPECT_EQ(sends[4].impedanceSteps, comms == 0 ? std::vector<int>({1, 2}) : std::vector<int>{}) << comms;
  }
}

TEST(TransmitPlan, OptionCardsDecideTheAuxiliaryInputs) {
  struct Case {
    int16_t card;
    size_t temperature, voltage;
  } cases[] = {{0, 0, 0}, {1, 8, 0}, {2, 8, 8}, {3, 8, 16}, {4, 8, 4}, {5, 8, 12}};
  for (const auto& c : cases) {
    UnitInput unit;
    unit.optionCard = c.card;
    for (auto& ch : unit.channels) ch.configured = true;
    // Linking every input to a configured channel leaves the option card as the only limit on the
    // count.
    unit.voltageLinks.fill(1);
    const auto sends = BuildUnitTransmission(unit, SafetyLimitSettings{}, PowerBoosterTable());
    size_t t = 0, v = 0;
    for (const auto& s : sends) {
      if (s.text.find(";CT") != std::string::npos) ++t;
      if (s.text.find(";CO") != std::string::npos) ++v;
    }
    EXPECT_EQ(t, c.temperature) << c.card;
    EXPECT_EQ(v, c.voltage) << c.card;
  }
  UnitInput none;  // no configured channel: nothing at all
  none.optionCard = 3;
  none.voltageLinks.fill(2);
  EXPECT_TRUE(BuildUnitTransmission(none, SafetyLimitSettings{}, PowerBoosterTable()).empty());
}

TEST(TransmitPlan, ARefusedScheduleStopsTheWholeUnitBeforeAnySend) {
  ScheduleClass bad = OneRest();
  StepClass& loop = bad.StepAt(0);
  // Clears the rest step's values that OneRest left in this slot.
  loop = StepClass{};
  loop.StepType = StepTypeLoop;
  loop.SubType = LoopStart;
  loop.Repetitions = 40000;
  StepClass& rest = bad.StepAt(1);
  rest.StepType = StepTypeRest;
  rest.FirmwareStepNumber = 1;
  bad.StepCount = 2;
  UnitInput unit;
  unit.unitNumber = 3;
  unit.channels[1] = {true, {}, &bad};
  // The exception leaves before a list is returned, so the caller has no partial plan to send.
  EXPECT_THROW(BuildUnitTransmission(unit, SafetyLimitSettings{}, PowerBoosterTable()), ScheduleRefused);
}

// The blank-named row is passed over, so unit 4 channel 0 gives -1. Where two rows match, the
// first wins: B1's model 2, not B2's 3. Unit 0 is matched literally and does not stand in for unit
// 1.
TEST(TransmitPlan, ChannelBoosterFromTheRunsUnitMap) {
  const std::vector<BoosterAssignment> boosters{
      {"   ", 4, 0, 1}, {"B1", 4, 1, 2}, {"B2", 4, 1, 3}, {"B3", 0, 1, 5}};
  struct Case {
    int16_t unit;
    int channel;
    int16_t model;
  } cases[] = {{4, 0, -1}, {4, 1, 2}, {0, 1, 5}, {1, 1, -1}};
  for (const auto& c : cases) EXPECT_EQ(FindChannelBooster(boosters, c.unit, c.channel), c.model);
}

TEST(TransmitPlan, SafetyLimitsComeFromTheExperiment) {
  LoadBoosterList();
  ExperimentClass exp;
  exp.SetSafetyVoltageUpperEnabled(-1);
  exp.SetSafetyVoltageUpperLimit(4.5f);
  exp.SetSafetyCurrentLowerEnabled(-1);
  exp.SetSafetyCurrentLowerLimit(-2);
  exp.SetSafetyTemperatureLowerEnabled(-1);
  exp.SetSafetyTemperatureLowerLimit(263.15f);
  exp.SetSafetyChargeUpperEnabled(-1);  // never sent
  exp.SetSafetyChargeUpperLimit(5);
  TransmitNotes notes;
  // The exact string fixes the order and the number format: 263.15f is stored as about 263.149994
  // but must be written as 263.15.
  EXPECT_EQ(GetSafetyLimitCommands(SafetyLimitsOf(exp), 1, PowerBoosterTable(), -1, notes), "LV4.5;LJ-2;LT263.15;");
}
