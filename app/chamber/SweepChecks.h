#pragma once
// What a temperature sweep checks before it drives a chamber: every
// schedule its channels name, and the data files each point will record
// into. A point's run finds a missing schedule or data folder only once the
// chambers are stable, hours later; the sweep finds them at its start.
#include <cstdint>
#include <string>
#include <vector>

class ExperimentClass;

namespace chamber {

// The problems found, one line each, in the experiment's order; empty when
// the sweep can start. `points` are the sweep's temperatures in kelvin; the
// point file names follow the user's unit and decimal character.
std::vector<std::string> SweepFileProblems(ExperimentClass& experiment, const std::vector<float>& points,
                                           int16_t unit, char decimalChar);

// The one message that tells the user of them.
std::string SweepFileProblemsText(const std::vector<std::string>& problems);

}  // namespace chamber
