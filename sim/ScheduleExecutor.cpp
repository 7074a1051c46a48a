#include "sim/ScheduleExecutor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace gsim {
namespace {

// Readings per second of the sample-rate codes 0-8; a negative value is
// the time between readings in seconds.
constexpr double kRates[9] = {-100, -10, 1, 10, 50, 60, 100, 1000, 10000};
// Full scale of the current ranges 1-6 (0 automatic: the largest).
constexpr double kCurrentFullScale[7] = {5, 5, 0.5, 0.05, 0.005, 0.0005, 0.00005};
// The unit's waveform clock: the pulse times it is sent are one tick short.
constexpr double kWaveTick = 0.00005;
constexpr size_t kMaxKeptEvents = 200000;
// How far a plain reading's time as a reader counts it may lie from the
// unit's clock (one count of that clock, 100 us) before the reading goes
// with a stamp of its time instead.
constexpr double kReaderTolerance = 1e-4;

void PushStamp(std::vector<uint16_t>& w, double seconds) {
  const float stamp = static_cast<float>(seconds);
  uint32_t bits;
  std::memcpy(&bits, &stamp, sizeof bits);
  w.push_back(static_cast<uint16_t>(bits >> 16));
  w.push_back(static_cast<uint16_t>(bits & 0xFFFF));
}

void PushHeader(std::vector<uint16_t>& w, uint8_t code, uint8_t value) {
  w.push_back(0x8000);
  w.push_back(static_cast<uint16_t>(code << 8 | value));
}

// The smallest exponent e (a reading is word / 32768 x 2^e) that holds x.
int ExponentFor(double x) {
  for (int e = -15; e < 4; ++e)
    if (std::fabs(x) * 32768.0 / std::ldexp(1.0, e) <= 32767.0) return e;
  return 4;
}

uint16_t WordFor(double x, int exponent) {
  double w = std::round(x * 32768.0 / std::ldexp(1.0, exponent));
  w = std::clamp(w, -32767.0, 32767.0);  // never the marker 0x8000
  return static_cast<uint16_t>(static_cast<int16_t>(w));
}

int AutoVoltageRange(double v) {
  const double a = std::fabs(v);
  return a < 0.08 ? 3 : a < 0.8 ? 2 : 1;
}

int AutoCurrentRange(double i) {
  const double a = std::fabs(i);
  const double limits[5] = {0.00004, 0.0004, 0.004, 0.04, 0.4};
  for (int k = 0; k < 5; ++k)
    if (a < limits[k]) return 6 - k;
  return 1;
}

}  // namespace

SimCell CalibratorCell(bool voltage, double value) {
  SimCell c;
  c.emptyVoltage = c.fullVoltage = voltage ? value : 0;
  c.seriesResistance = 1e-6;  // a source that holds its voltage under any current the channel draws
  if (!voltage) c.sourceCurrent = value;
  return c;
}

ChannelExecutor::ChannelExecutor(ScheduleProgram program, SimCell cell, ReadingLayout layout, ReadingGain gain)
    : program_(std::move(program)),
      cell_(cell),
      layout_(std::move(layout)),
      gain_(std::move(gain)),
      stream_(std::make_shared<ReadingStream>()) {
  stream_->KeepSentWords(false);
  if (layout_.voltageInputs.size() > 4) layout_.voltageInputs.resize(4);
  lastState_.voltage = cell_.OpenCircuitVoltage(cell_.charge);
  noise_ = cell_.seed ? cell_.seed : 0x9E3779B97F4A7C15ULL;  // xorshift never leaves 0
  if (program_.steps.empty() || program_.runs < 1) {
    Complete();
    return;
  }
  EnterStep(0, false);
}

int64_t ChannelExecutor::SamplePeriod(int code) const { return SampleAt(code, 1); }

