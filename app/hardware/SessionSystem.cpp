#include "hardware/SessionSystem.h"

#include <memory>

#include "session/Session.h"
#include "session/SessionOptions.h"

namespace {
// A list of the session's, whose file lies in the session's data folder.
std::unique_ptr<SystemClass> SessionList() {
  auto list = std::make_unique<SystemClass>();
  list->SetDataFolder([] { return GetPathMyData(); });
  return list;
}
}  // namespace

namespace sessionparts {
// The session's hardware list; a reset puts a new list in its place.
struct SystemList {
  std::unique_ptr<SystemClass> list = SessionList();
};
}  // namespace sessionparts
using sessionparts::SystemList;

namespace {
std::unique_ptr<SystemClass>& SystemSlot() { return app::SessionPart(&app::SessionParts::systemList).list; }
}  // namespace

SystemClass& TheSystem() { return *SystemSlot(); }
void ResetTheSystem() { SystemSlot() = SessionList(); }
