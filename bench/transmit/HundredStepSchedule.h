#pragma once
// The 100-step schedule of the transmission benchmarks: a loop run ten
// times of constant-current charge and discharge steps (ending on voltage,
// time or charge) and rests, every step named as the editor names them.
#include <string>

#include "schedule/Schedule.h"
#include "schedule/Step.h"

namespace transmitbench {

inline void HundredSteps(ScheduleClass& s) {
  int16_t firmware = 0;
  for (int i = 0; i < ScheduleClass::kMaxSteps; ++i) {
    StepClass& st = s.StepAt(i);
    st = StepClass{};
    st.Name("Step " + std::to_string(i + 1));
    if (i == 0 || i == ScheduleClass::kMaxSteps - 1) {
      st.StepType = StepTypeLoop;
      st.SubType = i == 0 ? LoopStart : LoopEnd;
      st.Repetitions = i == 0 ? 9 : -1;
      continue;
    }
    st.FirmwareStepNumber = ++firmware;
    st.NormalMode = true;
    st.NormalRate = 2;
    if (i % 3 == 0) {
      st.StepType = StepTypeRest;
      st.Duration = 600;
      continue;
    }
    st.StepType = StepTypeNormal;
    st.mode = ModeCurrent;
    st.SubType = SignalConstant;
    st.StartLevel = i % 3 == 1 ? 0.5f : -0.5f;
    st.Duration = 36000;
    st.ExitSteps[0] = {true, ExitQuantityVoltage, i % 3 == 1 ? ExitConditionAtOrAbove : ExitConditionAtOrBelow,
                       i % 3 == 1 ? 4.2f : 2.7f};
    st.ExitSteps[4] = {true, ExitQuantityTime, ExitConditionAtOrAbove, 7200};
    st.ExitSteps[8] = {true, ExitQuantityCharge, ExitConditionAtOrAbove, 1.25f};
  }
  s.StepCount = ScheduleClass::kMaxSteps;
}

}  // namespace transmitbench
