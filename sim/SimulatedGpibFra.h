#pragma once
// A stand-alone frequency-response analyser on the simulated GPIB bus
// (SimulatedGpibBus::AddGpibFra), in one of the five models the program
// drives: 0 5940, 1 5943 (one command dialect), 2 5945, 3 5960, 4 5942 (the
// other). Every descriptor opened for it shares its output queue and
// status byte, as on a real bus: the engine writes the commands, the
// program reads results and polls the status over its own descriptor.
//
// It keeps what the commands set (frequency, amplitude, source input,
// integration time and mode) and measures on the time source it is given,
// so a test decides when a measurement has taken long enough: "SI"
// measures both inputs for the longer of the integration time and one
// period, then queues the selected input's result "f,re,im,status" (each
// number "%+.6E", CR LF at the end) and sets the completion bit (128 on
// the 5940/5943, 16 on the others) until the result is read; "DO" (5945,
// 5960, 5942) and "RR0" (5940) queue the selected input of the last
// measurement at once.
//
// The signals come from the unit's FRA front end, which the unit's command
// handler passes to FrontEnd: connected from "FP0" to "FP1", the
// multiplexer on the channel of the last "FM" (none after "CH0;FM;"), the
// attenuator 0.1 ("FG0") or 0.01 ("FG1") and the current range ("RI").
// The amplitude times the attenuator drives the model cell; input 1 sees
// the cell's voltage and input 2 the current, each as the raw reading that
// the program's corrections (sign, the channel's calibration factors and
// stray admittance) turn back into the cell's own values. An auxiliary
// voltage channel (17-32) sees a set fraction of the cell voltage.
// Unconnected or with no channel selected, both inputs read zero.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/CellModel.h"

namespace gsim {

class SimulatedUnit;

class SimulatedGpibFra {
 public:
  // A calibration factor: real part, and imaginary part per hertz.
  struct Factor {
    double re = 1.0;
    double imPerHz = 0.0;
  };
  // The unit's calibration as the program corrects with it.
  struct Calibration {
    Factor voltage;                 // main channel voltage
    Factor auxVoltage;              // auxiliary voltage inputs
    std::array<Factor, 6> current;  // ranges 1 (5 A) to 6 (50 uA), amperes per volt
    std::array<double, 8> strayPerHz{1.34e-10, 1.34e-10, 1.66e-10, 1.66e-10, 1.66e-10, 1.66e-10, 1.34e-10, 1.34e-10};
    Calibration() {
      const double fullScale[6] = {5.0, 0.5, 0.05, 0.005, 0.0005, 0.00005};
      for (int i = 0; i < 6; ++i) current[i] = Factor{fullScale[i], 0.0};
    }
  };
  struct Config {
    int model = 2;
    std::string place = "LAB01";  // "PC?" answer
    std::string year = "24";      // "YR?"
    std::string week = "11";      // "WK?" (5960)
    CellModel cell;
    double auxFraction = 0.5;     // of the cell voltage, on an auxiliary channel
    Calibration calibration;
    // Milliseconds of the test's time source; the steady clock when empty.
    std::function<int64_t()> now;
  };

  // What reached the analyser, in order.
  struct LogEntry {
    enum Kind { Write, EndOnWrite, Lockout };
    Kind kind = Write;
    int64_t timeMs = 0;
    int descriptor = -1;  // -1 for a board call (SetRWLS)
    std::string text;     // the command (leading blanks and line end dropped), or the call's value
    bool known = true;    // a write: the command is in the model's set
  };

  // What the commands have set.
  struct Settings {
    double frequency = 1000.0;
    double amplitude = 0.0;
    int source = 1;
    double integrationSeconds = 0.01;
    int autoIntegration = 0;
  };

  SimulatedGpibFra();
  explicit SimulatedGpibFra(Config config);

  int Model() const;
  int CompletionBit() const;

  // ---- Called by the bus (under its lock; never calls the bus) ----------
  // One complete message written on `descriptor`; answers a query's reply
  // or a result to queue at once.
  std::optional<std::string> Message(int descriptor, const std::string& message);
  // A result whose measurement has run its time, to queue now.
  std::optional<std::string> TakeDueResult();
  void NoteEndOnWrite(int descriptor, int value);
  void NoteLockout();
  // False: the analyser does not listen (ibln 0, writes find no listener).
  bool Listening() const;

  // ---- The unit's front end --------------------------------------------
  // One command of the unit for `channel` (the unit's selected channel,
  // 0 the unit itself): "FP0", "FP1", "FM", "FG0", "FG1", "RIn".
  void FrontEnd(int channel, const std::string& command);

  // ---- Faults -----------------------------------------------------------
  void SetCompletes(bool completes);          // false: a measurement never ends
  void SetResultStatus(int status);           // the status number of every result
  void SetOversizeResults(bool oversize);     // results run past 80 bytes
  void SetEmptyQueryReplies(bool empty);      // "PC?", "YR?", "WK?" answer nothing but the end
  void SetListening(bool listening);
  // Replaces the next result's numbers by text (for values out of range).
  void SetNextResultText(std::string text);

  // ---- What a test reads ------------------------------------------------
  std::vector<LogEntry> Log() const;
  std::vector<std::string> Commands() const;  // the writes' texts
  void ClearLog();
  Settings CurrentSettings() const;
  size_t Measurements() const;
  // The phasors the inputs see now (V1 volts on input 1, V2 on input 2).
  std::array<std::array<double, 2>, 2> Inputs() const;

 private:
  struct Result {
    double frequency = 0;
    double input[2][2] = {{0, 0}, {0, 0}};  // [input][re, im]
  };
  int64_t Now() const;
  bool Known(const std::string& command) const;
  void Apply(const std::string& command);
  Result MeasureNow() const;  // locked
  std::string Format(const Result& r) const;

  mutable std::mutex m_;
  Config config_;
  Settings settings_;
  std::vector<LogEntry> log_;
  // Front end.
  bool connected_ = false;
  int multiplexer_ = 0;
  int cellChannel_ = 1;  // the last main channel selected
  double attenuator_ = 0.1;
  int currentRange_ = 3;
  // Measurement.
  std::optional<Result> last_;
  std::optional<Result> running_;
  int64_t dueMs_ = 0;
  size_t measurements_ = 0;
  // Faults.
  bool completes_ = true;
  int resultStatus_ = 0;
  bool oversize_ = false;
  bool emptyQueries_ = false;
  bool listening_ = true;
  std::optional<std::string> nextText_;
};

// Passes every command the unit receives for a channel to the analyser's
// front end, then lets `next` answer it (nullopt: the unit's own answer).
// It takes the unit's one command handler.
void AttachFrontEnd(SimulatedUnit& unit, std::shared_ptr<SimulatedGpibFra> fra,
                    std::function<std::optional<std::string>(int channel, const std::string& command)> next = nullptr);

}  // namespace gsim
