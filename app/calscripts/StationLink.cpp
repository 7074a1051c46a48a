/*
 * Carries one request and reply exchange with the calibration station over DDE. SendDDE pokes the
 * text, polls until a usable reply or the deadline, and then acknowledges. Failures before a reply
 * is held become ScriptError, so the caller deals with one exception type. StationTimeLimitMs
 * supplies the limit in milliseconds.
 */
#include "calscripts/StationLink.h"

#include <cstdlib>

#include "platform/Settings.h"

namespace calscripts {

int64_t StationTimeLimitMs(platform::Settings& settings) {
  std::string v = settings.Get("Cal", "StationTimeout", "60");
  char* end = nullptr;
  long s = std::strtol(v.c_str(), &end, 10);
  // Leading digits are enough: "90s" gives 90 and so 90000 ms, while "abc", "0" and "-5" all fall
  // back to 60.
  if (end == v.c_str() || s <= 0) s = 60;
  return int64_t{s} * 1000;
}

std::string SendDDE(platform::Dde& dde, ScriptHost& host, const bool& stopScript, int64_t limitMs,
                    const std::string& sSend) {
  host.Trace("Sending DDE message string : " + sSend);
  host.AppendLine("DDE Send : '" + sSend + "'");
  try {
    dde.Poke(kStationApplication, kStationTopic, "setup", sSend);
  } catch (const platform::DdeCancelled&) {
    throw ScriptError(kStationCancelled);
  } catch (const platform::DdeError& e) {
    throw ScriptError(std::string("Calibration station not reached : ") + e.what());
  }
  host.Trace("DDE message string sent, clear text box");
  host.DoEvents();
  // The deadline counts from after the poke, so time spent sending does not shorten the wait.
  const int64_t deadline = host.NowMs() + limitMs;
  std::string reply;
  while (true) {
    host.WaitDelay(1000);
    // stopScript is a reference so that a Stop raised during the pause is seen here, before the
    // next poll.
    if (stopScript) throw ScriptError("Stopped while waiting for the calibration station");
    host.Trace("Waiting for DDE response. Keep looping while text is blank or 'processing'");
    host.AppendLine("Polling DDE...");
    try {
      reply = dde.Request(kStationApplication, kStationTopic, "read");
    } catch (const platform::DdeCancelled&) {
      throw ScriptError(kStationCancelled);
    } catch (const platform::DdeError& e) {
      throw ScriptError(std::string("Calibration station not reached : ") + e.what());
    }
    if (!reply.empty() && reply != "processing") break;
    // Tested only after a poll without a usable reply, so even a limit of 0 gets one poll and a
    // late reply still counts.
    if (host.NowMs() >= deadline)
      throw ScriptError("No reply from the calibration station within " + std::to_string(limitMs / 1000) +
                        " seconds");
  }
  host.Trace("DDE response message string received : " + reply);
  host.AppendLine("DDE Receive : '" + reply + "'");
  host.Trace("Set message string text box to 'null' as we have accepted response");
  try {
    dde.Poke(kStationApplication, kStationTopic, "setup", "null");
  } catch (const platform::DdeError& e) {
    // The reply is in hand; the station only misses the acknowledgement.
    host.Trace(std::string("Calibration station acknowledgement not sent : ") + e.what());
  }
  return reply;
}

}  // namespace calscripts
