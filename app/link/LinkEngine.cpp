/*
 * Hands out the installed engine, or throws error 91 while the slot is empty.
 */
#include "LinkEngine.h"

#include "platform/ErrorReport.h"

LinkEngine& LinkEngineSlot::Engine() const {
  if (!engine_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  return *engine_;
}
