#pragma once
// The program's state in one place. A Session is made in main (and by each
// test for itself); it owns the options, the installed services and one
// object of each kind the program keeps for its whole run: the hardware
// list, the project, the run owner, the engine host, the open tool windows.
// Those live in libraries above this one, so the session holds them as
// parts: Part<T>() gives the session's one T, made on first use and
// destroyed with the session, newest first.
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
#include <typeinfo>
#include <unordered_map>
#include <vector>

struct OptionsType;

namespace app {

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The user's preferences (section "Options"), made with the session
  // (held by pointer so that this header needs only their declaration).
  std::unique_ptr<OptionsType> options;

  // The session's one T, made (default-constructed) on first use.
  template <class T>
  T& Part() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (void* p = FindLocked(typeid(T))) return *static_cast<T*>(p);
    auto made = std::make_unique<T>();
    T& ref = *made;
    AddLocked(typeid(T), Owned(made.release(), [](void* p) { delete static_cast<T*>(p); }));
    return ref;
  }

  // The session's T if it has been made, else nullptr.
  template <class T>
  T* FindPart() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<T*>(FindLocked(typeid(T)));
  }

  // The service installed for an interface (nullptr: none).
  void* InstalledService(std::type_index service) const;
  void InstallService(std::type_index service, void* impl);

 private:
  using Owned = std::unique_ptr<void, void (*)(void*)>;
  struct Entry {
    std::type_index type;
    Owned object;
  };
  void* FindLocked(std::type_index type) const;
  void AddLocked(std::type_index type, Owned object);

  mutable std::recursive_mutex mutex_;
  std::vector<Entry> parts_;  // in the order they were made
  std::unordered_map<std::type_index, void*> index_;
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

// Makes a session current for the life of the scope, then puts back the
// one that was current before.
class CurrentSessionScope {
 public:
  explicit CurrentSessionScope(Session& session);
  ~CurrentSessionScope();
  CurrentSessionScope(const CurrentSessionScope&) = delete;
  CurrentSessionScope& operator=(const CurrentSessionScope&) = delete;

 private:
  Session* previous_;
};

// The current session's one T.
template <class T>
T& SessionPart() {
  return CurrentSession().Part<T>();
}

}  // namespace app
