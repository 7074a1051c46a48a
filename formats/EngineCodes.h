#pragma once
// Codes the program and the engine pass across the engine's interface;
// their values are the engine's type-library contract.
#include <cstdint>

namespace formats {

enum INSTRUMENT_TYPE : int32_t {
  INSTRUMENT_TYPE_GENERIC = 1,
  INSTRUMENT_TYPE_7350 = 2,
  INSTRUMENT_TYPE_3315 = 3,
};

enum COMMAND_STATUS_CODE : int32_t {
  COMMAND_STATUS_NONE = 0,
  COMMAND_STATUS_UNSENT = 1,
  COMMAND_STATUS_SENT = 2,
  COMMAND_STATUS_PARTIAL_RESPONSE = 3,
  COMMAND_STATUS_COMPLETE = 4,
  COMMAND_STATUS_FAILED = 5,
};

}  // namespace formats
