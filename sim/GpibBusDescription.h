#pragma once
// The simulated GPIB bus described in one line, as the simulated bus's
// libgpib.so.0 reads it from GALVORA_GPIB_SIM and the try-out writes it:
//
//   "0:5=unit:120|0:9=fra:2:26|0:6=unit:120"
//
// each entry "board:address=unit" (a simulated unit answering as over TCP),
// "board:address=unit:capacity" (the same on lithium-ion cells of that many
// ampere-seconds, as galvora-sim runs them), "board:address=text:identity"
// (a text device answering "*IDN?") or "board:address=fra:model" (a
// stand-alone analyser, model 0-4, whose front end is the unit of the last
// unit entry before it, if any; with "fra:model:YY" it answers YY for the
// year of its calibration).
#include <string>
#include <vector>

#include "sim/SimulatedGpibBus.h"

namespace gsim {

// Places the described devices on the bus, each unit running `timeScale`
// unit seconds to a real second; answers the entries that do not parse,
// which are left out.
std::vector<std::string> PlaceDescribedDevices(SimulatedGpibBus& bus, const std::string& description,
                                               double timeScale = 1);

}  // namespace gsim
