/*
 * Plays the analyser's side of a GPIB conversation for tests. Message checks each write against
 * the model's command set, logs it, and then changes a setting, starts a measurement or answers at
 * once. A measurement is computed in full when it starts and waits in running_ until the clock
 * reaches dueMs_; TakeDueResult then moves it to last_, from where it can be sent again. FrontEnd
 * supplies the signal path from the unit's side. Public methods lock m_, and the private helpers
 * expect it held.
 */
#include "sim/SimulatedGpibFra.h"

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <regex>

#include "sim/SimulatedUnit.h"

namespace gsim {

namespace {

using cd = std::complex<double>;

bool Early(int model) { return model == 0 || model == 1; }

// The text of a write as the log keeps it: no leading blanks, no line end.
std::string CommandText(const std::string& message) {
  // Blanks alone give an empty text, which no pattern in Known matches, so it is logged as an
  // unknown command.
  size_t b = message.find_first_not_of(' ');
  std::string text = b == std::string::npos ? std::string() : message.substr(b);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Takes "10", ".5" and "1.5E-3", but not "5.", because a digit must follow the point.
const std::string kNum = R"([-+]?[0-9]*\.?[0-9]+(?:[Ee][-+]?[0-9]+)?)";

}  // namespace

SimulatedGpibFra::SimulatedGpibFra() : SimulatedGpibFra(Config{}) {}
SimulatedGpibFra::SimulatedGpibFra(Config config) : config_(std::move(config)) {}

int SimulatedGpibFra::Model() const {
  std::lock_guard<std::mutex> g(m_);
  return config_.model;
}

int SimulatedGpibFra::CompletionBit() const {
  std::lock_guard<std::mutex> g(m_);
  return Early(config_.model) ? 128 : 16;
}

// Its callers hold m_, which is not recursive, so a clock given in the Config must not call back
// into the analyser.
int64_t SimulatedGpibFra::Now() const {
  if (config_.now) return config_.now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The whole text must match, blanks included: "IS 0.5" and "FR1000" pass, while "IS0.5" and "FR
// 1000" are unknown.
bool SimulatedGpibFra::Known(const std::string& c) const {
  const int model = config_.model;
  static const std::regex common("TT2|OP2,1|OS0|OT3|SI|FR" + kNum + "|IS " + kNum);
  static const std::regex early("CO0|SO0100|SO0200|AM" + kNum);
  static const std::regex m5940(R"(IP[12],[01]|RG|RR[01]|RA [0-3],[0-5]|DC [0-3],[01]|AU [1-4])");
  static const std::regex m5943(R"(IP[01])");
  static const std::regex late(R"(\*ESE48|CV0|SO[12],0|IP [0-3],[01]|OU [0-3],[01]|DC [0-3],[01]|RA [0-3],[0-5]|AU [1-6]|DO|PC\?|YR\?|VA)" + kNum);
  if (std::regex_match(c, common)) return true;
  if (Early(model)) {
    if (std::regex_match(c, early)) return true;
    return std::regex_match(c, model == 0 ? m5940 : m5943);
  }
  if (model == 3 && c == "WK?") return true;
  return std::regex_match(c, late);
}

// Gets text that Known has accepted, so a prefix is enough to tell the commands apart. Accepted
// commands without a branch here, such as "OT3", change nothing. New values reach a measurement at
// the next "SI", except the source, which Format reads when a result goes out.
void SimulatedGpibFra::Apply(const std::string& c) {
  if (c.rfind("FR", 0) == 0) settings_.frequency = Number(c.substr(2));
  else if (c.rfind("AM", 0) == 0 || c.rfind("VA", 0) == 0) settings_.amplitude = Number(c.substr(2));
  else if (c == "SO0100" || c == "SO1,0") settings_.source = 1;
  else if (c == "SO0200" || c == "SO2,0") settings_.source = 2;
  else if (c.rfind("IS ", 0) == 0) settings_.integrationSeconds = Number(c.substr(3));
  else if (c.rfind("AU ", 0) == 0) settings_.autoIntegration = static_cast<int>(Number(c.substr(3)));
}

SimulatedGpibFra::Result SimulatedGpibFra::MeasureNow() const {
  Result r;
  r.frequency = settings_.frequency;
  if (!connected_ || multiplexer_ == 0) return r;
  const bool aux = multiplexer_ >= 17 && multiplexer_ <= 32;
  if (!aux && (multiplexer_ < 1 || multiplexer_ > 8)) return r;
  const double f = settings_.frequency;
  const Calibration& cal = config_.calibration;
  auto factor = [f](const Factor& k) { return cd(k.re, k.imPerHz * f); };
  const cd cellVoltage(settings_.amplitude * attenuator_, 0.0);
  const cd z = config_.cell.Impedance(f);
  const cd current = std::abs(z) > 0 ? cellVoltage / z : cd(0, 0);
  const cd voltage = aux ? cellVoltage * config_.auxFraction : cellVoltage;
  const cd kv = factor(aux ? cal.auxVoltage : cal.voltage);
  // Ranges count from 1 and the array from 0; FrontEnd lets only 1 to 6 through, which keeps the
  // index valid.
  const cd ki = factor(cal.current[static_cast<size_t>(currentRange_ - 1)]);
  // cellChannel_ stays on the last main channel while an auxiliary one is selected, so there is an
  // index from 0 to 7 then too.
  const double stray = cal.strayPerHz[static_cast<size_t>(cellChannel_ - 1)];
  // The program negates each reading and multiplies by its factor; the
  // current reading also carries the stray admittance's share.
  const cd v1 = std::abs(kv) > 0 ? -voltage / kv : cd(0, 0);
  // With amplitude 1, attenuator 0.1 and a cell of 100 ohms the current is 0.001 A. On range 3,
  // factor 0.05, the reading is about -0.02, and -0.02 times -0.05 gives the 0.001 back.
  const cd v2 = std::abs(ki) > 0 ? -(current + cd(0, stray * f) * voltage) / ki : cd(0, 0);
  r.input[0][0] = v1.real();
  r.input[0][1] = v1.imag();
  r.input[1][0] = v2.real();
  r.input[1][1] = v2.imag();
  return r;
}

// A text set for the next result replaces the whole line, frequency and status included, and skips
// the padding. The caller clears it after use, since this method is const.
std::string SimulatedGpibFra::Format(const Result& r) const {
  if (nextText_) return *nextText_ + "\r\n";
  const int in = settings_.source == 2 ? 1 : 0;
  char text[128];
  std::snprintf(text, sizeof text, "%+.6E,%+.6E,%+.6E,%d", r.frequency, r.input[in][0], r.input[in][1],
                resultStatus_);
  std::string s = text;
  // A usual line has 43 characters: three numbers of 13, three commas and a one-digit status. It
  // gets 53 blanks, and CR LF makes 98 bytes.
  if (oversize_ && s.size() < 96) s.append(96 - s.size(), ' ');  // past the reader's 80 bytes
  return s + "\r\n";
}

std::optional<std::string> SimulatedGpibFra::Message(int descriptor, const std::string& message) {
  std::lock_guard<std::mutex> g(m_);
  const std::string c = CommandText(message);
  const bool known = Known(c);
  log_.push_back(LogEntry{LogEntry::Write, Now(), descriptor, c, known});
  if (!known) return std::nullopt;
  if (c == "PC?" || c == "YR?" || c == "WK?") {
    if (emptyQueries_) return std::string();
    const std::string& part = c == "PC?" ? config_.place : c == "YR?" ? config_.year : config_.week;
    return part + "\n";
  }
  if (c == "SI") {
    ++measurements_;
    // A new "SI" drops a measurement whose result was not yet taken. The count above goes up even
    // when completes_ is false.
    running_.reset();
    if (!completes_) return std::nullopt;
    running_ = MeasureNow();
    // The test avoids dividing by a zero frequency. At 0.1 Hz with 0.01 s of integration the
    // period of 10 s wins and the result is due 10000 ms later; rounding up keeps it from coming
    // early.
    const double period = settings_.frequency > 0 ? 1.0 / settings_.frequency : 0.0;
    const double seconds = std::max(settings_.integrationSeconds, period);
    dueMs_ = Now() + static_cast<int64_t>(std::ceil(seconds * 1000.0));
    return std::nullopt;
  }
  if (c == "DO" || (c == "RR0" && config_.model == 0)) {
    // last_ is filled by TakeDueResult, so before the first result was taken there is nothing to
    // send, and during a later measurement the earlier one is sent.
    if (!last_ || !completes_) return std::nullopt;
    std::string text = Format(*last_);
    nextText_.reset();
    return text;
  }
  Apply(c);
  return std::nullopt;
}

// Gives each measurement once: running_ is emptied here, while last_ keeps the values for "DO" and
// "RR0".
std::optional<std::string> SimulatedGpibFra::TakeDueResult() {
  std::lock_guard<std::mutex> g(m_);
  if (!running_ || Now() < dueMs_) return std::nullopt;
  last_ = running_;
  running_.reset();
  std::string text = Format(*last_);
  nextText_.reset();
  return text;
}

void SimulatedGpibFra::NoteEndOnWrite(int descriptor, int value) {
  std::lock_guard<std::mutex> g(m_);
  log_.push_back(LogEntry{LogEntry::EndOnWrite, Now(), descriptor, std::to_string(value), true});
}

void SimulatedGpibFra::NoteLockout() {
  std::lock_guard<std::mutex> g(m_);
  log_.push_back(LogEntry{LogEntry::Lockout, Now(), -1, "SetRWLS", true});
}

bool SimulatedGpibFra::Listening() const {
  std::lock_guard<std::mutex> g(m_);
  return listening_;
}

void SimulatedGpibFra::FrontEnd(int channel, const std::string& command) {
  std::lock_guard<std::mutex> g(m_);
  if (command == "FP0") connected_ = true;
  else if (command == "FP1") connected_ = false;
  else if (command == "FG0") attenuator_ = 0.1;
  else if (command == "FG1") attenuator_ = 0.01;
  else if (command == "FM") {
    multiplexer_ = channel;
    if (channel >= 1 && channel <= 8) cellChannel_ = channel;
  } else if (command.size() == 3 && command.rfind("RI", 0) == 0 && command[2] >= '1' && command[2] <= '6') {
    currentRange_ = command[2] - '0';
  }
}

void SimulatedGpibFra::SetCompletes(bool completes) {
  std::lock_guard<std::mutex> g(m_);
  completes_ = completes;
  if (!completes) running_.reset();
}

void SimulatedGpibFra::SetResultStatus(int status) {
  std::lock_guard<std::mutex> g(m_);
  resultStatus_ = status;
}

void SimulatedGpibFra::SetOversizeResults(bool oversize) {
  std::lock_guard<std::mutex> g(m_);
  oversize_ = oversize;
}

void SimulatedGpibFra::SetEmptyQueryReplies(bool empty) {
  std::lock_guard<std::mutex> g(m_);
  emptyQueries_ = empty;
}

void SimulatedGpibFra::SetListening(bool listening) {
  std::lock_guard<std::mutex> g(m_);
  listening_ = listening;
}

void SimulatedGpibFra::SetNextResultText(std::string text) {
  std::lock_guard<std::mutex> g(m_);
  nextText_ = std::move(text);
}

std::vector<SimulatedGpibFra::LogEntry> SimulatedGpibFra::Log() const {
  std::lock_guard<std::mutex> g(m_);
  return log_;
}

std::vector<std::string> SimulatedGpibFra::Commands() const {
  std::lock_guard<std::mutex> g(m_);
  std::vector<std::string> out;
  for (const auto& e : log_)
    if (e.kind == LogEntry::Write) out.push_back(e.text);
  return out;
}

// The measurement count stays as it was.
void SimulatedGpibFra::ClearLog() {
  std::lock_guard<std::mutex> g(m_);
  log_.clear();
}

SimulatedGpibFra::Settings SimulatedGpibFra::CurrentSettings() const {
  std::lock_guard<std::mutex> g(m_);
  return settings_;
}

size_t SimulatedGpibFra::Measurements() const {
  std::lock_guard<std::mutex> g(m_);
  return measurements_;
}

std::array<std::array<double, 2>, 2> SimulatedGpibFra::Inputs() const {
  std::lock_guard<std::mutex> g(m_);
  const Result r = MeasureNow();
  return {{{r.input[0][0], r.input[0][1]}, {r.input[1][0], r.input[1][1]}}};
}

void AttachFrontEnd(SimulatedUnit& unit, std::shared_ptr<SimulatedGpibFra> fra,
                    std::function<std::optional<std::string>(int channel, const std::string& command)> next) {
  unit.SetCommandHandler(
      [fra = std::move(fra), next = std::move(next)](int channel, const std::string& command) -> std::optional<std::string> {
        // FrontEnd has released its lock when next runs, so next may call the analyser. The
        // captured shared pointer keeps the analyser alive as long as the handler exists.
        fra->FrontEnd(channel, command);
        return next ? next(channel, command) : std::nullopt;
      });
}

}  // namespace gsim
