#include "Session.h"

#include <atomic>
#include <string>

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
  for (std::size_t i = LastFilledLocked(); i < kSlots; i = LastFilledLocked()) {
    Owned last = std::move(parts_[i].object);
    parts_[i].type = nullptr;
    lock.unlock();
    last.reset();
    lock.lock();
  }
}

namespace {
std::string SlotText(PartSlot slot) { return std::to_string(static_cast<int>(slot)); }
}  // namespace

void* Session::FindLocked(PartSlot slot, const std::type_info& type) const {
  const auto i = static_cast<std::size_t>(slot);
  if (i >= kSlots) throw WrongPartType("No session part slot " + SlotText(slot));
  const Slot& s = parts_[i];
  if (!s.object) return nullptr;
  if (*s.type != type)
    throw WrongPartType("Session part slot " + SlotText(slot) + " holds " + s.type->name() + ", not " + type.name());
  return s.object.get();
}

void Session::FillLocked(PartSlot slot, const std::type_info& type, Owned object) {
  Slot& s = parts_[static_cast<std::size_t>(slot)];
  if (s.object)
    throw WrongPartType("Session part slot " + SlotText(slot) + " was made while its " + type.name() + " was made");
  s.type = &type;
  s.object = std::move(object);
}

std::size_t Session::LastFilledLocked() const {
  for (std::size_t i = kSlots; i-- > 0;)
    if (parts_[i].object) return i;
  return kSlots;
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
