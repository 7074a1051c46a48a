#pragma once
// The program's state in one place. A Session is made in main (and by each
// test for itself); it owns the options, the installed services and one
// object of each kind the program keeps for its whole run: the hardware
// list, the project, the run owner, the engine host, the open tool windows.
//
// Those objects are the session's parts. Each has its slot in `PartSlot`,
// declared in shared/PartSlots.h in the order they depend on each other: a part may use
// the parts declared before it. The library that owns a part's type makes
// it in its slot on first use (SessionPart<T>(PartSlot::X)); the session
// destroys the parts in the reverse of the declared order, whatever the
// user made first. The types live in libraries above this one, so a slot
// holds its part by pointer with the deleter the owning library supplies.
//
// The names the program calls from everywhere (Options(), TheSystem(),
// Project(), Runs(), Service<I>() ...) are accessors of the current session.
// Two sessions side by side never share state: a test makes its own and
// makes it current for its life.
//
//   app::Session session;
//   app::CurrentSessionScope current(session);
//   Options().DriveToMonitor = "/";
//   app::Session other;                       // a second, empty program state
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "platform/ServiceSet.h"
#include "shared/PartSlots.h"

struct OptionsType;

namespace app {

// A slot asked for with a type other than the one made in it.
class WrongPartType : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The user's preferences (section "Options"), made with the session and
  // destroyed after every part (held by pointer so that this header needs
  // only their declaration).
  std::unique_ptr<OptionsType> options;

  // The platform services the program runs with (Ui, settings, clock,
  // shell, error report, timers, GPIB bus ...), installed by main, the
  // tools and the tests; current while the session is. The program's own
  // GPIB calls and the engine's go to its bus; a test may give the session
  // a bus of its own.
  platform::Services services;

  // The session's T in its slot, made (default-constructed) on first use.
  template <class T>
  T& Part(PartSlot slot) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (void* p = FindLocked(slot, typeid(T))) return *static_cast<T*>(p);
    auto made = std::make_unique<T>();
    // Making T may have made other parts; its own slot is still free unless
    // T's constructor asked for itself, which FindLocked reports.
    T& ref = *made;
    FillLocked(slot, typeid(T), Owned(made.release(), [](void* p) { delete static_cast<T*>(p); }));
    return ref;
  }

  // The session's T if it has been made, else nullptr.
  template <class T>
  T* FindPart(PartSlot slot) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<T*>(FindLocked(slot, typeid(T)));
  }

  // The service installed for an interface (nullptr: none).
  void* InstalledService(std::type_index service) const;
  void InstallService(std::type_index service, void* impl);

 private:
  using Owned = std::unique_ptr<void, void (*)(void*)>;
  struct Slot {
    const std::type_info* type = nullptr;
    Owned object{nullptr, nullptr};
  };
  static constexpr std::size_t kSlots = static_cast<std::size_t>(PartSlot::Count);

  // The object in `slot`, nullptr while it is empty; WrongPartType when it
  // holds another type than `type`.
  void* FindLocked(PartSlot slot, const std::type_info& type) const;
  void FillLocked(PartSlot slot, const std::type_info& type, Owned object);
  // The last filled slot in declared order (kSlots: none).
  std::size_t LastFilledLocked() const;

  mutable std::recursive_mutex mutex_;
  std::array<Slot, kSlots> parts_;
  std::unordered_map<std::type_index, void*> services_;
};

// Asked for the current session while none is current.
class NoCurrentSession : public std::logic_error {
 public:
  NoCurrentSession() : std::logic_error("No program session is current") {}
};

// The current session; NoCurrentSession while none is.
Session& CurrentSession();
bool HasCurrentSession();

// Makes a session and its service set current for the life of the scope,
// then puts back the ones that were current before.
class CurrentSessionScope {
 public:
  explicit CurrentSessionScope(Session& session);
  ~CurrentSessionScope();
  CurrentSessionScope(const CurrentSessionScope&) = delete;
  CurrentSessionScope& operator=(const CurrentSessionScope&) = delete;

 private:
  Session* previous_;
  platform::CurrentServicesScope services_;
};

// The current session's T in its slot.
template <class T>
T& SessionPart(PartSlot slot) {
  return CurrentSession().Part<T>(slot);
}

}  // namespace app
