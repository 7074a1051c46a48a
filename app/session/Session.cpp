#include "Session.h"

#include <atomic>
#include <string>
#include <utility>

#include "shared/Options.h"

namespace app {

namespace {
// The one program-wide pointer: which session the accessors serve.
std::atomic<Session*> gCurrent{nullptr};
}  // namespace

Session::Session() : options(std::make_unique<OptionsType>()) {}

Session::~Session() {
  // The reverse of the declared order: a part may use those declared before
  // it while it goes. A part made while the others go (a destructor asking
  // for one already gone) is destroyed in turn.
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  for (detail::PartHolder* last = LastMadeLocked(); last; last = LastMadeLocked()) {
    void* object = std::exchange(last->object_, nullptr);
    void (*destroy)(void*) = std::exchange(last->destroy_, nullptr);
    lock.unlock();
    destroy(object);
    lock.lock();
  }
}

void Session::FillLocked(detail::PartHolder& part, void* object, void (*destroy)(void*)) {
  if (part.object_) throw PartMadeTwice();
  part.object_ = object;
  part.destroy_ = destroy;
}

detail::PartHolder* Session::LastMadeLocked() const {
  for (auto it = parts_.declared_.rbegin(); it != parts_.declared_.rend(); ++it)
    if ((*it)->object_) return *it;
  return nullptr;
}

void* Session::InstalledService(std::type_index service) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = services_.find(service);
  return it == services_.end() ? nullptr : it->second;
}

void Session::InstallService(std::type_index service, void* impl) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (impl)
    services_[service] = impl;
  else
    services_.erase(service);
}

Session& CurrentSession() {
  Session* s = gCurrent.load(std::memory_order_acquire);
  if (!s) throw NoCurrentSession();
  return *s;
}

bool HasCurrentSession() { return gCurrent.load(std::memory_order_acquire) != nullptr; }

CurrentSessionScope::CurrentSessionScope(Session& session)
    : previous_(gCurrent.exchange(&session, std::memory_order_acq_rel)), services_(session.services) {}

CurrentSessionScope::~CurrentSessionScope() { gCurrent.store(previous_, std::memory_order_release); }

}  // namespace app
