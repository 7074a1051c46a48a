#include "hardware/SessionSystem.h"

#include <memory>

#include "session/Session.h"

namespace sessionparts {
// The session's hardware list; a reset puts a new list in its place.
struct SystemList {
  std::unique_ptr<SystemClass> list = std::make_unique<SystemClass>();
};
}  // namespace sessionparts
using sessionparts::SystemList;

namespace {
std::unique_ptr<SystemClass>& SystemSlot() { return app::SessionPart(&app::SessionParts::systemList).list; }
}  // namespace

SystemClass& TheSystem() { return *SystemSlot(); }
void ResetTheSystem() { SystemSlot() = std::make_unique<SystemClass>(); }
