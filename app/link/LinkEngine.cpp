#include "LinkEngine.h"

#include "platform/ErrorReport.h"

namespace {
LinkEngine* gEngine = nullptr;
}

LinkEngine* linkEngine() { return gEngine; }
void SetLinkEngine(LinkEngine* engine) { gEngine = engine; }

LinkEngine& TheLinkEngine() {
  if (!gEngine) throw platform::AppError(91, "The communications ActiveX is not loaded");
  return *gEngine;
}
