#include "session/SessionWindows.h"

#include "session/Session.h"

namespace app {

namespace {
struct NewProject {
  bool NewProjectPending = false;
};
}  // namespace

WindowRegistry& Windows() { return SessionPart<WindowRegistry>(PartSlot::WindowRegistry); }

bool& NewProjectPending() { return SessionPart<NewProject>(PartSlot::NewProject).NewProjectPending; }

void ShowNewProjectSettings() { ShowNewProjectSettings(Windows(), NewProjectPending()); }

}  // namespace app
