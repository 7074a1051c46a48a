#include "MainCh.h"

#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "hardware/System.h"
#include "platform/Ui.h"
#include "platform/binio.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "schedule/StepKind.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/NumberCompare.h"

namespace {

// The channel's use of its schedule: the cursor, the step at the cursor and
// the number of steps.
int16_t Cursor(const ScheduleClass& s) { return s.StepIndex; }
void SetCursor(ScheduleClass& s, int16_t i) { s.StepIndex = i; }
int16_t StepCountOf(const ScheduleClass& s) { return s.StepCount; }
StepClass& StepAtCursor(ScheduleClass& s) { return s.Step(); }

// A fractional value to a 32-bit count, halves to even; nothing when it
// does not fit (the estimate then counts the quantity as 0).
std::optional<int32_t> ToCount(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double r = std::nearbyint(v);  // round-half-even in the default mode
  if (r < static_cast<double>(INT32_MIN) || r > static_cast<double>(INT32_MAX)) return std::nullopt;
  return static_cast<int32_t>(r);
}

int16_t SaturateRepeat(int32_t v, const char* what) {
  if (v > INT16_MAX || v < INT16_MIN) {
    DbgBox(std::string(what) + " repeat count " + std::to_string(v) + " is beyond 32767; held at the limit");
    return v > 0 ? INT16_MAX : INT16_MIN;
  }
  return static_cast<int16_t>(v);
}

}  // namespace

int16_t FirstStepWithFirmwareNumber(ScheduleClass& s, int16_t stepNumber) {
  // Loop markers carry no firmware number (0), which no unit reports.
  for (int16_t i = 0; i < StepCountOf(s); ++i)
    if (s.StepAt(i).FirmwareStepNumber == stepNumber) return i;
  return -1;
}

const std::array<float, 8> ChannelStrayAdmittance = {1.34e-10f, 1.34e-10f, 1.66e-10f, 1.66e-10f,
                                                      1.66e-10f, 1.66e-10f, 1.34e-10f, 1.34e-10f};

MainChannelClass::MainChannelClass() = default;
MainChannelClass::~MainChannelClass() = default;

MainChannelClass::RunPaths& MainChannelClass::Paths() {
  if (!paths_) paths_ = std::make_unique<RunPaths>();
  return *paths_;
}

const MainChannelClass::RunPaths& MainChannelClass::PathsOrUnset() const {
  static const RunPaths unset;
  return paths_ ? *paths_ : unset;
}

std::string MainChannelClass::FraFilename() const { return PathsOrUnset().fra.Get(); }
std::string MainChannelClass::ExpFilename() const { return PathsOrUnset().exp.Get(); }
std::string MainChannelClass::DataFilename() const { return PathsOrUnset().data.Get(); }

ScheduleClass& MainChannelClass::Schedule() {
  if (!Schedule_) Schedule_ = std::make_unique<ScheduleClass>();
  return *Schedule_;
}

// ---- Record ---------------------------------------------------------------

template <class R>
bool MainChannelClass::Load(R& r) {
  return hardware::Trapped([&] {
    Configured_ = r.ReadBool();
    ScheduleFilename_.Read(r);
    Repeat_ = r.ReadBool();
    Repetitions_ = r.ReadI32();
    Volume_ = r.ReadF32();
    Weight_ = r.ReadF32();
    Capacity_ = r.ReadF32();
    WeGrounded_ = r.ReadBool();
    // A schedule inside the project folder is kept in its project-relative form.
    hardware::MakeProjectRelative(ScheduleFilename_);
    return true;
  });
}

template <class W>
bool MainChannelClass::Save(W& w) {
  return hardware::Trapped([&] {
    w.WriteBool(Configured_);
    ScheduleFilename_.Write(w);
    w.WriteBool(Repeat_);
    w.WriteI32(Repetitions_);
    w.WriteF32(Volume_);
    w.WriteF32(Weight_);
    w.WriteF32(Capacity_);
    w.WriteBool(WeGrounded_);
    return true;
  });
}

template bool MainChannelClass::Load(binio::BinFile&);
template bool MainChannelClass::Load(binio::BinReader&);
template bool MainChannelClass::Save(binio::BinFile&);
template bool MainChannelClass::Save(binio::BinWriter&);
template bool MainChannelClass::Save(schedule::ImageWriter&);

// ---- Copy -----------------------------------------------------------------

