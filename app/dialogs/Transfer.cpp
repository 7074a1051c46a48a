#include "dialogs/Transfer.h"

namespace dialogs {

ConversionScope::ConversionScope(TransferState& state) : state_(state) {
  if (state_.running) return;
  state_.running = true;
  claimed_ = true;
}

ConversionScope::~ConversionScope() {
  if (claimed_) state_.running = false;
}

}  // namespace dialogs
