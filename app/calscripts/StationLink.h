#pragma once
// The calibration station link: one request poked to the station's item
// "setup", the item "read" polled once a second until it holds a reply
// (neither empty nor "processing"), then "null" poked as the acknowledgement.
#include <cstdint>
#include <string>

#include "calscripts/CalScript.h"
#include "platform/Dde.h"

namespace platform {
class Settings;
}

namespace calscripts {

inline constexpr const char* kStationApplication = "labview";
inline constexpr const char* kStationTopic = "dde";
// The line a run ends with when the user cancels a transfer with the station.
inline constexpr const char* kStationCancelled = "Cancelled while waiting for the calibration station";

// The wait for a reply in milliseconds, from the "Cal" setting
// "StationTimeout" (seconds; 60 when unset or not a positive number).
int64_t StationTimeLimitMs(platform::Settings& settings);

// Sends sSend and returns the reply. A link that cannot be opened, a failed
// poll, a transfer the user cancelled, no reply within limitMs or a Stop
// (stopScript set while waiting) throws ScriptError with the message to
// abort with. Progress lines and
// traces go through the host; each pause is the host's WaitDelay.
std::string SendDDE(platform::Dde& dde, ScriptHost& host, const bool& stopScript, int64_t limitMs,
                    const std::string& sSend);

}  // namespace calscripts
