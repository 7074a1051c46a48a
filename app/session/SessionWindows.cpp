#include "session/SessionWindows.h"

#include "shared/Session.h"

namespace app {

struct NewProject {
  bool NewProjectPending = false;
};

WindowRegistry& Windows() { return SessionPart<WindowRegistry>(PartSlot::WindowRegistry); }

bool& NewProjectPending() { return SessionPart<NewProject>(PartSlot::NewProject).NewProjectPending; }

void ShowNewProjectSettings() { ShowNewProjectSettings(Windows(), NewProjectPending()); }

}  // namespace app
