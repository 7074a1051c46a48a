#include "run/RunCreator.h"

namespace run {

bool StartRunInSlot(int /*slot*/, const std::string& /*experimentFile*/) {
  return false;
}

}  // namespace run
