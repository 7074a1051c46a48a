#pragma once
// Typed services that one part of the program offers to the others: an
// interface class whose own virtual members are the null behaviour (what
// the program does while no part offers the service), and one installed
// implementation at a time. The owning library installs its implementation
// at start-up; tests install doubles the same way.
//
//   class ChamberService { public: virtual ~ChamberService() = default;
//                          virtual bool ChamberDriverLoaded() const { return false; } };
//   app::Service<ChamberService>().ChamberDriverLoaded();
//   app::ScopedService<ChamberService> use(&myChamber);
namespace app {

namespace detail {
template <class I>
struct ServiceSlot {
  static inline I* installed = nullptr;
};
}  // namespace detail

// The installed implementation of I, or I's null behaviour.
template <class I>
I& Service() {
  if (I* p = detail::ServiceSlot<I>::installed) return *p;
  static I null;
  return null;
}

// Installs an implementation (nullptr: back to the null behaviour).
template <class I>
void InstallService(I* impl) {
  detail::ServiceSlot<I>::installed = impl;
}

template <class I>
bool ServiceInstalled() {
  return detail::ServiceSlot<I>::installed != nullptr;
}

// Installs an implementation for the life of a scope, then puts back what
// was installed before.
template <class I>
class ScopedService {
 public:
  explicit ScopedService(I* impl) : prev_(detail::ServiceSlot<I>::installed) { InstallService(impl); }
  ~ScopedService() { InstallService(prev_); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  I* prev_;
};

}  // namespace app
