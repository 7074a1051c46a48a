#pragma once
// The conversation with a 7350 unit's boot monitor over a serial port:
// command lines, responses up to an end character, the wake-up, the
// download of the seven firmware files, the boot and the collection of the
// channels' boot errors into the error log. Progress goes to the status
// line and progress meter through the prompt port its owner hands it;
// every wait blocks in the event loop (platform::WaitDelay) and is timed by
// the monotonic clock handed in with it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "firmware/ProgFunctions.h"
#include "platform/Serial.h"

namespace platform {
class Clock;
class Ui;
}  // namespace platform

namespace firmware {

// Every time the conversation waits, in milliseconds; the defaults are the
// unit's. Tests shorten them.
struct BootTimings {
  int wakeTries = 6;
  int64_t wakeTimeoutMs = 1000;     // for the "~" after "!Q"
  int64_t commandTimeoutMs = 2000;  // for the "~" after "goram" and "fclean"
  int64_t filePauseMs = 2000;       // before each file after the first, once the last has left the port
  int64_t bootTimeoutMs = 5000;     // for the "p" after "b"
  int64_t bootGatherMs = 30000;     // the unit's boot messages gather
  int64_t bootReadMs = 30000;       // then they are read
  // A response that keeps arriving without its end character ends as
  // "Error" once it has lasted this long.
  int64_t responseLimitMs = 30000;
  int64_t pollMs = 10;  // longest single block in the event loop while waiting for data
};

inline constexpr const char* kNoResponse = "Error";
inline constexpr const char* kWaitingForErrorsText = "Waiting for error messages...";
inline constexpr size_t kFirmwareFiles = 7;

// The seven files in download order, with the text reported when one of
// them cannot be sent.
struct FirmwareFile {
  std::string path{};
  std::string failureText{};
};
std::array<FirmwareFile, kFirmwareFiles> FirmwareSet(const Configuration& cfg);

// The boot result of one collection: error lines counted, channels 1-8
// that reported one.
struct BootErrors {
  int count = 0;
  std::array<bool, 9> failed{};  // index 1-8
};

// The error log's text (lines ended by CR LF) for the given date text,
// received error lines and result.
std::string ErrorLogText(const std::string& dateText, const std::vector<std::string>& lines, const BootErrors& result);

// Takes a received boot line into the result when it names a channel:
// true when it was an error line (then `logged` holds its trimmed text).
bool TakeBootLine(const std::string& line, BootErrors& result, std::string& logged);

// Thrown from the conversation's waits once the program is ending (its
// shut-down has begun): the run stops where it is, sends nothing more and
// asks nothing more.
struct ProgramEndingStop {};

// Asked after each of the conversation's waits: true once the program has
// begun to end. Its owner hands it in; none means the program never ends
// under the conversation.
using ProgramEnding = std::function<bool()>;

class BootMonitor {
 public:
  // `ui` shows the status, progress and messages; `clock` times the waits.
  BootMonitor(platform::Serial& port, platform::Ui& ui, platform::Clock& clock, BootTimings timings = {},
              ProgramEnding ending = {});

  // Sends a command line (the text, CR, LF); with dDisplayStatus the status
  // line shows "Tx string: " and the text. Port failures throw SerialError.
  void serialSendString(const std::string& ComStr, bool dDisplayStatus);
  // The text received before endChar, or "Error" when it did not come: the
  // time-out bounds the wait before the first character and between any
  // two. Characters after the end character stay queued.
  std::string serialGetResponse(int64_t timeoutMs, char endChar);
  // Wakes the boot monitor: true when it answered.
  bool startBootLoader();
  // Sends every line of a firmware file; false when it could not be read
  // or sent.
  bool serialSendSRecord(const std::string& strFileName);
  // "goram", "fclean", "ed" and the seven files; false after showing the
  // "Comms Error" message of the step that failed.
  bool Download(const std::array<FirmwareFile, kFirmwareFiles>& files);
  // Boots the unit and, once it runs, collects its boot errors into the log
  // at logPath. Nothing when there is no result to show (no boot, or the
  // log could not be written: the user has been told).
  std::optional<BootErrors> Boot(const std::string& logPath);
  // Collects the channels' boot errors into the log at logPath.
  std::optional<BootErrors> getErrorMsgs(const std::string& logPath);

  void status(const std::string& strStatus);
  const BootTimings& Timings() const { return timings_; }

 private:
  // Blocks in the event loop until a byte is waiting or the deadline has
  // passed; true when a byte is waiting. Throws ProgramEndingStop when the
  // program has begun to end meanwhile.
  bool WaitForInput(int64_t deadlineMs);
  // The user's commands run inside the conversation's waits: after each, a
  // shut-down that has begun ends the run (ProgramEndingStop).
  void StopWhenProgramEnds() const;

  int64_t Now() const;
  void CommsError(const std::string& text);
  void CannotGenerateErrorFile();

  platform::Serial& port_;
  platform::Ui& ui_;
  platform::Clock& clock_;
  BootTimings timings_;
  ProgramEnding ending_;
};

}  // namespace firmware
