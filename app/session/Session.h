#pragma once
// The program's state in one place. A Session is made in main (and by each
// test for itself); it owns the options, the installed services and one
// object of each kind the program keeps for its whole run: the hardware
// list, the project, the run owner, the engine host, the open tool windows.
//
// Those objects are the session's parts, the typed members of
// `SessionParts`, declared in shared/SessionParts.h in the order they depend on each other: a
// part may use the parts declared before it. The library that owns a
// part's type makes it on first use (SessionPart(&SessionParts::x)); the
// session destroys the parts in the reverse of the declared order, whatever
// the user made first. The types live in libraries above this one and are
// only declared here, so a part holds its object by pointer; the code that
// makes and deletes it is instantiated by the owning library, which sees the
// complete type.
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
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/ServiceSet.h"
#include "shared/SessionParts.h"

namespace app {

// A part made while it was being made: its type's constructor asked for it.
class PartMadeTwice : public std::logic_error {
 public:
  PartMadeTwice() : std::logic_error("A session part was made while it was being made") {}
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

  // The session's part `member`, made (default-constructed) on first use.
  template <class T>
  T& Get(Part<T> SessionParts::*member) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Part<T>& part = parts_.*member;
    if (part.object_) return *static_cast<T*>(part.object_);
    // Making T may make other parts (the lock is the same thread's); its own
    // is still empty unless T's constructor asked for it, which FillLocked
    // refuses.
    auto made = std::make_unique<T>();
    FillLocked(part, made.get(), [](void* p) { delete static_cast<T*>(p); });
    return *made.release();
  }

  // The session's part `member` if it has been made, else nullptr.
  template <class T>
  T* FindPart(Part<T> SessionParts::*member) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<T*>((parts_.*member).object_);
  }

  // Fills the empty part `member` with an object that `destroy` ends when
  // the part goes: how a test watches the order in which the parts go, with
  // objects of its own.
  template <class T>
  void Emplace(Part<T> SessionParts::*member, void* object, void (*destroy)(void*)) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    FillLocked(parts_.*member, object, destroy);
  }

  // The service installed for an interface (nullptr: none).
  void* InstalledService(std::type_index service) const;
  void InstallService(std::type_index service, void* impl);

 private:
  // Puts `object` in the empty part; PartMadeTwice when it is filled.
  static void FillLocked(detail::PartHolder& part, void* object, void (*destroy)(void*));
  // The last made part in declared order (nullptr: none).
  detail::PartHolder* LastMadeLocked() const;

  mutable std::recursive_mutex mutex_;
  SessionParts parts_;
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

// The current session's part `member`, made on first use.
template <class T>
T& SessionPart(Part<T> SessionParts::*member) {
  return CurrentSession().Get(member);
}

}  // namespace app
