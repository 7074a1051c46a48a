#include "dialogs/Transfer.h"

#include "shared/Session.h"

namespace {
// The cancel flag and whether a conversion runs; the program session's.
struct TransferState {
  bool TransferCancelled = false;
  bool running = false;
};
TransferState& State() { return app::SessionPart<TransferState>(app::PartSlot::Transfer); }
}  // namespace

bool& TransferCancelled() { return State().TransferCancelled; }

namespace dialogs {

bool ConversionInProgress() { return State().running; }

ConversionScope::ConversionScope() {
  if (State().running) return;
  State().running = true;
  claimed_ = true;
}

ConversionScope::~ConversionScope() {
  if (claimed_) State().running = false;
}

}  // namespace dialogs