// The step time of the k-th reading after the step's start: the rate grid
// worked out from the step's start, so a rate whose interval is no whole
// number of the unit's clock (60 a second) keeps to it.
int64_t ChannelExecutor::SampleAt(int code, int64_t k) const {
  const double r = kRates[std::clamp(code, 0, 8)];
  const double seconds = r < 0 ? -r : 1.0 / r;
  return std::max<int64_t>(k, std::llround(static_cast<double>(k) * seconds * kUnitsPerSecond));
}

int ChannelExecutor::StepRepeat() const { return loops_.empty() ? 1 : loops_.back().iteration; }

void ChannelExecutor::Record(ExecutionEvent::Kind kind, const State* st, int reason) {
  if (kind == ExecutionEvent::Kind::Reading && events_.size() >= kMaxKeptEvents) return;
  ExecutionEvent e;
  e.kind = kind;
  e.time = Time();
  if (phase_ != Phase::Done || kind == ExecutionEvent::Kind::Complete) {
    if (step_ < program_.steps.size()) e.step = Current().number;
    e.stepRepeat = StepRepeat();
    e.scheduleRepeat = scheduleRepeat_;
  }
  if (st) e.voltage = st->voltage, e.current = st->current;
  e.stepTime = static_cast<double>(stepUnits_) / kUnitsPerSecond;
  e.stepCharge = stepCharge_;
  e.reason = reason;
  events_.push_back(e);
}

double ChannelExecutor::Level(const ScheduleStep& s, int64_t stepUnits) const {
  const auto& q = s.wave;  // offset 1, offset 2, gradient 1, gradient 2, time 1, time 2, update period
  double t = static_cast<double>(stepUnits) / kUnitsPerSecond;
  bool first = true;
  if (q[4] > 0) {
    const double period = q[4] + kWaveTick;
    t = std::fmod(t, period);
    first = t < q[5] + kWaveTick;
  }
  // A ramp's level moves once per update period.
  const double tq = q[6] > 0 ? std::floor(t / q[6] + 1e-9) * q[6] : t;
  const double level = first ? q[0] + q[2] * tq : q[1] + q[3] * t;
  return level + offset_;
}

ChannelExecutor::State ChannelExecutor::Measure(const ScheduleStep& s, double q, int64_t stepUnits) const {
  State st;
  st.level = Level(s, stepUnits);
  // The cell's own voltage: open-circuit, plus what polarisation holds.
  const double ocv = cell_.OpenCircuitVoltage(q) + polarisation_;
  const double r = std::max(cell_.seriesResistance, 1e-9);
  double i = 0;
  switch (s.outputMode) {
    case 0: i = (st.level - ocv) / r; break;  // voltage control
    case 1: i = st.level; break;              // current control (a rest: level 0)
    case 3: {                                 // power: (ocv + i r) i = level
      const double d = ocv * ocv + 4 * r * st.level;
      i = d >= 0 ? (-ocv + std::sqrt(d)) / (2 * r) : -ocv / (2 * r);
      break;
    }
    case 5: i = -ocv / (r + std::max(st.level, 0.0)); break;  // discharge through a resistance
    default: i = 0; break;                                    // open circuit
  }
  if (cell_.sourceCurrent) i = *cell_.sourceCurrent;
  const double fullScale = kCurrentFullScale[std::clamp(currentRange_, 0, 6)];
  st.current = std::clamp(i, -fullScale, fullScale);
  st.voltage = ocv + st.current * r;
  return st;
}

