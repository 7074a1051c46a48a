#include "InstrumentCommand.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "DbgTrace.h"
#include "Resources.h"
#include "TextHelpers.h"
#include "UnitCommands.h"
#include "formats/CommandLimits.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/ServiceSet.h"
#include "platform/ServicesOf.h"
#include "platform/Timer.h"
#include "platform/Ui.h"
#include "platform/ProgramEnd.h"

namespace {

// Time between two looks at a command's reply.
constexpr int64_t kReplyPollMs = 10;

struct CallScope {
  CommandHost& host;
  explicit CallScope(CommandHost& h) : host(h) {
    ++host.callDepth;
    host.CommandInProgress = true;
  }
  ~CallScope() {
    const platform::InDestructor inDestructor;
    --host.callDepth;
    host.CommandInProgress = host.callDepth > 0;
  }
};

struct WatchdogScope {
  std::vector<int64_t*>& watchdogs;
  const CommandHost& host;
  int64_t deadline = 0;
  bool armed = false;
  explicit WatchdogScope(CommandHost& h) : watchdogs(h.watchdogs), host(h) { watchdogs.push_back(&deadline); }
  ~WatchdogScope() {
    const platform::InDestructor inDestructor;
    watchdogs.erase(std::find(watchdogs.begin(), watchdogs.end(), &deadline));
  }
  void Arm() {
    deadline = CommandClock(host).NowMs() + kCommandWatchdogMs;
    armed = true;
  }
  void Disarm() { armed = false; }
  bool Expired() const { return armed && CommandClock(host).NowMs() >= deadline; }
};

std::string Dec(int v) { return std::to_string(v); }

void ReportFailure(const CommandHost& host, const std::string& sCommands, const std::string& errorText, bool quiet) {
  std::string trimmed = TrimString(sCommands);
  if (!quiet && host.showCommsErrors && *host.showCommsErrors) {
    platform::Ui& ui = CommandUi(host);
    ui.Beep();
    ui.MsgBox("An error occurred trying to send a command (" + trimmed + ") to the Battery Test Unit\r\n\r\n" +
                              errorText + "\r\n\r\nPlease check your experiment parameters.\r\n" +
                              "If this problem persists please contact Norvane Technical Support",
                          platform::MsgButtons::OK, platform::MsgIcon::Critical);
  } else {
    DbgBox("An error occurred trying to send a command (" + trimmed + ") to the Battery Test Unit" + errorText);
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Polls the engine for the reply to one sending until it is whole or has
// failed, or the watchdog runs out (timedOut). The event loop goes on
// serving engine events, timers and the user between two looks.
int32_t AwaitReply(CommandHost& host, int32_t commandId, std::string& sResponse, WatchdogScope& watchdog, bool& timedOut) {
  int32_t status = COMMAND_STATUS_NONE;
  timedOut = false;
  do {
    platform::WaitDelay(kReplyPollMs);
    status = host.engine->GetCommandResponse(commandId, sResponse);
    if (status == COMMAND_STATUS_COMPLETE) DbgBox("Command received OK");
    if (status == COMMAND_STATUS_PARTIAL_RESPONSE) DbgBox("Waiting for command response...");
    if (watchdog.Expired()) {
      DbgBox("********* Anti-lock DC timer timed out");
      watchdog.Disarm();
      timedOut = true;
    }
  } while ((status == COMMAND_STATUS_NONE || status == COMMAND_STATUS_PARTIAL_RESPONSE) && !timedOut);
  return status;
}

// What one sending came to: done, or the error to report, and whether the
// reply was lost (the unit may have acted on the command).
struct Attempt {
  bool ok = false;
  bool replyLost = false;
  std::string error;
};

// A unit's reply: "00" first is done; another number is the unit's error.
Attempt JudgeUnitReply(platform::Ui& ui, std::string& sResponse) {
  Attempt a;
  std::string r = TrimStringInOut(sResponse);
  if (r.empty()) {
    DbgBox("Instrument returned nothing");
    a.error = "Instrument response was blank";
  } else if (sResponse.size() < 2 || !IsDigit(sResponse[0]) || !IsDigit(sResponse[1])) {
    DbgBox("Instrument response : '" + sResponse + "'");
    DbgBox("Left-most 2 chars of instrument reponse are not numeric");
    a.error = "Instrument response code was non-numeric : " + sResponse.substr(0, 2);
  } else if (sResponse[0] == '0' && sResponse[1] == '0') {
    DbgBox("Instrument responded ok : '" + sResponse + "'");
    a.ok = true;
  } else {
    DbgBox("Instrument response : '" + sResponse + "'");
    a.error = "Instrument error : " + GetInstrumentErrorCodeText(ui, sResponse);
    DbgBox(a.error);
  }
  return a;
}

Attempt JudgeAttempt(CommandHost& host, const std::string& sCommands, int32_t status, bool timedOut, bool analyser,
                     std::string& sResponse, WatchdogScope& watchdog) {
  if (timedOut) {
    DbgBox("Command send AntiLockDc timed out : Command still pending");
    host.AntiLockDcTimedOut = false;
    return {false, true, "Timed out : No response from the communications ActiveX"};
  }
  watchdog.Disarm();
  host.AntiLockDcTimedOut = false;
  if (analyser) {
    DbgBox("FRA command sent ok");
    return {true, false, {}};
  }
  if (status == COMMAND_STATUS_FAILED) {
    DbgBox(std::string(1, '\'').append(TrimString(sCommands)).append("' failed! ActiveX error : 5"));
    return {false, true, "Command failed : Communications ActiveX error : 5"};
  }
  return JudgeUnitReply(CommandUi(host), sResponse);
}

}  // namespace

void CreateInstrumentOnce(CommandHost& host, int16_t instrumentId) {
  if (!host.engine) throw platform::AppError(91, "The communications ActiveX is not loaded");
  if (!host.registry) throw platform::AppError(91, "The hardware list is not loaded");
  if (host.registry->CreatedInActiveX(instrumentId)) return;
  const InstrumentAddress a = host.registry->Address(instrumentId);
  host.engine->CreateInstrument(instrumentId, a.board, a.address, a.type, a.port);
  host.registry->SetCreatedInActiveX(instrumentId, true);
}

platform::Ui& CommandUi(const CommandHost& host) {
  if (!host.services) throw platform::MissingPlatformService("platform::Services (the command host has none)");
  return platform::UiOf(*host.services);
}
platform::Clock& CommandClock(const CommandHost& host) {
  if (!host.services) throw platform::MissingPlatformService("platform::Services (the command host has none)");
  return platform::ClockOf(*host.services);
}

CommandEngine* commandEngine(CommandHost& host) { return host.engine; }
void SetCommandEngine(CommandHost& host, CommandEngine* engine) { host.engine = engine; }
InstrumentRegistry* instrumentRegistry(CommandHost& host) { return host.registry; }
void SetInstrumentRegistry(CommandHost& host, InstrumentRegistry* registry) { host.registry = registry; }
bool& CommandInProgress(CommandHost& host) { return host.CommandInProgress; }
bool& AntiLockDcTimedOut(CommandHost& host) { return host.AntiLockDcTimedOut; }

void RestartCommandWatchdog(CommandHost& host) {
  int64_t deadline = CommandClock(host).NowMs() + kCommandWatchdogMs;
  for (int64_t* d : host.watchdogs) *d = deadline;
}

bool IsRepeatableCommand(const std::string& sCommands) {
  // Mnemonics whose second arrival would act again: trigger, stop, next
  // step, and the parts of a schedule string.
  static const char* const kOnce[] = {"CC", "CS", "ST", "SN", "SD", "PV", "PC", "PP", "PR",
                                      "UR", "US", "MC", "MD", "ME", "MF"};
  size_t start = 0;
  while (start < sCommands.size()) {
    size_t end = sCommands.find(';', start);
    std::string cmd = sCommands.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? sCommands.size() : end + 1;
    size_t first = cmd.find_first_not_of(' ');
    if (first == std::string::npos || cmd.size() - first < 2) continue;
    std::string m = cmd.substr(first, 2);
    for (const char* once : kOnce)
      if (m == once) return false;
    if (m[0] == 'Q' && m[1] >= 'A' && m[1] <= 'G') return false;  // waveform of a step
    if (m[0] == 'X' && m[1] >= 'A' && m[1] <= 'V') return false;  // exit condition of a step
  }
  return true;
}

bool SendInstrumentCommand(CommandHost& host, const std::string& sCommands, std::string& sResponse,
                           int16_t iInstrument, std::string* sError) {
  const bool quiet = sError && *sError == "noerror";

  // A command already in progress: a call finding the flag set runs inside
  // another call's yield; that call can only go on once this one has
  // returned, so this one must not wait for it: it sends its own command
  // beside the first.
  if (host.CommandInProgress) {
    WaitDelay(CommandClock(host), 0.1f);
    CommandUi(host).DoEvents();
  }
  CallScope busy(host);

  DbgBox("Sending instrument command(s) '" + sCommands + "' to Instrument '" + Dec(iInstrument));

  // A command string the engine cannot take is refused before anything is sent.
  static_assert(kMaxCommandLength == formats::kLongestCommand + 1, "the engine takes every command sent here");
  if (sCommands.size() >= kMaxCommandLength) {
    CommandUi(host).MsgBox(
        "GPIB command string is too long. Must be less than " + Dec(static_cast<int>(kMaxCommandLength)),
        platform::MsgButtons::OK, platform::MsgIcon::Critical);
    return false;
  }

  std::string errorText;
  WatchdogScope watchdog(host);
  try {
    // The instrument is created in the engine the first time a command goes to it.
    CreateInstrumentOnce(host, iInstrument);

    const bool analyser = iInstrument > 99;
    const bool repeatable = IsRepeatableCommand(sCommands);
    for (int n = 0; n < kCommandTries;) {
      DbgBox("Retry number = " + Dec(n));
      DbgBox("Calling ActiveX SendInstrumentCommand method");
      int32_t commandId = host.engine->SendCommand(iInstrument, sCommands);
      DbgBox("Command sent. Reset anti-lock and start timer");
      host.AntiLockDcTimedOut = false;
      watchdog.Arm();
      bool timedOut = false;
      const int32_t status = AwaitReply(host, commandId, sResponse, watchdog, timedOut);
      const Attempt attempt = JudgeAttempt(host, sCommands, status, timedOut, analyser, sResponse, watchdog);
      if (attempt.ok) {
        if (sError) sError->clear();
        return true;
      }
      errorText = attempt.error;
      if (attempt.replyLost && !repeatable) {
        // The unit may have carried the command out; a second trigger or
        // stop, or a step defined twice, would change the run.
        errorText += " (the command was not sent again because the instrument may already have acted on it)";
        DbgBox("Command '" + TrimString(sCommands) + "' is not repeated after its reply was lost");
        break;
      }
      ++n;
      DbgBox("SendInstrumentCommand retry " + Dec(n));
      if (n == kCommandTries) DbgBox("Instrument command retry limit reached");
    }
  } catch (const std::exception& e) {
    // An engine failure ends the call at once, with no further tries.
    errorText = e.what();
    DbgBox("SendInstrumentCommand : " + errorText);
  }

  ReportFailure(host, sCommands, errorText, quiet);
  if (sError) *sError = errorText;
  return false;
}
