#include "LinkEngine.h"

#include "platform/ErrorReport.h"
#include "shared/Session.h"

namespace {
// The engine installed on the session.
struct LinkEngineSlot {
  LinkEngine* engine = nullptr;
};

LinkEngine*& Installed() { return app::SessionPart<LinkEngineSlot>(app::PartSlot::LinkEngine).engine; }
}  // namespace

LinkEngine* linkEngine() { return Installed(); }
void SetLinkEngine(LinkEngine* engine) { Installed() = engine; }

LinkEngine& TheLinkEngine() {
  LinkEngine* engine = Installed();
  if (!engine) throw platform::AppError(91, "The communications ActiveX is not loaded");
  return *engine;
}