bool ChannelExecutor::ExitReached(const ScheduleStep& s, const State& st) const {
  for (const auto& group : s.exitGroups) {
    if (group.empty()) continue;
    bool all = true;
    for (const ExitCondition& c : group) {
      double v = 0;
      switch (c.quantity) {
        case ExitQuantity::Voltage: v = st.voltage; break;
        case ExitQuantity::Current: v = st.current; break;
        case ExitQuantity::Power: v = st.voltage * st.current; break;
        case ExitQuantity::Resistance:
          v = st.current != 0 ? st.voltage / st.current : std::numeric_limits<double>::infinity();
          break;
        case ExitQuantity::Temperature: v = cell_.temperature; break;
        case ExitQuantity::Time: v = static_cast<double>(stepUnits_) / kUnitsPerSecond; break;
        case ExitQuantity::Charge: v = stepCharge_; break;
        case ExitQuantity::Rate: all = false; continue;  // rates of change are never watched here
      }
      // Time and charge are compared with a hair of slack, so an exit at a
      // whole number of ticks is not missed by the sum's rounding.
      const double slack =
          c.quantity == ExitQuantity::Time || c.quantity == ExitQuantity::Charge ? 1e-9 * (1 + std::fabs(c.value)) : 0;
      if (!(c.atMost ? v <= c.value + slack : v >= c.value - slack)) all = false;
    }
    if (all) return true;
  }
  return false;
}

void ChannelExecutor::RangeHeaders(const State& st, bool always) {
  const int v = voltageRange_ ? voltageRange_ : AutoVoltageRange(st.voltage);
  const int i = currentRange_ ? currentRange_ : AutoCurrentRange(st.current);
  std::vector<uint16_t> w;
  if (always || v != shownVoltageRange_) PushHeader(w, 0x1A, static_cast<uint8_t>(v));
  if (always || i != shownCurrentRange_) PushHeader(w, 0x1B, static_cast<uint8_t>(i));
  shownVoltageRange_ = v;
  shownCurrentRange_ = i;
  if (!w.empty()) stream_->Raw(std::move(w), false);
}

// What tells a reader the time of the reading that follows: nothing for a
// fixed-rate reading on the step's rate grid (the reader adds the sample
// interval); the step-end stamp with the time since the reading before for
// one off that grid; its own time stamp for a measure-on-change reading.
void ChannelExecutor::ReadingTime(std::vector<uint16_t>& w, bool onGrid) {
  if (Current().measureOnChange) {
    PushHeader(w, 0x20, 7);
    PushStamp(w, Time());
    readerTime_ = static_cast<float>(Time());
  } else if (onGrid && std::fabs(readerTime_ + readerInterval_ - Time()) <= kReaderTolerance) {
    readerTime_ += readerInterval_;
  } else {
    const auto since = static_cast<float>(std::max(0.0, Time() - readerTime_));
    PushHeader(w, 0x20, 9);
    PushStamp(w, since);
    readerTime_ += since;
  }
}

void ChannelExecutor::Reading(const State& st, bool onGrid) {
  RangeHeaders(st, false);
  // The unit reports what its calibration makes of the true values.
  const double measured = st.voltage + Noise();
  const double voltage = gain_ ? gain_(true, shownVoltageRange_, measured) : measured;
  const double current = gain_ ? gain_(false, shownCurrentRange_, st.current) : st.current;
  std::vector<uint16_t> w;
  ReadingTime(w, onGrid);
  const int ev = ExponentFor(voltage), ei = ExponentFor(current);
  PushHeader(w, 0x10, static_cast<uint8_t>(static_cast<int8_t>(ev)));
  PushHeader(w, 0x11, static_cast<uint8_t>(static_cast<int8_t>(ei)));
  w.push_back(WordFor(voltage, ev));
  w.push_back(WordFor(current, ei));
  for (size_t k = 0; k < layout_.voltageInputs.size(); ++k) w.push_back(WordFor(st.voltage, 3));
  if (layout_.thermocouple >= 1 && layout_.thermocouple <= 6)
    w.push_back(static_cast<uint16_t>(static_cast<int16_t>(std::lround(cell_.temperature / 0.0625))));
  stream_->Raw(std::move(w), true);
  lastReading_ = st;
  lastReadingStep_ = stepUnits_;
  ++readingsThisCall_;
  const size_t recorded = events_.size();
  Record(ExecutionEvent::Kind::Reading, &st);
  if (events_.size() > recorded) {
    events_.back().reportedVoltage = voltage;
    events_.back().reportedCurrent = current;
  }
}

