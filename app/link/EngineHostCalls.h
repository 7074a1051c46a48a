#pragma once
// The engine's host on the user-interface thread, which the link windows
// register: the main window loads it at start-up and reaches the engine
// through its calls.
#include "link/ActiveXHost.h"
#include "shared/WindowRegistry.h"

namespace enginehost {

// Makes the host the first time, as a child of the program's frame window
// (it goes with the main window), creates the engine in it and subscribes
// the program to its events; gives the host's calls. Throws
// platform::AppError when the engine can't be created.
inline constexpr app::WindowCall<ActiveXHost*()> kLoadEngineHost{"LoadEngineHost", "The engine host"};

// Stops the engine activity picture's heartbeat.
inline constexpr app::WindowCall<void()> kStopEngineHeartbeat{"StopEngineHeartbeat", "The engine host"};

}  // namespace enginehost
