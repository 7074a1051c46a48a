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

// The display servers Qt's platform plugins connect to: xcb to an X
// server, wayland to a Wayland compositor.
enum class DisplayServer { X11, Wayland };
// Connects to the server `name` names (the value of DISPLAY, or of
// WAYLAND_DISPLAY) and lets go again: true when it answered.
using DisplayConnect = std::function<bool(DisplayServer server, const std::string& name)>;

// As DisplayFound, but a platform that needs a server counts only when
// `connect` reaches the server its variable names: DISPLAY naming no
// server is no display. Platforms without a server (offscreen, minimal)
// connect to nothing.
bool DisplayAnswers(const std::function<const char*(const char*)>& variable, const DisplayConnect& connect);

// Connects as Qt's plugins do, through the servers' client libraries
// (libxcb, libwayland-client), loaded here: a library that is not there
// answers false, as the plugin could not start either.
bool ConnectToDisplay(DisplayServer server, const std::string& name);

// DisplayAnswers for the process's own environment, its servers reached
// with ConnectToDisplay.
bool DisplayAnswers();

// The one line `program` says when there is no display, with the ways to
// start it without one.
std::string NoDisplayText(const std::string& program);

}  // namespace platform
