#pragma once
// The current session's status grid: the one its window library installed
// while the grid is loaded, else the grid's null behaviour.
#include "session/SessionServices.h"
#include "shared/StatusGridService.h"

namespace app {

inline bool StatusGridLoaded() { return Service<StatusGridService>().Loaded(); }
inline StatusGridService& StatusGrid() { return Service<StatusGridService>(); }

}  // namespace app
