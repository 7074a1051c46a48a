#pragma once
// Installs a service for the life of a test and restores the previous one:
// ScopedService<platform::Clock, platform::clock, platform::SetClock>.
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

}  // namespace testsupport
