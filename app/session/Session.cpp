#include "Session.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>

#include "session/SessionState.h"
#include "shared/Options.h"
#include "platform/ProgramEnd.h"

namespace app {

namespace {
// The one program-wide pointer: which session the accessors serve.
std::atomic<Session*> gCurrent{nullptr};

std::string TypeName(std::type_index type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

using ByType = std::unordered_map<std::type_index, void*>;

void* Lookup(const ByType& map, std::type_index type) {
  auto it = map.find(type);
  return it == map.end() ? nullptr : it->second;
}

// Puts `object` under `type`; nullptr takes what is there away.
void Put(ByType& map, std::type_index type, void* object) {
  if (object)
    map[type] = object;
  else
    map.erase(type);
}
}  // namespace

StateNotComposed::StateNotComposed(std::type_index state)
    : std::logic_error("The program session has no " + TypeName(state) + ": it was not composed") {}

StateComposedTwice::StateComposedTwice(std::type_index state)
    : std::logic_error("The program session's " + TypeName(state) + " was composed twice") {}

Session::Session() : options(std::make_unique<OptionsType>()), state(std::make_unique<SessionState>(*options, services)) {
  SetNullService(typeid(StatusGridService), &state->nullStatusGrid);
  SetNullService(typeid(MainFrame), &state->nullMainFrame);
}

Session::~Session() {
  const platform::InDestructor inDestructor;
  // The composed states in the reverse of their composition: a state may
  // use those composed before it while it goes. A state composed while the
  // others go (a destructor composing one already gone) goes in turn. The
  // session's own state goes with its members, before the options.
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  while (!composed_.empty()) {
    Composed last = composed_.back();
    composed_.pop_back();
    lock.unlock();
    last.destroy(last.object);
    lock.lock();
  }
}

void Session::AddComposed(std::type_index type, void* object, void (*destroy)(void*)) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  composed_.push_back({type, object, destroy});
}

void* Session::FindComposed(std::type_index type) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const Composed& c : composed_)
    if (c.type == type) return c.object;
  return nullptr;
}

void* Session::NullService(std::type_index service) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Lookup(nullServices_, service);
}

void Session::SetNullService(std::type_index service, void* null) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Put(nullServices_, service, null);
}

void* Session::InstalledService(std::type_index service) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Lookup(services_, service);
}

void Session::InstallService(std::type_index service, void* impl) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Put(services_, service, impl);
}

Session& CurrentSession() {
  Session* s = gCurrent.load(std::memory_order_acquire);
  if (!s) throw NoCurrentSession();
  return *s;
}

bool HasCurrentSession() { return gCurrent.load(std::memory_order_acquire) != nullptr; }

CurrentSessionScope::CurrentSessionScope(Session& session)
    : previous_(gCurrent.exchange(&session, std::memory_order_acq_rel)), services_(session.services) {}

CurrentSessionScope::~CurrentSessionScope() {
  const platform::InDestructor inDestructor;
  gCurrent.store(previous_, std::memory_order_release);
}

}  // namespace app
