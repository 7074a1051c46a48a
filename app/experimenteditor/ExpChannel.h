#pragma once
// The channel settings form: repetitions and the cell's weight, volume and
// capacity as typed, with the checks made on OK. The checks normalise what
// they may (repetitions cut to a whole number and capped, empty cell
// values set to 1) and tell the first fault.
#include <string>

namespace expedit {

struct ChannelForm {
  std::string repetitions;
  std::string weight;
  std::string volume;
  std::string capacity;
};

bool ValidChannelEntries(ChannelForm& form);

}  // namespace expedit
