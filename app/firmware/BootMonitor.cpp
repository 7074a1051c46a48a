/*
 * Talks to the unit's boot loader over a serial port: it wakes the loader, sends the firmware
 * files line by line, starts the unit and gathers its channel errors into a log. Every step shares
 * the one port and waits by polling it against the clock. Ordinary failures come back as
 * `kNoResponse`, false or an empty optional, while the end of the program travels as a
 * `ProgramEndingStop` exception out of the waiting loops. The text helpers at the top turn
 * received lines into error counts and the log.
 */
#include "firmware/BootMonitor.h"

#include <algorithm>
#include <optional>

#include "firmware/SRecord.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Timer.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/Format.h"

namespace firmware {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;

// Longest response kept: a peer that never sends the end character cannot
// grow it without bound.
constexpr size_t kMaxResponse = 1 << 20;

const std::string kRule(88, '-');

// Text made up of white space alone gives an empty string; the early return is needed because
// substr would throw on npos.
std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

// Download sends the files in this order. The marshalling code is a complete path, while each of
// the three channel codes is a stem for two files, which makes 1 + 3 * 2 = 7.
std::array<FirmwareFile, kFirmwareFiles> FirmwareSet(const Configuration& cfg) {
  return {{
      {cfg.MarshallingCode, "Could not transmit Marshalling Code S-Record"},
      {cfg.ChannelCode + ".mpm", "Could not transmit Main Channel MPM S-Record"},
      {cfg.ChannelCode + ".mdm", "Could not transmit Main Channel MDM S-Record"},
      {cfg.TmpChannelCode + ".mpm", "Could not transmit Temperature Channel MPM S-Record"},
      {cfg.TmpChannelCode + ".mdm", "Could not transmit Temperature Channel MDM S-Record"},
      {cfg.OpChannelCode + ".mpm", "Could not transmit Option Channel MPM S-Record"},
      {cfg.OpChannelCode + ".mdm", "Could not transmit Option Channel MDM S-Record"},
  }};
}

// `failed` is indexed by channel number, so element 0 is unused here. The total counts error
// lines, not failed channels: two lines about channel 3 give one FAIL and a total of 2, and a line
// that names no channel raises the total while all channels can still read PASS.
std::string ErrorLogText(const std::string& dateText, const std::vector<std::string>& lines, const BootErrors& result) {
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\r\n"; };
  line("7350 Boot Error Log - " + dateText);
  line("");
  line("Channel Error Messages:");
  line(kRule);
  for (const std::string& l : lines) line(l);
  line(kRule);
  line("");
  line("Summary:");
  line(kRule);
  for (int c = 1; c <= 8; ++c)
    line("Channel " + std::to_string(c) + (result.failed[static_cast<size_t>(c)] ? " - FAIL" : " - PASS"));
  line("Total Number Of Errors: " + std::to_string(result.count));
  line(kRule);
  line("");
  line("End Of Error Log");
  return out;
}

// Returns false and leaves `result` and `logged` untouched for a line without "Channel ". Given
// "\nChannel 3 error", it marks channel 3, adds one to the count and logs the text without the
// leading line feed.
bool TakeBootLine(const std::string& line, BootErrors& result, std::string& logged) {
  static const std::string kChannel = "Channel ";
  const size_t at = line.find(kChannel);
  if (at == std::string::npos) return false;
  // The channel is the digit right after "Channel ", wherever the line
  // starts (a line may begin with the LF of the unit's CR LF). A line that
  // names no channel 1-8 is still an error line: it is logged and counted.
  const size_t digit = at + kChannel.size();
  if (digit < line.size() && line[digit] >= '1' && line[digit] <= '8')
    result.failed[static_cast<size_t>(line[digit] - '0')] = true;
  ++result.count;
  logged = Trim(line);
  return true;
}

// The port, user interface and clock are kept as references and must outlive this object.
BootMonitor::BootMonitor(platform::Serial& port, platform::Ui& ui, platform::Clock& clock, BootTimings timings,
                         ProgramEnding ending)
    : port_(port), ui_(ui), clock_(clock), timings_(timings), ending_(std::move(ending)) {}

int64_t BootMonitor::Now() const { return clock_.NowMs(); }

void BootMonitor::CommsError(const std::string& text) {
  ui_.MsgBox(text, MsgButtons::OK, MsgIcon::Critical, "Comms Error");
}

// Used both when the log cannot be written and when reading the port fails, since either way the
// caller gets no result.
void BootMonitor::CannotGenerateErrorFile() {
  ui_.MsgBox("Cannot generate error file!\nThe channels' boot result is unknown.", MsgButtons::OK, MsgIcon::None);
}

// Throwing gets out of nested waits without each of them having to report the end. With no
// `ending_` set, nothing is ever stopped.
void BootMonitor::StopWhenProgramEnds() const {
  if (ending_ && ending_()) throw ProgramEndingStop{};
}

void BootMonitor::status(const std::string& strStatus) { ui_.SetStatusText(strStatus); }

void BootMonitor::serialSendString(const std::string& ComStr, bool dDisplayStatus) {
  if (dDisplayStatus) status("Tx string: " + ComStr);
  port_.Write(ComStr + "\r\n");
}

// The buffer is looked at before the deadline, so input that has already arrived counts even when
// time is up. The last sleep is cut short: with a poll of 50 ms and 20 ms left, it waits 20.
bool BootMonitor::WaitForInput(int64_t deadlineMs) {
  for (;;) {
    if (port_.InBufferCount() > 0) return true;
    const int64_t now = Now();
    if (now >= deadlineMs) return false;
    platform::WaitDelay(std::min(timings_.pollMs, deadlineMs - now));
    StopWhenProgramEnds();
  }
}

// The timeout applies to the gap between characters: with 1000 ms, a character at 900 moves the
// deadline to 1900. `responseLimitMs` and `kMaxResponse` bound the whole reply, as a steady sender
// would otherwise renew the deadline forever. The end character is not part of the result, and a
// reply cut off by a limit is dropped entirely.
std::string BootMonitor::serialGetResponse(int64_t timeoutMs, char endChar) {
  const int64_t start = Now();
  std::string collected;
  int64_t deadline = start + timeoutMs;
  for (;;) {
    if (!WaitForInput(deadline)) return kNoResponse;
    const std::string c = port_.Input(1);
    if (c.empty()) continue;
    if (c[0] == endChar) return collected;
    collected += c[0];
    const int64_t now = Now();
    if (now - start >= timings_.responseLimitMs || collected.size() >= kMaxResponse) return kNoResponse;
    deadline = now + timeoutMs;
  }
}

bool BootMonitor::startBootLoader() {
  status("Attempting to start Boot Loader...");
  bool found = false;
  std::string response;
  for (int tries = 0; tries < timings_.wakeTries && !found; ++tries) {
    serialSendString("!Q", true);
    response = serialGetResponse(timings_.wakeTimeoutMs, '~');
    found = response.find("Boot monitor") != std::string::npos;
  }
  // Looks at the last reply received. The answers to the two cleaning commands are awaited but do
  // not change `found`; the second one ends up in the status line.
  if (response.find("FCLEAN required") != std::string::npos) {
    serialSendString("goram", true);
    response = serialGetResponse(timings_.commandTimeoutMs, '~');
    serialSendString("fclean", true);
    response = serialGetResponse(timings_.commandTimeoutMs, '~');
  }
  status(response);
  return found;
}

bool BootMonitor::serialSendSRecord(const std::string& strFileName) {
  status("Opening File: " + strFileName + "...");
  std::optional<std::string> content = ReadWholeFile(strFileName);
  int shown = -1;
  auto progress = [&](int percent) {
    if (percent != shown) ui_.SetProgress(percent);
    shown = percent;
  };
  try {
    // Turns an unreadable file into an exception so that it takes the same way out as a port
    // failure: progress reset, then false.
    if (!content) throw platform::SerialError("cannot read " + strFileName);
    status("Transmitting: " + strFileName + "...");
    platform::BusyCursor busy;
    const double length = static_cast<double>(content->size());
    for (const TextLine& line : SplitLines(*content)) {
      serialSendString(std::string(line.text), false);
      // The position of the next unread byte, counted from 1.
      const double percent = 100.0 * static_cast<double>(line.nextOffset + 1) / length;
      // The clamp is needed at the end of the file: with 200 bytes and a next offset of 200, the
      // formula gives 100.5.
      progress(static_cast<int>(std::clamp(percent, 0.0, 100.0)));
      // Handling events for each line keeps the window alive, and one of them may end the program,
      // hence the check right after.
      ui_.DoEvents();
      StopWhenProgramEnds();
    }
    progress(0);
    return true;
  } catch (const ProgramEndingStop&) {
    // Passed on rather than turned into false, because Download would report false as a failed
    // transmission in a message box.
    progress(0);
    throw;
  } catch (const std::exception&) {
    progress(0);
    return false;
  }
}

bool BootMonitor::Download(const std::array<FirmwareFile, kFirmwareFiles>& files) {
  serialSendString("goram", true);
  if (serialGetResponse(timings_.commandTimeoutMs, '~') == kNoResponse) {
    CommsError("Did not receive ~ response to 'goram' command");
    return false;
  }
  serialSendString("fclean", true);
  if (serialGetResponse(timings_.commandTimeoutMs, '~') == kNoResponse) {
    CommsError("Did not receive ~ response to 'fclean' command");
    return false;
  }
  // No reply is awaited here; the first file follows at once.
  serialSendString("ed", true);
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0) {
      // The pause counts from when the previous file has left the port.
      port_.Drain();
      Tdelay(timings_.filePauseMs);
      StopWhenProgramEnds();
    }
    if (!serialSendSRecord(files[i].path)) {
      CommsError(files[i].failureText);
      return false;
    }
  }
  status("Code successfully transmitted.");
  return true;
}

