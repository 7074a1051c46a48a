#pragma once
// The service windows' rules without their windows: the raw command
// window's instrument list and send (frmSend), and the FRA job queue's
// lines (frmFraQueue).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/InstrumentCommand.h"

class SystemClass;

namespace platform {
class Ui;
}

namespace linktools {

// Every named unit (item data = slot 0-11), then every named analyser
// (item data = slot + 100) of the hardware list, each with its full name,
// in slot order.
std::vector<std::pair<std::string, int16_t>> InstrumentEntries(SystemClass& system);

// Sends the command text unchanged to instrument `id` through the
// program's command path, creating the instrument in the engine first when
// it is not there yet. Returns the text the window shows (ShownReply). A
// failing send shows the warning "The information could not be retrieved
// for this unit" through `ui`; a failing creation throws
// platform::AppError with the engine's text.
std::string SendCommandText(platform::Ui& ui, CommandHost& commands, int16_t id, const std::string& command);

// The reply as the raw command window shows it: without its line ends, and
// with its code's meaning only when it starts with a unit's two-digit reply
// code (an analyser on GPIB answers in its own words, "LAB01").
std::string ShownReply(platform::Ui& ui, std::string reply);

// One line per named analyser of the hardware list without jobs ("FRA n
// *** No Jobs ***"), one per queued job ("FRA n Job j : Unit u, Chan c"),
// all numbers from 1.
std::vector<std::string> FraQueueLines(SystemClass& system);

}  // namespace linktools
