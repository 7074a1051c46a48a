#pragma once
// DbgBox, the program's one trace call (GnrlFunc).
#include <cstdint>
#include <string>

// The line goes to the current platform service set's trace sink
// (platform::SetTraceSink), which is the diagnostics trace (a time-stamped
// line to the diagnostics window and the log file) while the diagnostics
// window is loaded; dropped when no sink is installed or no service set is
// current. lFlag and sTitle are accepted and not used; no box is ever
// shown.
void DbgBox(const std::string& sText, int32_t lFlag = 0, const std::string& sTitle = {});
// True when a trace sink takes DbgBox's lines now: a caller that makes
// many lines, or costly ones, asks first and makes none that go nowhere.
bool TraceTaken();