std::optional<BootErrors> BootMonitor::Boot(const std::string& logPath) {
  serialSendString("b", true);
  status("7350 is booting...");
  // The reply is read up to the first 'p', which is dropped. A text such as "Running main app"
  // therefore arrives as "Running main a", the form searched for below.
  const std::string response = serialGetResponse(timings_.bootTimeoutMs, 'p');
  if (response == kNoResponse) {
    status("Error booting 7350!");
    return std::nullopt;
  }
  if (response.find("Running main a") == std::string::npos) return std::nullopt;
  status(kWaitingForErrorsText);
  return getErrorMsgs(logPath);
}

namespace {

constexpr int64_t kBootWaitShownMs = 1000;

// The minute the boot messages take shows itself: every second the status
// line takes its text again (other texts, such as the free disk space, may
// have replaced it meanwhile) and the progress meter fills with the time
// gone.
class BootWait {
 public:
  // A total of 0 is raised to 1 because Show divides by it.
  BootWait(platform::Ui& ui, const platform::Clock& clock, int64_t totalMs)
      : ui_(ui), clock_(clock), start_(clock.NowMs()), total_(std::max<int64_t>(totalMs, 1)) {}
  // The first call shows at once, as `shown_` is still -1; later calls do nothing until a second
  // has passed since the last showing.
  void Show() {
    const int64_t gone = clock_.NowMs() - start_;
    if (shown_ >= 0 && gone - shown_ < kBootWaitShownMs) return;
    shown_ = gone;
    ui_.SetStatusText(kWaitingForErrorsText);
    // With a total of 60000 ms, 15000 gone gives 25. The lower bound of 1 keeps the meter from
    // standing at 0 at the start.
    ui_.SetProgress(static_cast<int>(std::clamp<int64_t>(gone * 100 / total_, 1, 100)));
  }

