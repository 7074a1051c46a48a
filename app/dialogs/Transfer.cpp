#include "dialogs/Transfer.h"

bool TransferCancelled = false;

namespace dialogs {

namespace {
bool g_running = false;
}

bool ConversionInProgress() { return g_running; }

ConversionScope::ConversionScope() {
  if (g_running) return;
  g_running = true;
  claimed_ = true;
}

ConversionScope::~ConversionScope() {
  if (claimed_) g_running = false;
}

}  // namespace dialogs