void MainChannelClass::Copy(MainChannelClass& src) {
  if (&src == this) return;
  Configured_ = src.Configured_;
  ScheduleFilename_ = src.ScheduleFilename_;
  Repeat_ = src.Repeat_;
  Repetitions_ = src.Repetitions_;
  Volume_ = src.Volume_;
  Weight_ = src.Weight_;
  Capacity_ = src.Capacity_;
  WeGrounded_ = src.WeGrounded_;
  Status_ = src.Status_;
  CurrentStepNumber_ = src.CurrentStepNumber_;
  // A channel holds no schedule object until one is asked for, and then a
  // default one: when neither channel holds one yet, the copy would be a
  // default schedule copied from a default one, which is what this channel
  // makes when it is first asked for its schedule.
  if (!ScheduleFilename_.IsBlank() && (Schedule_ || src.Schedule_)) Schedule().Copy(src.Schedule());
  // An unset path copies as NULs, which a channel with no paths yet holds already.
  if (src.paths_ || paths_) Paths().fra = src.PathsOrUnset().fra;
  FraFileHandle_ = src.FraFileHandle_;
  FraSystemNumber_ = src.FraSystemNumber_;
}

bool MainChannelClass::HasImpedanceSteps() {
  ScheduleClass& s = Schedule();
  int count = 0;
  for (int16_t i = 0; i < StepCountOf(s); ++i) {
    SetCursor(s, i);
    if (StepAtCursor(s).StepType == StepTypeImpedance) ++count;
  }
  return count > 0;
}

// ---- Run-state transitions ------------------------------------------------

void MainChannelClass::Book(MainChannelClass& experimentChannel, const std::string& dataFilename,
                            const std::string& expFilename, int16_t experimentSlot, double now) {
  Copy(experimentChannel);
  Status_ = ChannelBooked;
  Voltage_ = Current_ = 0;
  Vreal_ = Vimag_ = Ireal_ = Iimag_ = 0;
  Temperature_ = 0;
  NewReading_ = TakenFirstReadingYet_ = NewImpedanceReading_ = false;
  Measuring_ = false;
  Frequency_ = 0;
  Paths().data.Set(dataFilename);
  Paths().exp.Set(expFilename);
  OverRange_ = false;
  SafetyLimit_ = 0;
  ExperimentID_ = experimentSlot;
  Paused_ = false;
  PauseTime_ = now;
  PausePeriod_ = 0;
}

bool MainChannelClass::StepNumberChange(int16_t stepNumber, int32_t stepRepeat, int32_t scheduleRepeat,
                                        double now) {
  CurrentFirmwareStepNumber_ = stepNumber;
  ScheduleClass& s = Schedule();
  // The schedule's cursor goes to the step that carries the number; when
  // none does, the cursor and the current step stay as they were, and no
  // step's type or ranges are looked at.
  const int16_t index = FirstStepWithFirmwareNumber(s, stepNumber);
  const bool found = index >= 0;
  if (found) {
    SetCursor(s, index);
    CurrentStepNumber_ = index;
  }
  CurrentStepRepeatNumber_ = SaturateRepeat(stepRepeat, "Step");
  CurrentScheduleRepeatNumber_ = SaturateRepeat(scheduleRepeat, "Schedule");
  CurrentStepStartTime_ = now;
  PausePeriod_ = 0;
  PauseTime_ = now;
  if (Status_ == ChannelIdle || Status_ == ChannelBooked) {
    Status_ = ChannelRunning;
    DbgBox("Channel now measuring");
  }
  if (!found) {
    DbgBox("No step of the channel's schedule carries step number " + std::to_string(stepNumber));
    return false;
  }
  StepClass& step = StepAtCursor(s);
  bool impedance = step.StepType == StepTypeImpedance;
  if (step.VoltageRange != 0) {
    DbgBox("Step is not on auto-range so set the latest voltage range property to step's range = " +
           std::to_string(step.VoltageRange));
    VoltageRange_ = step.VoltageRange;
  }
  if (step.CurrentRange != 0) {
    DbgBox("Step is not on auto-range so set the latest current range property to step's range = " +
           std::to_string(step.CurrentRange));
    CurrentRange_ = step.CurrentRange;
  }
  return impedance;
}

