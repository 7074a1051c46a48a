#pragma once
// The analyser procedures of the program's runs, built from the current
// session: what they work with and the run services installed at start-up.
#include <memory>

#include "FraFileNumbers.h"
#include "FraSequencer.h"

namespace app {
class Session;
}

namespace fra {

// The analysers' frequency lists and the open impedance files, kept for
// all the program's runs: composed before everything that reaches them.
struct FraState {
  FraFrequencyLists frequencies;
  FraFiles files;
};
FraState& ComposeFraState(app::Session& session);

// The analyser services of the program's runs: composed after the run
// service and before the run owner, so that they outlive the runs. The
// services are made when the program installs them (RegisterFraSequencer),
// once the run owner they reach is there.
struct FraRunState {
  std::unique_ptr<FraRunServices> services;
};
FraRunState& ComposeFraRunState(app::Session& session);

// The current session's hardware list, run owner, warning options, units'
// calibration tables, open impedance files and analysers' frequency lists.
FraRunContext ProgramFraRunContext();

}  // namespace fra
