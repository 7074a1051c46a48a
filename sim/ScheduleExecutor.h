#pragma once
// The simulated unit runs the schedules it is sent.
//
// ScheduleRunner is the unit's side of the command language for schedules:
// per main channel it takes the preamble ("CS;", "CB;", "AV<n>;", "AP1;"),
// the schedule string ("UB;" ... "UF;", read whole and refused with the
// unit's reply code when bad), and per auxiliary input the set-up ("CT<m>;"
// and "CD<t>;" on inputs 9-16, "CO<m>;" on 17-32), which decides the
// reading layout. "CC;" starts a channel, "CS;" stops it with the
// completion words, "CP;"/"CR;" pause and resume it, "ST;" moves it on to
// its next step, "RI<n>;"/"RV<n>;" change its ranges while it runs.
//
// ChannelExecutor runs one channel's schedule on a model cell (by default an
// open-circuit voltage rising linearly with charge and a series resistance;
// SimCell::Shaped() is a lithium-ion cell with its knees and plateau, a
// polarisation that builds up under current and relaxes in a rest, and a
// seeded measurement noise) in the unit's
// own time, 10 ms at a time, and writes what the unit reports into a
// reading stream: each step's rate, range and step headers (schedule
// repeat, step repeat, step number) and its start time stamp, readings of
// voltage and current (and the linked auxiliary inputs), pauses, safety
// limits and the completion. A fixed-rate step's readings on its rate grid
// are plain (a reader times each one a sample interval after the one
// before); its first reading and the one at its end, off that grid, come
// with the step-end stamp that gives their time since the reading before;
// a measure-on-change step's readings each carry their own time stamp. The cell and the time scale are set by the test, so every
// exit comes at a time the test can work out: a test or galvora-sim
// chooses them before the channel is started:
//
//   gsim::SimulatedUnit unit;
//   unit.Schedules().SetCell(0, gsim::SimCell{.emptyVoltage = 3.0, .fullVoltage = 4.2,
//                                              .capacity = 360, .seriesResistance = 0.1});
//   unit.Schedules().SetTimeScale(60);  // a minute of schedule per second
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/CellModel.h"
#include "sim/ReadingStream.h"
#include "sim/ScheduleProgram.h"

namespace gsim {

// The simulated cell of a channel. Its terminal voltage is the open-circuit
// voltage of its charge, plus the polarisation, plus the current through
// the series resistance: a change of current steps the voltage at once by
// the change times the series resistance, while the polarisation follows
// the current times its resistance with its relaxation time, so in a rest
// the voltage relaxes toward the open-circuit voltage. A reading may carry
// a measurement noise drawn from the seed: the same seed gives the same
// readings.
struct SimCell {
  enum class Shape {
    Linear,      // open-circuit voltage rising in a straight line with charge
    LithiumIon,  // knees near empty and full, a plateau between
  };
  double emptyVoltage = 3.0;       // open-circuit voltage holding no charge, V
  double fullVoltage = 4.2;        // open-circuit voltage at capacity, V
  double capacity = 3600;          // ampere-seconds
  double seriesResistance = 0.05;  // ohm
  double charge = 0;               // ampere-seconds held at the start
  double temperature = 298.15;     // K, read by a linked thermocouple
  Shape shape = Shape::Linear;
  double polarisationResistance = 0;  // ohm; 0: no polarisation
  double relaxationSeconds = 0;       // time constant of the polarisation
  double noiseVolts = 0;              // peak measurement noise of a reading
  uint64_t seed = 1;                  // of the measurement noise
  // A calibrator's current source in place of a cell: the channel carries
  // this current whatever it is set to, at the open-circuit voltage.
  std::optional<double> sourceCurrent;

  // A lithium-ion cell of 3.0 V empty and 4.2 V full: 0.05 ohm in series,
  // 0.04 ohm of polarisation relaxing with 12 s, 0.3 mV of noise.
  static SimCell Shaped(double capacity, uint64_t seed = 1) {
    SimCell c;
    c.capacity = capacity;
    c.shape = Shape::LithiumIon;
    c.polarisationResistance = 0.04;
    c.relaxationSeconds = 12;
    c.noiseVolts = 0.0003;
    c.seed = seed;
    return c;
  }

