#pragma once
// The analyser procedures of the program's runs, built from the current
// session: what they work with and the run services installed at start-up.
#include "FraSequencer.h"

namespace fra {

// The current session's hardware list, run owner, warning options, units'
// calibration tables, open impedance files and analysers' frequency lists.
FraRunContext ProgramFraRunContext();

}  // namespace fra
