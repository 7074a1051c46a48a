#pragma once
// The one path by which the program sends command strings to a unit or an
// analyser: the instrument is created in the engine on first use, the
// string is handed to the engine, the engine is polled until the command
// has ended, the unit's reply code is checked and the whole is tried up to
// five times. A failure is reported in a message box or as a trace line.
//
// The engine and the hardware list are reached through two small
// interfaces the program installs at start-up (the engine host and the
// hardware list bridge), so the path is tested against fakes.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/EngineCodes.h"

// Engine command status.
using enum formats::COMMAND_STATUS_CODE;

// Fixed values of the command path.
inline constexpr size_t kMaxCommandLength = 30000;  // a string this long or longer is refused
inline constexpr int kCommandTries = 5;
inline constexpr int64_t kCommandWatchdogMs = 10000;

// The engine calls the command path makes. A failing call throws
// platform::AppError with the engine's text.
class CommandEngine {
 public:
  virtual ~CommandEngine() = default;
  virtual void CreateInstrument(int16_t instrumentId, int16_t board, int32_t address, int32_t type,
                                int32_t port) = 0;
  virtual int32_t SendCommand(int16_t instrumentId, const std::string& commands) = 0;
  virtual int32_t GetCommandResponse(int32_t commandId, std::string& response) = 0;
};

// Where an instrument is reached, as CreateInstrument wants it.
struct InstrumentAddress {
  int16_t board = 0;     // GPIB board 0-3, 4 Ethernet
  int32_t address = 0;   // GPIB primary address or IPv4 address value
  int32_t type = 0;      // 1 generic (GPIB analyser), 2 unit, 3 analyser on Ethernet
  int32_t port = 0;      // 0: the engine's default port
};

// What the command path and the running-experiment helpers need of the
// hardware list. Instrument ids: 0-11 units, 100-195 analysers (slot + 100).
class InstrumentRegistry {
 public:
  virtual ~InstrumentRegistry() = default;
  // An id outside the list throws platform::AppError 9.
  virtual bool CreatedInActiveX(int16_t instrumentId) = 0;
  virtual void SetCreatedInActiveX(int16_t instrumentId, bool created) = 0;
  virtual InstrumentAddress Address(int16_t instrumentId) = 0;
  // Every unit and analyser slot marked as not created in the engine.
  virtual void ForgetAllCreated() = 0;
  // Every unit, analyser, chamber controller and booster not in use, and
  // every main channel not configured.
  virtual void ReleaseAllBookings() = 0;
};

namespace platform {
struct Services;
class Ui;
class Clock;
}  // namespace platform

namespace sessionparts {
// The command path's state (the program session has one): the installed
// engine and hardware list, the busy flags and the watchdogs of the calls
// now polling. Every call of the command path is handed it.
struct CommandHost {
  CommandEngine* engine = nullptr;
  InstrumentRegistry* registry = nullptr;
  bool CommandInProgress = false;
  bool AntiLockDcTimedOut = false;
  // The user's choice of a message box for a failed command (nullptr: a
  // failure is a trace line only).
  const bool* showCommsErrors = nullptr;
  // The service set whose prompt port shows the failure boxes and whose
  // clock times the watchdogs, asked at each use (so a Ui a test installs
  // over the set's is followed). The session's own set in the program.
  const platform::Services* services = nullptr;
  // Calls between their busy check and their return (nested calls included).
  int callDepth = 0;
  // The watchdog deadline of each call now polling, innermost last. Each
  // call owns its own entry, so a nested call never disarms the outer call's.
  std::vector<int64_t*> watchdogs;
};
}  // namespace sessionparts
using sessionparts::CommandHost;

// The prompt port and the clock of the set the host was made with;
// platform::MissingPlatformService when it has none.
platform::Ui& CommandUi(const CommandHost& host);
platform::Clock& CommandClock(const CommandHost& host);

// The services installed on the host (nullptr when none).
CommandEngine* commandEngine(CommandHost& host);
void SetCommandEngine(CommandHost& host, CommandEngine* engine);
InstrumentRegistry* instrumentRegistry(CommandHost& host);
void SetInstrumentRegistry(CommandHost& host, InstrumentRegistry* registry);

// Creates the instrument in the engine at the address its hardware entry
// gives (a network instrument's own port included) and marks it created,
// unless it is created already: the one way every caller creates one.
// Throws platform::AppError when the engine or the hardware list is not
// installed, or with the engine's text when the engine refuses.
void CreateInstrumentOnce(CommandHost& host, int16_t instrumentId);

// True while a call is between its busy check and its return. A call made
// from inside another call's yield (a timer, an engine event) sends its
// command beside the first one and leaves the flag to the outer call.
bool& CommandInProgress(CommandHost& host);
// Set when a try's watchdog ran out; each try clears it before it polls.
bool& AntiLockDcTimedOut(CommandHost& host);
// The engine's GPIB read-retry event: the watchdogs of the calls now
// polling start their 10000 ms again.
void RestartCommandWatchdog(CommandHost& host);

// False for a string that the instrument must not receive twice: a
// trigger ("CC"), a stop ("CS"), a step change ("ST") or a schedule string
// (step definitions, exit conditions, repeats). Such a string whose reply
// was lost (time-out, engine failure) is not sent again: the failure is
// reported instead, since the unit may have acted on it already.
bool IsRepeatableCommand(const std::string& sCommands);

// Sends sCommands to the instrument; true when a try succeeded. sResponse
// receives the last try's response. sError: on entry "noerror" turns the
// failure box into a trace line; on return empty after success, else the
// failure text (untouched when the string was refused for its length).
bool SendInstrumentCommand(CommandHost& host, const std::string& sCommands, std::string& sResponse,
                           int16_t iInstrument, std::string* sError = nullptr);