  double OpenCircuitVoltage(double q) const {
    const double soc = q / (capacity > 0 ? capacity : 1.0);
    const double fraction = shape == Shape::LithiumIon ? ShapedOpenCircuitFraction(soc) : soc;
    return emptyVoltage + (fullVoltage - emptyVoltage) * fraction;
  }
};

// The auxiliary inputs read with each reading of a main channel.
struct ReadingLayout {
  std::vector<int> voltageInputs;  // auxiliary voltage inputs 0-15, at most four
  int thermocouple = 0;            // 1-6: a temperature word ends each reading
};

// A calibrator in place of a channel's cell: a voltage source (an ideal
// cell of that voltage) or a current source of that current at 0 V.
SimCell CalibratorCell(bool voltage, double value);

// What the unit reports for a true value it measures: voltage or current,
// on the range code in force (voltage 1-3, current 1-6).
using ReadingGain = std::function<double(bool voltage, int range, double value)>;

// What a channel did, in order, for tests.
struct ExecutionEvent {
  enum class Kind { Step, Reading, Pause, Resume, SafetyLimit, Complete };
  Kind kind = Kind::Reading;
  double time = 0;  // unit time since "CC;", s
  int step = 0, stepRepeat = 0, scheduleRepeat = 0;
  double voltage = 0, current = 0;
  double reportedVoltage = 0, reportedCurrent = 0;  // a reading's values as the unit reported them
  double stepTime = 0;    // s
  double stepCharge = 0;  // ampere-seconds passed in the step
  int reason = 0;         // safety limit 1-6
};

class ChannelExecutor {
 public:
  ChannelExecutor(ScheduleProgram program, SimCell cell, ReadingLayout layout = {}, ReadingGain gain = {});

  // The stream the channel's reading requests are answered from.
  std::shared_ptr<ReadingStream> Stream() const { return stream_; }

  // Runs the channel up to `seconds` of unit time since its start, writing
  // at most maxReadings readings; with such a budget also at most 200 s of
  // ticks (the unit's clock falls behind and catches up at the next call).
  void AdvanceTo(double seconds, size_t maxReadings = SIZE_MAX);
  // Runs to the end of the schedule (a held step is skipped).
  void RunToEnd(double limitSeconds = 1e9);

  void Stop(double seconds);    // "CS;": the completion words at once
  void Pause(double seconds);   // "CP;"
  void Resume(double seconds);  // "CR;"
  void Skip(double seconds);    // "ST;": on to the next step
  void SetCurrentRange(int code);  // "RI<n>;" while running
  void SetVoltageRange(int code);  // "RV<n>;" while running

  bool Finished() const { return phase_ == Phase::Done; }
  bool Held() const { return phase_ == Phase::Held; }
  bool Paused() const { return paused_; }
  double Time() const { return static_cast<double>(now_) / kUnitsPerSecond; }
  const SimCell& Cell() const { return cell_; }
  const std::vector<ExecutionEvent>& Events() const { return events_; }

 private:
  static constexpr int64_t kUnitsPerSecond = 10000;  // 100 us
  static constexpr int64_t kTickUnits = 100;         // 10 ms
  enum class Phase { Running, Held, Done };
  struct Loop {
    size_t start;
    int count;
    int iteration;
  };
  struct State {
    double level = 0, voltage = 0, current = 0;
  };

  void EnterStep(size_t index, bool fromLoop);
  void EndStep();
  void Complete();
  void Tick(int64_t units);
  State Measure(const ScheduleStep& s, double q, int64_t stepUnits) const;
  double Level(const ScheduleStep& s, int64_t stepUnits) const;
  bool ExitReached(const ScheduleStep& s, const State& st) const;
  // onGrid: one sample interval after the step's reading before.
  void Reading(const State& st, bool onGrid);
  void ReadingTime(std::vector<uint16_t>& w, bool onGrid);
  void RangeHeaders(const State& st, bool always);
  void CheckLimits(const State& st);
  void Control(uint8_t value);
  // The next measurement noise of a reading, within +-noiseVolts.
  double Noise();
  int64_t SamplePeriod(int code) const;
  int64_t SampleAt(int code, int64_t k) const;
  const ScheduleStep& Current() const { return program_.steps[step_]; }
  int StepRepeat() const;
  void Record(ExecutionEvent::Kind kind, const State* st, int reason = 0);