double ChannelExecutor::Noise() {
  if (cell_.noiseVolts <= 0) return 0;
  // xorshift64*: the same numbers from the same seed on every system.
  noise_ ^= noise_ >> 12;
  noise_ ^= noise_ << 25;
  noise_ ^= noise_ >> 27;
  const uint64_t bits = (noise_ * 0x2545F4914F6CDD1DULL) >> 11;
  const double uniform = static_cast<double>(bits) / static_cast<double>(1ULL << 53);  // [0, 1)
  return cell_.noiseVolts * (2.0 * uniform - 1.0);
}

void ChannelExecutor::Control(uint8_t value) {
  std::vector<uint16_t> w;
  PushHeader(w, 0x20, value);
  PushStamp(w, Time());
  stream_->Raw(std::move(w), false);
  // A reader moves the channel's time on by the pause, as the stamps give it.
  const auto stamp = static_cast<float>(Time());
  if (value == 2) pauseStamp_ = stamp;
  else if (value == 3) readerTime_ += static_cast<double>(stamp) - pauseStamp_;
}

void ChannelExecutor::EnterStep(size_t index, bool fromLoop) {
  step_ = index;
  const ScheduleStep& s = Current();
  if (s.loopRepeat > 0 && !fromLoop) loops_.push_back(Loop{index, s.loopRepeat, 1});
  stepUnits_ = 0;
  stepCharge_ = 0;
  lastReadingStep_ = -1;
  voltageRange_ = s.voltageRange;
  currentRange_ = s.currentRange;
  offset_ = 0;
  if (s.relative) {
    switch (s.outputMode) {
      case 0: offset_ = lastState_.voltage; break;
      case 1: offset_ = lastState_.current; break;
      case 3: offset_ = lastState_.voltage * lastState_.current; break;
      case 5: offset_ = lastState_.current != 0 ? lastState_.voltage / lastState_.current : 0; break;
      default: break;
    }
  }
  const State st = Measure(s, cell_.charge, 0);
  std::vector<uint16_t> w;
  PushHeader(w, 0x15, static_cast<uint8_t>(s.rateCode));
  {
    // The sample interval as a reader takes it from the rate header.
    const double r = kRates[std::clamp(s.rateCode, 0, 8)];
    readerInterval_ = static_cast<float>(1.0 / (r < 0 ? 1.0 / -r : r));
  }
  for (int input : layout_.voltageInputs) PushHeader(w, static_cast<uint8_t>(0x40 + input), 3);
  stream_->Raw(std::move(w), false);
  RangeHeaders(st, true);
  w.clear();
  const int stepRepeat = StepRepeat();
  PushHeader(w, 0x24, static_cast<uint8_t>(scheduleRepeat_ >> 8));
  PushHeader(w, 0x25, static_cast<uint8_t>(scheduleRepeat_ & 0xFF));
  PushHeader(w, 0x21, static_cast<uint8_t>(stepRepeat >> 8));
  PushHeader(w, 0x22, static_cast<uint8_t>(stepRepeat & 0xFF));
  PushHeader(w, 0x23, static_cast<uint8_t>(s.number));
  // The step's start on the unit's clock; a reader's time never moves back.
  PushHeader(w, 0x20, 8);
  PushStamp(w, Time());
  readerTime_ = std::max(readerTime_, static_cast<double>(static_cast<float>(Time())));
  stream_->Raw(std::move(w), false);
  Record(ExecutionEvent::Kind::Step, &st);
  Reading(st, false);
  lastState_ = st;
  sampleIndex_ = 1;
  nextSample_ = SampleAt(s.rateCode, sampleIndex_);
  if (s.HeldUntilSkipped()) {
    phase_ = Phase::Held;
    holdReleases_ = stream_->ReleasesAsked();
    stream_->Hold();
  } else {
    phase_ = Phase::Running;
  }
}

