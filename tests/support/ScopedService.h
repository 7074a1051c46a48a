#pragma once
// Installs a service for the life of a test and restores the previous one.
//   ScopedService<platform::Serial, platform::serial, platform::SetSerial>
// for a service with its own setter, and
//   ScopedInstall<platform::Clock, &platform::Services::clock>
// for a service of the current service set (the set current when the
// scope begins gets the previous one back).
#include "platform/ServiceSet.h"

namespace testsupport {

template <class Service, Service& (*Get)(), void (*Set)(Service*)>
class ScopedService {
 public:
  explicit ScopedService(Service* s) : prev_(&Get()) { Set(s); }
  ~ScopedService() { Set(prev_); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Service* prev_;
};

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
