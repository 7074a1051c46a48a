#pragma once
// The program's state in one place. A Session is made in main (and by each
// test for itself); it owns the options, the installed services, its own
// library's state (session/SessionState.h: the program's tables, the
// command host, the window registry ...) and the states the libraries
// above compose into it.
//
// Composed at the top: the program (and a test's fixture) composes each
// library's state in the order the libraries depend on each other, handing
// each what it uses (the states below it, the options, the services):
// `session.Compose<S>(args...)`. Nothing is made on first use; asking for a
// state that was not composed throws StateNotComposed naming it. The
// session destroys the composed states in the reverse of their
// composition, then its own.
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
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ServiceSet.h"

struct OptionsType;

namespace app {

struct SessionState;

// A library's state asked for while none is composed, or composed twice.
// The messages name the state's type as the code spells it.
class StateNotComposed : public std::logic_error {
 public:
  explicit StateNotComposed(std::type_index state);
};
class StateComposedTwice : public std::logic_error {
 public:
  explicit StateComposedTwice(std::type_index state);
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The user's preferences (section "Options"), made with the session and
  // destroyed after every state (held by pointer so that this header needs
  // only their declaration).
  std::unique_ptr<OptionsType> options;

  // The platform services the program runs with (Ui, settings, clock,
  // shell, error report, timers, GPIB bus ...), installed by main, the
  // tools and the tests; current while the session is. The program's own
  // GPIB calls and the engine's go to its bus; a test may give the session
  // a bus of its own.
  platform::Services services;

  // The session library's own state, made with the session from its
  // options and destroyed after every composed state.
  std::unique_ptr<SessionState> state;

  // Makes S, the state of one library, from `args` (what it uses: the
  // states below it, the options, the services) after those composed
  // before it. StateComposedTwice when the session holds an S already.
  template <class S, class... Args>
  S& Compose(Args&&... args) {
    if (FindState<S>()) throw StateComposedTwice(typeid(S));
    auto made = std::make_unique<S>(std::forward<Args>(args)...);
    AddComposed(typeid(S), made.get(), [](void* p) { delete static_cast<S*>(p); });
    return *made.release();
  }

  // The composed S; StateNotComposed when none was.
  template <class S>
  S& State() {
    if (S* s = FindState<S>()) return *s;
    throw StateNotComposed(typeid(S));
  }

  // The composed S, or nullptr.
  template <class S>
  S* FindState() const {
    return static_cast<S*>(FindComposed(typeid(S)));
  }

  // The service installed for an interface (nullptr: none).
  void* InstalledService(std::type_index service) const;
  void InstallService(std::type_index service, void* impl);

  // The null behaviour of an optional service (nullptr: none composed); a
  // library's state that holds one names it here as it is composed.
  void* NullService(std::type_index service) const;
  void SetNullService(std::type_index service, void* null);

 private:
  struct Composed {
    std::type_index type;
    void* object;
    void (*destroy)(void*);
  };
  void AddComposed(std::type_index type, void* object, void (*destroy)(void*));
  void* FindComposed(std::type_index type) const;

  mutable std::recursive_mutex mutex_;
  std::unordered_map<std::type_index, void*> services_;
  std::unordered_map<std::type_index, void*> nullServices_;
  // The composed states in the order they were composed.
  std::vector<Composed> composed_;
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

}  // namespace app
