#pragma once
// Whether a Qt program's windows can be made: looked at before anything of
// the program is made, so that a start without a display ends with a line
// saying so instead of Qt's abort.
#include <functional>
#include <string>

namespace platform {

// True when the environment (`variable` answers a name's value or nullptr)
// lets Qt make windows: QT_QPA_PLATFORM names a platform that needs no
// display server (offscreen, minimal, ...) or one whose server is named
// (DISPLAY for xcb, WAYLAND_DISPLAY for wayland), any of a ";" list; or,
// without QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayFound(const std::function<const char*(const char*)>& variable);

// The same for the process's own environment.
bool DisplayFound();

// The one line `program` says when there is no display, with the ways to
// start it without one.
std::string NoDisplayText(const std::string& program);

}  // namespace platform