void ChannelExecutor::EndStep() {
  if (lastReadingStep_ != stepUnits_ && phase_ == Phase::Running) Reading(lastState_, false);
  const ScheduleStep& s = Current();
  size_t next = step_ + 1;
  bool fromLoop = false;
  if (s.loopEnd && !loops_.empty()) {
    Loop& l = loops_.back();
    if (l.iteration < l.count) {
      ++l.iteration;
      next = l.start;
      fromLoop = true;
    } else {
      loops_.pop_back();
    }
  }
  if (next >= program_.steps.size()) {
    if (scheduleRepeat_ >= program_.runs) {
      Complete();
      return;
    }
    ++scheduleRepeat_;
    loops_.clear();
    next = 0;
    fromLoop = false;
  }
  EnterStep(next, fromLoop);
}

void ChannelExecutor::Complete() {
  if (phase_ == Phase::Held) stream_->ReleaseHold();  // the completion words must not wait behind a hold
  phase_ = Phase::Done;
  stream_->Complete();
  Record(ExecutionEvent::Kind::Complete, nullptr);
}

void ChannelExecutor::CheckLimits(const State& st) {
  const SafetyLimits& l = program_.limits;
  int reason = 0;
  if (l.voltageUpper && st.voltage > *l.voltageUpper) reason = 1;
  else if (l.voltageLower && st.voltage < *l.voltageLower) reason = 2;
  else if (l.currentUpper && st.current > *l.currentUpper) reason = 3;
  else if (l.currentLower && st.current < *l.currentLower) reason = 4;
  else if (l.temperatureUpper && cell_.temperature > *l.temperatureUpper) reason = 5;
  else if (l.temperatureLower && cell_.temperature < *l.temperatureLower) reason = 6;
  if (!reason) return;
  std::vector<uint16_t> w;
  PushHeader(w, 0x1C, static_cast<uint8_t>(reason));
  stream_->Raw(std::move(w), false);
  Record(ExecutionEvent::Kind::SafetyLimit, &st, reason);
  // The unit pauses the channel; the host may resume it.
  paused_ = true;
  Control(2);
  Record(ExecutionEvent::Kind::Pause, &st);
}

void ChannelExecutor::Tick(int64_t units) {
  const ScheduleStep& s = Current();
  const double dt = static_cast<double>(units) / kUnitsPerSecond;
  const State start = Measure(s, cell_.charge, stepUnits_);
  cell_.charge += start.current * dt;
  if (cell_.relaxationSeconds > 0)
    polarisation_ += (start.current * cell_.polarisationResistance - polarisation_) *
                     (1.0 - std::exp(-dt / cell_.relaxationSeconds));
  stepCharge_ += start.current * dt;
  stepUnits_ += units;
  now_ += units;
  const State st = Measure(s, cell_.charge, stepUnits_);
  lastState_ = st;
  const bool done = ExitReached(s, st) || stepUnits_ >= std::llround(s.duration * kUnitsPerSecond);
  if (!done && stepUnits_ >= nextSample_) {
    bool take = true;
    if (s.measureOnChange) {
      double now = 0, before = 0;
      switch (s.changeQuantity) {
        case 0: now = st.voltage, before = lastReading_.voltage; break;
        case 1: now = st.current, before = lastReading_.current; break;
        case 2: now = st.voltage * st.current, before = lastReading_.voltage * lastReading_.current; break;
        default:
          now = st.current ? st.voltage / st.current : 0;
          before = lastReading_.current ? lastReading_.voltage / lastReading_.current : 0;
          break;
      }
      take = std::fabs(now - before) >= s.change ||
             stepUnits_ - lastReadingStep_ >= SamplePeriod(std::clamp(s.backgroundCode, 0, 4));
    }
    if (take) Reading(st, true);
    nextSample_ = SampleAt(s.rateCode, ++sampleIndex_);
    if (nextSample_ <= stepUnits_) nextSample_ = stepUnits_ + 1;
  }
  CheckLimits(st);
  if (done) EndStep();
}

