#pragma once
// The services the current session has installed (shared/AppServices.h
// declares what a service is): the windows, the entry points and the tests
// ask for one, install one or install one for a scope.
//
//   app::Service<ChamberService>().ChamberDriverLoaded();
//   app::ScopedService<ChamberService> use(&myChamber);
#include <typeinfo>

#include "session/Session.h"
#include "shared/AppServices.h"
#include "platform/ProgramEnd.h"

namespace app {

namespace detail {
// The implementation of I that the current session has installed.
template <class I>
I* Installed() {
  return static_cast<I*>(CurrentSession().InstalledService(typeid(I)));
}
}  // namespace detail

// The installed implementation of I. While none is installed: I's null
// behaviour for a service optional by design; MissingService otherwise.
template <class I>
I& Service() {
  if (I* p = detail::Installed<I>()) return *p;
  if constexpr (OptionalService<I>::value) {
    // The null behaviour: one plain I of the session's composed state.
    if (void* null = CurrentSession().NullService(typeid(I))) return *static_cast<I*>(null);
    throw MissingService(ServiceName<I>());
  } else {
    throw MissingService(ServiceName<I>());
  }
}

// Installs an implementation (nullptr: none again).
template <class I>
void InstallService(I* impl) {
  CurrentSession().InstallService(typeid(I), impl);
}

template <class I>
bool ServiceInstalled() {
  return detail::Installed<I>() != nullptr;
}

template <class I>
RequiredService Required() {
  static_assert(!OptionalService<I>::value, "a service optional by design is never required");
  return {ServiceName<I>(), &ServiceInstalled<I>};
}

// Installs an implementation for the life of a scope, then puts back what
// was installed before.
template <class I>
class ScopedService {
 public:
  explicit ScopedService(I* impl) : prev_(detail::Installed<I>()) { InstallService(impl); }
  ~ScopedService() {
    const platform::InDestructor inDestructor;
    InstallService(prev_);
  }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  I* prev_;
};

}  // namespace app
