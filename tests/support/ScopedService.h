#pragma once
// Installs a service of the current service set for the life of a test
// and restores the previous one (the set current when the scope begins
// gets it back):
//   ScopedInstall<platform::Clock, &platform::Services::clock>
#include "platform/ServiceSet.h"

namespace testsupport {

template <class Service, Service* platform::Services::*Member>
class ScopedInstall {
 public:
  explicit ScopedInstall(Service* s) : set_(platform::CurrentServices()), prev_(set_.*Member) { set_.*Member = s; }
  ~ScopedInstall() { set_.*Member = prev_; }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

 private:
  platform::Services& set_;
  Service* prev_;
};

}  // namespace testsupport