void ChannelExecutor::AdvanceTo(double seconds, size_t maxReadings) {
  const int64_t target = std::llround(seconds * kUnitsPerSecond);
  readingsThisCall_ = 0;
  // A call with a reading budget also works at most a few minutes of ticks,
  // so a slow sample rate under a large time scale never stalls the unit.
  int64_t ticksLeft = maxReadings == SIZE_MAX ? INT64_MAX : 20000;
  while (now_ < target && phase_ != Phase::Done) {
    if (readingsThisCall_ >= maxReadings || ticksLeft-- <= 0) return;
    if (phase_ == Phase::Held) {
      if (stream_->ReleasesAsked() == holdReleases_) {
        now_ = target;  // the unit keeps the step until the host moves it on
        return;
      }
      EndStep();  // moved on from outside the command path
      continue;
    }
    if (paused_) {
      now_ = target;
      return;
    }
    // Up to the next reading, at most one tick.
    const int64_t toSample = nextSample_ - stepUnits_;
    int64_t units = std::min<int64_t>({kTickUnits, target - now_, std::max<int64_t>(toSample, 1)});
    Tick(units);
  }
}

void ChannelExecutor::RunToEnd(double limitSeconds) {
  while (!Finished() && Time() < limitSeconds) {
    AdvanceTo(limitSeconds);
    if (Held()) Skip(Time());
    else if (Paused()) Resume(Time());
  }
}

void ChannelExecutor::Stop(double seconds) {
  AdvanceTo(seconds);
  if (phase_ == Phase::Done) return;
  Complete();
}

void ChannelExecutor::Pause(double seconds) {
  AdvanceTo(seconds);
  if (phase_ == Phase::Done || paused_) return;
  paused_ = true;
  Control(2);
  Record(ExecutionEvent::Kind::Pause, &lastState_);
}

void ChannelExecutor::Resume(double seconds) {
  AdvanceTo(seconds);
  if (phase_ == Phase::Done || !paused_) return;
  paused_ = false;
  Control(3);
  Record(ExecutionEvent::Kind::Resume, &lastState_);
}

void ChannelExecutor::Skip(double seconds) {
  AdvanceTo(seconds);
  if (phase_ == Phase::Done) return;
  if (phase_ == Phase::Held && stream_->ReleasesAsked() == holdReleases_) stream_->ReleaseHold();
  phase_ = Phase::Running;
  EndStep();
}

void ChannelExecutor::SetCurrentRange(int code) {
  currentRange_ = std::clamp(code, 0, 6);
  if (phase_ == Phase::Held) {
    // A held step's stream waits at its hold: the answer goes out at once.
    shownCurrentRange_ = currentRange_ ? currentRange_ : AutoCurrentRange(lastState_.current);
    stream_->InjectHeader(0x1B, static_cast<uint8_t>(shownCurrentRange_));
  } else if (phase_ == Phase::Running) {
    RangeHeaders(lastState_, false);
  }
}

void ChannelExecutor::SetVoltageRange(int code) {
  voltageRange_ = std::clamp(code, 0, 3);
  if (phase_ == Phase::Held) {
    shownVoltageRange_ = voltageRange_ ? voltageRange_ : AutoVoltageRange(lastState_.voltage);
    stream_->InjectHeader(0x1A, static_cast<uint8_t>(shownVoltageRange_));
  } else if (phase_ == Phase::Running) {
    RangeHeaders(lastState_, false);
  }
}

// ---------------------------------------------------------------------------

void ScheduleRunner::SetCell(int channel, const SimCell& cell) {
  std::lock_guard<std::mutex> g(m_);
  for (int c = 1; c <= 8; ++c)
    if (channel == 0 || channel == c) channels_[c].cell = cell, channels_[c].cellSet = true;
}

