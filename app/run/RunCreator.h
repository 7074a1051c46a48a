#pragma once
#include <string>

#include "run/RunContext.h"

namespace run {

// Creates the run object of a free run slot and starts the experiment in
// it. Returns true once the experiment is running; on any refusal or
// failure the user has been told why, the slot is free again and nothing
// stays booked. Used by the start dialog, the command line, the project
// window's Run and scripted starts. `namesFolder`, when given, is the
// folder the experiment's project-relative names are read against in
// place of the project folder (the command line's experiment, with no
// project open, reads them in its own folder).
bool StartRunInSlot(const RunContext& context, int slot, const std::string& experimentFile,
                    const std::string& namesFolder = {});

}  // namespace run