SafetyLimitOutcome MainChannelClass::SafetyLimitExceeded(int16_t reason, platform::Ui& ui) {
  SafetyLimitOutcome out;
  switch (reason) {
    case 0:
      out.statusText = out.trace = "Over-range!";
      OverRange_ = true;
      out.refresh = true;
      break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 10:
      SafetyLimit_ = reason;
      Paused_ = true;
      out.refresh = true;
      break;
    case 9:
      out.restart = true;
      break;
    case 11:
    case 12:
    case 13:
      // 11 is the analyser's reference input, recorded as a current
      // over-range in the impedance record; 12 its measurement input,
      // recorded as a voltage over-range. The texts name the same quantity.
      out.statusText = out.trace = reason == 11   ? "FRA current over-range!"
                                   : reason == 12 ? "FRA voltage over-range!"
                                                  : "FRA auto-integration failed!";
      OverRange_ = true;
      out.refresh = true;
      break;
    case 7:
    case 8:
      break;
    default:
      out.trace = "Bad safety limit code";
      break;
  }
  if (!out.trace.empty()) DbgBox(out.trace);
  if (!out.statusText.empty()) ui.SetStatusText(out.statusText);
  return out;
}

bool MainChannelClass::ChannelComplete() {
  if (Status_ == ChannelIdle) return false;
  Status_ = ChannelCompleted;
  Measuring_ = false;
  Frequency_ = 0;
  return true;
}

void MainChannelClass::UserPause(double now) {
  Paused_ = true;
  PauseTime_ = now;
}

void MainChannelClass::UserResume(double now) {
  Paused_ = false;
  PausePeriod_ += now - PauseTime_;
  SafetyLimit_ = 0;
}

// ---- Time-left estimate ---------------------------------------------------

int32_t MainChannelClass::CalcEstTimeLeft(double now, int16_t commsMode) {
  if (Paused_) return LastEstTimeLeft_;
  ScheduleClass& s = Schedule();
  int16_t cursor = Cursor(s);
  int32_t result = 0;
  try {
    // A step's time follows from its frequencies or from its duration, as
    // its kind says.
    const stepkind::TimeLeftBy by = VisitStepKind(
        StepAtCursor(s).StepType, Overloaded{[](stepkind::Unknown) { return stepkind::TimeLeftBy::Duration; },
                                             [](auto kind) { return decltype(kind)::kTimeLeft; }});
    result = by == stepkind::TimeLeftBy::Frequencies ? ImpedanceEstimate(commsMode) : DurationEstimate(now);
  } catch (const std::exception& e) {
    DbgBox(std::string("Time left not estimated: ") + e.what());
    // The estimate never fails: a quantity that cannot be computed counts 0.
  }
  if (result < 0) result = 0;
  LastEstTimeLeft_ = result;
  SetCursor(s, cursor);
  return result;
}

int32_t MainChannelClass::DurationEstimate(double now) {
  ScheduleClass& s = Schedule();
  SetCursor(s, CurrentStepNumber_);
  float duration = StepAtCursor(s).Duration;
  int32_t allowed = 0, elapsed = 0;
  auto d = ToCount(duration);
  auto p = ToCount(PausePeriod_ * 86400.0);
  if (d && p && static_cast<int64_t>(*d) + *p <= INT32_MAX && static_cast<int64_t>(*d) + *p >= INT32_MIN)
    allowed = *d + *p;
  if (auto e = ToCount((now - CurrentStepStartTime_) * 86400.0)) elapsed = *e;
  if (elapsed < 0) elapsed = 0;
  if (elapsed > allowed) elapsed = allowed;
  return allowed - elapsed;
}

int32_t MainChannelClass::ImpedanceEstimate(int16_t commsMode) {
  StepClass& step = StepAtCursor(Schedule());
  std::vector<float> list;
  bool sweep = false;
  if (step.SpectralAnalysis) {
    list.push_back(step.BaseFreq);
  } else if (step.NumFreqPoints == 1 && !step.LogSweep) {
    list.push_back(step.FreqStart);
  } else {
    CreateLogLinList(step.LogSweep, step.FreqStart, step.FreqEnd, step.NumFreqPoints, list);
    sweep = true;
  }
  size_t first = 0;
  if (sweep) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (IsCloseTo(list[i], Frequency_, 3)) {
        first = i + 1;
        break;
      }
    }
  }
  const double overhead = commsMode != 0 ? 1.0 : 0.15;
  float sum = 0;
  for (size_t i = first; i < list.size(); ++i) {
    double f = list[i];
    double t;
    if (step.IntegrationSeconds)
      t = static_cast<float>(1.0 / f) > step.IntegrationPeriod ? 1.0 / f : step.IntegrationPeriod;
    else
      t = (1.0 / f) * step.IntegrationPeriod;
    sum = static_cast<float>(sum + t);
    sum = static_cast<float>(sum + overhead);
  }
  return ToCount(sum).value_or(0);
}
