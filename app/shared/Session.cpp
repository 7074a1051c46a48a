#include "Session.h"

#include <atomic>

#include "shared/Options.h"

namespace app {

namespace {
// The one program-wide pointer: which session the accessors serve.
std::atomic<Session*> gCurrent{nullptr};
}  // namespace

Session::Session() : options(std::make_unique<OptionsType>()) {}

Session::~Session() {
  // Newest first: a part may use older ones while it goes. A part made
  // while the others go is destroyed in turn.
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  while (!parts_.empty()) {
    Entry last = std::move(parts_.back());
    parts_.pop_back();
    index_.erase(last.type);
    lock.unlock();
    last.object.reset();
    lock.lock();
  }
}

void* Session::FindLocked(std::type_index type) const {
  auto it = index_.find(type);
  return it == index_.end() ? nullptr : it->second;
}

void Session::AddLocked(std::type_index type, Owned object) {
  index_[type] = object.get();
  parts_.push_back(Entry{type, std::move(object)});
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
    : previous_(gCurrent.exchange(&session, std::memory_order_acq_rel)) {}

CurrentSessionScope::~CurrentSessionScope() { gCurrent.store(previous_, std::memory_order_release); }

}  // namespace app