void ScheduleRunner::WireCalibrator(int channel, const SimCell& calibrator) {
  if (channel < 1 || channel > 8) return;
  std::lock_guard<std::mutex> g(m_);
  Channel& c = channels_[channel];
  if (!c.ownCell) c.ownCell = c.run && !c.cellSet ? c.run->Cell() : c.cell;
  c.cell = calibrator;
  c.cellSet = true;
}

void ScheduleRunner::UnwireCalibrator(int channel) {
  if (channel < 1 || channel > 8) return;
  std::lock_guard<std::mutex> g(m_);
  Channel& c = channels_[channel];
  if (!c.ownCell) return;
  c.cell = *c.ownCell;
  c.cellSet = true;
  c.ownCell.reset();
}

void ScheduleRunner::SetReadingGain(std::function<double(int, bool, int, double)> gain) {
  std::lock_guard<std::mutex> g(m_);
  gain_ = std::move(gain);
}

void ScheduleRunner::SetTimeScale(double scale) {
  std::lock_guard<std::mutex> g(m_);
  if (scale > 0 && std::isfinite(scale)) scale_ = scale;
}

double ScheduleRunner::Seconds(const Channel& c, int64_t nowMs) const {
  return static_cast<double>(nowMs - c.startMs) * scale_ / 1000.0;
}

ReadingLayout ScheduleRunner::LayoutOf(int channel) const {
  ReadingLayout layout;
  for (int k = 0; k < 16 && layout.voltageInputs.size() < 4; ++k)
    if (voltageLink_[k] == channel) layout.voltageInputs.push_back(k);
  for (const auto& t : temperature_)
    if (t.mainChannel == channel && t.thermocouple >= 1 && t.thermocouple <= 6) {
      layout.thermocouple = t.thermocouple;
      break;
    }
  return layout;
}

std::optional<std::string> ScheduleRunner::Command(int channel, const std::string& command, int64_t nowMs) {
  std::lock_guard<std::mutex> g(m_);
  const std::string tag = command.substr(0, 2);
  const std::string arg = command.size() > 2 ? command.substr(2) : std::string();
  if (channel >= 9 && channel <= 32) return AuxiliaryCommand(channel, command, tag, arg);
  if (channel < 1 || channel > 8) return std::nullopt;
  Channel& c = channels_[channel];
  if (c.collecting) return Collect(c, command);
  if (std::optional<std::string> reply; ScheduleCommand(c, channel, command, tag, arg, nowMs, reply)) return reply;
  return RunCommand(c, tag, arg, nowMs);
}

// Thermocouple inputs (9-16) are linked to a main channel and a
// thermocouple type, auxiliary voltages (17-32) to a main channel.
std::optional<std::string> ScheduleRunner::AuxiliaryCommand(int channel, const std::string& command,
                                                            const std::string& tag, const std::string& arg) {
  if (channel <= 16) {
    TemperatureInput& t = temperature_[channel - 9];
    if (tag == "CT" || tag == "CD") {
      auto v = IntegerArgument(arg);
      if (arg.empty()) return WrongArguments(command);
      if (!v || *v < 0 || *v > (tag == "CT" ? 8 : 6)) return OutOfBounds(command);
      (tag == "CT" ? t.mainChannel : t.thermocouple) = static_cast<int>(*v);
    }
    return std::nullopt;
  }
  if (tag == "CO") {
    auto v = IntegerArgument(arg);
    if (arg.empty()) return WrongArguments(command);
    if (!v || *v < 0 || *v > 8) return OutOfBounds(command);
    voltageLink_[channel - 17] = static_cast<int>(*v);
  }
  return std::nullopt;
}

// Between "UB" and "UF" every command is a line of the schedule.
std::optional<std::string> ScheduleRunner::Collect(Channel& c, const std::string& command) {
  if (command == "UF") {
    ScheduleParse parse = ParseSchedule(*c.collecting);
    c.collecting.reset();
    c.program = std::move(parse.program);
    c.refused = !c.program;
    return c.refused ? std::optional<std::string>(parse.reply) : std::nullopt;
  }
  if (command == "UB") c.collecting->clear();
  else c.collecting->push_back(command);
  return std::nullopt;
}

