#include "session/SessionWindows.h"

#include "session/Session.h"

namespace app {

struct NewProject {
  bool NewProjectPending = false;
};

WindowRegistry& Windows() { return SessionPart(&SessionParts::windowRegistry); }

bool& NewProjectPending() { return SessionPart(&SessionParts::newProject).NewProjectPending; }

void ShowNewProjectSettings() { ShowNewProjectSettings(Windows(), NewProjectPending()); }

}  // namespace app
