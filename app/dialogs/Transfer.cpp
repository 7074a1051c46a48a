/*
 * Sets the session's running flag on construction and clears it on destruction, but only in the
 * scope that claimed it.
 */
#include "dialogs/Transfer.h"
#include "platform/ProgramEnd.h"

namespace dialogs {

ConversionScope::ConversionScope(TransferState& state) : state_(state) {
  if (state_.running) return;
  state_.running = true;
  claimed_ = true;
}

ConversionScope::~ConversionScope() {
  const platform::InDestructor inDestructor;
  if (claimed_) state_.running = false;
}

}  // namespace dialogs