  ScheduleProgram program_;
  SimCell cell_;
  ReadingLayout layout_;
  ReadingGain gain_;
  std::shared_ptr<ReadingStream> stream_;
  Phase phase_ = Phase::Running;
  bool paused_ = false;
  int64_t now_ = 0;            // unit time, units since the start
  size_t step_ = 0;
  int scheduleRepeat_ = 1;
  std::vector<Loop> loops_;
  int64_t stepUnits_ = 0;      // time in the step, pauses left out
  double stepCharge_ = 0;
  double offset_ = 0;          // a relative step's base level
  int64_t nextSample_ = 0;     // step time of the next reading
  int64_t sampleIndex_ = 0;    // its place on the step's rate grid
  // The channel's time as a reader of the stream works it out from what
  // it has been sent (s), the sample interval of the rate header in force
  // as it takes it, and the pause's time stamp as sent.
  double readerTime_ = 0;
  float readerInterval_ = 0;
  float pauseStamp_ = 0;
  int64_t lastReadingStep_ = -1;
  State lastReading_;
  State lastState_;
  double polarisation_ = 0;  // V, in series with the open-circuit voltage
  uint64_t noise_ = 0;       // state of the measurement noise
  int voltageRange_ = 0, currentRange_ = 0;  // as set; 0 automatic
  int shownVoltageRange_ = -1, shownCurrentRange_ = -1;
  uint32_t holdReleases_ = 0;
  size_t readingsThisCall_ = 0;
  std::vector<ExecutionEvent> events_;
};

// The schedule side of one simulated unit; thread-safe.
class ScheduleRunner {
 public:
  // The cell of main channel 1-8, or of all eight with channel 0; taken
  // when a channel starts. A channel started again without a new cell goes
  // on with the charge its last run left.
  void SetCell(int channel, const SimCell& cell);
  // The calibrator `calibrator` in place of main channel 1-8's cell from
  // the channel's next start; the channel's own cell, with the charge it
  // holds when the calibrator is first wired, waits aside for
  // UnwireCalibrator, which puts it back for the next start. Unwiring a
  // channel without a calibrator changes nothing.
  void WireCalibrator(int channel, const SimCell& calibrator);
  void UnwireCalibrator(int channel);
  // Unit seconds per real second (1 by default).
  void SetTimeScale(double scale);
  // What main channel 1-8 reports for a true value (the unit's calibration);
  // taken when a channel starts. None: the true values.
  void SetReadingGain(std::function<double(int channel, bool voltage, int range, double value)> gain);

  // One command (without its ";") for the selected channel at `nowMs`
  // (steady milliseconds). nullopt when the unit takes it (or it is not a
  // schedule command), else the unit's reply.
  std::optional<std::string> Command(int channel, const std::string& command, int64_t nowMs);
  // The reading stream of a started main channel, advanced to `nowMs`;
  // nullptr when the channel has not been started.
  std::shared_ptr<ReadingStream> Readings(int channel, int64_t nowMs);

  // What the channel's last run did so far (empty when it never ran).
  std::vector<ExecutionEvent> Events(int channel) const;
  bool Finished(int channel) const;

 private:
  struct Channel {
    SimCell cell;
    bool cellSet = false;  // set since the last start: not the last run's cell
    std::optional<SimCell> ownCell;  // the cell set aside while a calibrator stands in
    std::optional<std::vector<std::string>> collecting;
    std::optional<ScheduleProgram> program;
    bool refused = false;
    std::unique_ptr<ChannelExecutor> run;
    int64_t startMs = 0;
  };
  double Seconds(const Channel& c, int64_t nowMs) const;
  // Command's parts, with m_ held.
  std::optional<std::string> AuxiliaryCommand(int channel, const std::string& command, const std::string& tag,
                                              const std::string& arg);
  std::optional<std::string> Collect(Channel& c, const std::string& command);
  bool ScheduleCommand(Channel& c, int channel, const std::string& command, const std::string& tag,
                       const std::string& arg, int64_t nowMs, std::optional<std::string>& reply);
  std::optional<std::string> RunCommand(Channel& c, const std::string& tag, const std::string& arg, int64_t nowMs);
  ReadingLayout LayoutOf(int channel) const;

  mutable std::mutex m_;
  double scale_ = 1.0;
  std::function<double(int, bool, int, double)> gain_;
  Channel channels_[9];
  struct TemperatureInput {
    int mainChannel = 0;
    int thermocouple = 0;
  } temperature_[8];
  int voltageLink_[16] = {};
};

}  // namespace gsim
