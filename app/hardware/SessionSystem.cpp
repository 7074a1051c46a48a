#include "hardware/SessionSystem.h"

#include <memory>

#include "session/Session.h"

namespace {
// The session's hardware list; a reset puts a new list in its place.
struct SystemList {
  std::unique_ptr<SystemClass> list = std::make_unique<SystemClass>();
};
std::unique_ptr<SystemClass>& SystemSlot() { return app::SessionPart<SystemList>(app::PartSlot::SystemList).list; }
}  // namespace

SystemClass& TheSystem() { return *SystemSlot(); }
void ResetTheSystem() { SystemSlot() = std::make_unique<SystemClass>(); }
