#pragma once
// Typed services that one part of the program offers to the others: an
// interface class and one installed implementation at a time, kept by the
// program's session. The owning library installs its implementation when
// the program registers its windows; tests install doubles the same way.
// This header is what an interface's own header needs; the windows, entry
// points and tests reach the installed implementation through
// session/SessionServices.h.
//
// A service is required unless its interface is named optional by design
// (APP_OPTIONAL_SERVICE): the program installs every required one before
// its main window shows, start-up refuses to go on while one is missing,
// and asking for a required one that nothing installed throws
// MissingService naming it instead of quietly doing nothing. Only an
// optional service falls back to its interface's own members, its null
// behaviour, while none is installed.
//
//   class ChamberService { public: virtual ~ChamberService() = default;
//                          virtual bool ChamberDriverLoaded() const = 0; };
//   APP_OPTIONAL_SERVICE(ChamberService);   // if optional
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/ErrorReport.h"

namespace app {

// False for every service but those named optional by design.
template <class I>
struct OptionalService : std::false_type {};

// Names a service optional by design: while none is installed, Service<I>()
// is the interface's own null behaviour, one plain I that the state of the
// library owning the interface holds and names to its session as it is
// composed (Session::SetNullService). Used at namespace scope.
#define APP_OPTIONAL_SERVICE(I) \
  template <>                   \
  struct app::OptionalService<I> : std::true_type {}

// The service's name in messages: its interface class, as the code spells it.
template <class I>
std::string ServiceName() {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(I).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(typeid(I).name());
}

// A required service used while nothing offers it.
class MissingService : public platform::AppError {
 public:
  explicit MissingService(const std::string& service)
      : platform::AppError(kNumber, "No part of the program offers the service " + service), service_(service) {}
  const std::string& Service() const { return service_; }
  // The run time's "Object variable not set".
  static constexpr int kNumber = 91;

 private:
  std::string service_;
};

// One service the assembled program needs: its name and whether something
// installed it.
struct RequiredService {
  std::string name;
  bool (*installed)() = nullptr;
};

// The names of the services of `required` that nothing installed, in list
// order.
inline std::vector<std::string> MissingServices(const std::vector<RequiredService>& required) {
  std::vector<std::string> missing;
  for (const RequiredService& s : required)
    if (!s.installed || !s.installed()) missing.push_back(s.name);
  return missing;
}

}  // namespace app
