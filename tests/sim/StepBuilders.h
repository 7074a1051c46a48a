#pragma once
// Schedules for the simulated unit's tests, built as the schedule editor
// stores them, and the text the program's builders send for them.
#include <string>
#include <vector>

#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "session/SessionBoosters.h"
#include "transmit/ScheduleCommands.h"

namespace simtest {

inline StepClass Normal(int16_t mode, float level, float duration) {
  StepClass s;
  s.StepType = StepTypeNormal;
  s.mode = mode;
  s.StartLevel = level;
  s.Duration = duration;
  s.NormalMode = true;
  s.NormalRate = 2;
  return s;
}

inline StepClass Rest(float duration) {
  StepClass s;
  s.StepType = StepTypeRest;
  s.NormalMode = true;
  s.NormalRate = 2;
  s.Duration = duration;
  return s;
}

// subType 0 opens a loop run reps + 1 times, 1 closes it.
inline StepClass Loop(int16_t subType, int32_t reps) {
  StepClass s;
  s.StepType = StepTypeLoop;
  s.SubType = subType;
  s.Repetitions = reps;
  return s;
}

inline ScheduleClass Schedule(std::vector<StepClass> steps) {
  ScheduleClass sched;
  int16_t number = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].StepType >= 1 && steps[i].StepType <= 3) steps[i].FirmwareStepNumber = ++number;
    sched.StepAt(static_cast<int>(i)) = steps[i];
  }
  sched.StepCount = static_cast<int16_t>(steps.size());
  return sched;
}

// Exit rows below: quantity 0 V, 1 A, 4 Ah, 6 s; condition 0 at or above,
// 1 at or below.

// A loop run twice of a 1 A charge (ending at 3.4 V or after 60 s) and a
// 30 s rest, then 3.6 V held until the current falls to 0.1 A (or 0.05 Ah
// have gone in). On a cell of 3.0 V empty, 4.2 V at 360 As and 0.1 ohm the
// first charge ends on time (60 As in), the second on voltage (3.4 V at
// 90 As, 30 s in), and 3.6 V on 3.3 V open circuit drives 3 A falling with
// a 30 s time constant, to 0.1 A after 30 ln 30 s: steps 1, 2, 1, 2, 3 at
// 0, 60, 90, 120 and 150 s, the end at 252.04 s.
inline ScheduleClass LoopSchedule() {
  StepClass charge = Normal(1, 1.0f, 1000);
  charge.SetExit(0, 0, 0, 3.4f);
  charge.SetExit(4, 6, 0, 60);
  StepClass hold = Normal(0, 3.6f, 1000);
  hold.SetExit(0, 1, 1, 0.1f);
  hold.SetExit(4, 4, 0, 0.05f);
  return Schedule({Loop(0, 1), charge, Rest(30), Loop(1, -1), hold});
}

// The loop schedule, then 0.5 A until 0.0125 Ah (45 As) have gone in, 90 s,
// and a discharge at 1 A until 2.9 V, which leaves the cell empty again
// (222 s): run again, it repeats itself. Readings ten a second.
inline ScheduleClass CycleSchedule() {
  ScheduleClass sched = LoopSchedule();
  StepClass onCharge = Normal(1, 0.5f, 1000);
  onCharge.SetExit(0, 4, 0, 0.0125f);
  StepClass discharge = Normal(1, -1.0f, 1000);
  discharge.SetExit(0, 0, 1, 2.9f);
  sched.StepAt(5) = onCharge;
  sched.StepAt(5).FirmwareStepNumber = 4;
  sched.StepAt(6) = discharge;
  sched.StepAt(6).FirmwareStepNumber = 5;
  sched.StepCount = 7;
  for (int i = 0; i < sched.StepCount; ++i) sched.StepAt(i).NormalRate = 3;
  return sched;
}

// The schedule string of main channel 1 ("CH1;UB;" ... "UF;").
inline std::string Built(ScheduleClass sched, bool repeat = false, int repetitions = 0) {
  transmit::ChannelSettings channel;
  channel.repeat = repeat;
  channel.repetitions = repetitions;
  transmit::TransmitNotes notes;
  return transmit::GetScheduleString(sched, channel, transmit::SafetyLimitSettings{}, PowerBoosterTable(), notes);
}

}  // namespace simtest
