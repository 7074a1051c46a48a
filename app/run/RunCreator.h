#pragma once
#include <string>

#include "run/RunContext.h"
#include "shared/FrameServices.h"

namespace run {

// Creates the run object of a free run slot and starts the experiment in
// it. Returns true once the experiment is running; on any refusal or
// failure the user has been told why, the slot is free again and nothing
// stays booked. Used by the start dialog, the command line, the project
// window's Run, scripted starts and a temperature sweep's points, with
// what `names` hands the start (app::RunStartNames).
bool StartRunInSlot(const RunContext& context, int slot, const std::string& experimentFile,
                    const app::RunStartNames& names = {});

}  // namespace run
