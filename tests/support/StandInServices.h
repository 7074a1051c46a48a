#pragma once
// Installs, for the life of a test, each of the given program services as
// its interface's own members: the test runs without the part of the
// program that offers it (no analysers, no graph windows, ...). A required
// service is never there by default: a test names what it stands in.
//   testsupport::StandInServices<run::RunFraService, run::LiveGraphWindows> standIns;
// Link the libraries of the interfaces named.
#include <tuple>

#include "session/SessionServices.h"

namespace testsupport {

template <class... I>
class StandInServices {
 public:
  StandInServices() : use_(&std::get<I>(own_)...) {}
  StandInServices(const StandInServices&) = delete;
  StandInServices& operator=(const StandInServices&) = delete;

 private:
  std::tuple<I...> own_;
  std::tuple<app::ScopedService<I>...> use_;
};

}  // namespace testsupport