// "UB", "CB" and "CC": a new schedule, the schedule cleared, the schedule
// started, with the reply; false when the command is none of them.
bool ScheduleRunner::ScheduleCommand(Channel& c, int channel, const std::string& command, const std::string& tag,
                                     const std::string& arg, int64_t nowMs, std::optional<std::string>& reply) {
  const bool bare = arg.empty();
  if (tag == "UB") {
    if (!bare) {
      reply = WrongArguments(command);
      return true;
    }
    c.collecting.emplace();
    c.program.reset();
    c.refused = false;
    // A new schedule ends what the channel ran before: until it is started
    // the channel is idle and reports nothing of the old run, whose cell
    // keeps its charge for the next one.
    if (c.run) {
      if (!c.cellSet) c.cell = c.run->Cell();
      c.run.reset();
    }
    return true;
  }
  if (tag == "CB" && bare) {
    c.program.reset();
    c.refused = false;
    return true;
  }
  if (tag == "CC" && bare) {
    if (c.refused) {
      reply = "04:" + command;  // the schedule was refused: nothing to start
      return true;
    }
    if (!c.program) return true;
    if (c.run && !c.cellSet) c.cell = c.run->Cell();  // the cell keeps the charge of the last run
    c.cellSet = false;
    c.startMs = nowMs;
    ReadingGain gain;
    if (gain_)
      gain = [g = gain_, channel](bool voltage, int range, double value) { return g(channel, voltage, range, value); };
    c.run = std::make_unique<ChannelExecutor>(*c.program, c.cell, LayoutOf(channel), std::move(gain));
    return true;
  }
  return false;
}

// Stop, pause, resume, skip and range changes of a running schedule.
std::optional<std::string> ScheduleRunner::RunCommand(Channel& c, const std::string& tag, const std::string& arg,
                                                      int64_t nowMs) {
  if (!c.run || c.run->Finished()) return std::nullopt;
  const bool bare = arg.empty();
  const double t = Seconds(c, nowMs);
  if (tag == "CS" && bare) c.run->Stop(t);
  else if (tag == "CP" && bare) c.run->Pause(t);
  else if (tag == "CR" && bare) c.run->Resume(t);
  else if (tag == "ST" && bare) c.run->Skip(t);
  else if (tag == "RI" || tag == "RV") {
    auto v = IntegerArgument(arg);
    if (!v || *v < 0 || *v > (tag == "RI" ? 6 : 3)) return std::nullopt;
    c.run->AdvanceTo(t);
    if (tag == "RI") c.run->SetCurrentRange(static_cast<int>(*v));
    else c.run->SetVoltageRange(static_cast<int>(*v));
  }
  return std::nullopt;
}

std::shared_ptr<ReadingStream> ScheduleRunner::Readings(int channel, int64_t nowMs) {
  std::lock_guard<std::mutex> g(m_);
  if (channel < 1 || channel > 8 || !channels_[channel].run) return nullptr;
  Channel& c = channels_[channel];
  // A request is answered with at most a few thousand new readings; a unit
  // far behind catches up over the next requests.
  c.run->AdvanceTo(Seconds(c, nowMs), 5000);
  return c.run->Stream();
}

std::vector<ExecutionEvent> ScheduleRunner::Events(int channel) const {
  std::lock_guard<std::mutex> g(m_);
  if (channel < 1 || channel > 8 || !channels_[channel].run) return {};
  return channels_[channel].run->Events();
}

bool ScheduleRunner::Finished(int channel) const {
  std::lock_guard<std::mutex> g(m_);
  return channel >= 1 && channel <= 8 && channels_[channel].run && channels_[channel].run->Finished();
}

}  // namespace gsim