 private:
  platform::Ui& ui_;
  const platform::Clock& clock_;
  int64_t start_, total_;
  int64_t shown_ = -1;
};

}  // namespace

// Works in two stages: for `bootGatherMs` the messages are left to collect in the port's buffer,
// then for `bootReadMs` they are read and split into lines. The date is taken first, so the log
// carries the time at which the waiting began.
std::optional<BootErrors> BootMonitor::getErrorMsgs(const std::string& logPath) {
  const std::string date = GeneralDateText(OleNow(clock_));
  BootErrors result;
  std::vector<std::string> logged;
  // The log's new file is made at once beside the old one, so a folder
  // that takes no file is found before the minute of waiting; it replaces
  // the previous run's log only when written whole.
  std::optional<binio::AtomicSave> log;
  try {
    log.emplace(logPath, binio::AtomicSave::AtLink::Replace);  // a name the program makes
  } catch (const binio::IoError&) {
    CannotGenerateErrorFile();
    return std::nullopt;
  }
  std::string partial;
  auto takeWaiting = [&] {
    const size_t n = port_.InBufferCount();
    for (char c : port_.Input(n)) {
      // A carriage return ends a line; the line feed after it becomes the first character of the
      // next line and is trimmed off when that line is logged. An overlong line keeps its
      // beginning and loses the rest up to the next carriage return.
      if (c == '\r') {
        std::string text;
        if (TakeBootLine(partial, result, text)) logged.push_back(text);
        partial.clear();
      } else if (partial.size() < kMaxResponse) {
        partial += c;
      }
    }
  };
  try {
    BootWait wait(ui_, clock_, timings_.bootGatherMs + timings_.bootReadMs);
    for (const int64_t gathered = Now() + timings_.bootGatherMs; Now() < gathered;) {
      wait.Show();
      platform::WaitDelay(std::min<int64_t>(kBootWaitShownMs, gathered - Now()));
      StopWhenProgramEnds();
    }
    const int64_t end = Now() + timings_.bootReadMs;
    for (;;) {
      // Reading comes before the time check, so whatever arrived during the last wait is still
      // taken.
      takeWaiting();
      wait.Show();
      const int64_t now = Now();
      if (now >= end) break;
      // The result is not needed, as the loop reads the buffer anyway. The wait ends early on
      // input and lasts at most `pollMs`, which keeps the status line up to date.
      WaitForInput(std::min(end, now + timings_.pollMs));
    }
  } catch (const std::exception&) {
    ui_.SetProgress(0);
    CannotGenerateErrorFile();
    return std::nullopt;
  }
  ui_.SetProgress(0);
  // A line still without its CR when reading ends is taken as it stands.
  std::string text;
  // An empty remainder contains no "Channel " and adds nothing.
  if (TakeBootLine(partial, result, text)) logged.push_back(text);

  try {
    const std::string text = ErrorLogText(date, logged, result);
    log->File().Write(text.data(), text.size());
    // The previous log stays in place up to this call. If writing or committing fails, the counts
    // are given up too, so a returned result implies a finished log.
    log->Commit();
  } catch (const binio::IoError&) {
    CannotGenerateErrorFile();
    return std::nullopt;
  }
  return result;
}

}  // namespace firmware
