// Every test of the program's code runs in a program session of its own:
// what one test leaves in the options, the services, the hardware list or
// the windows is gone before the next one begins, and no test resets them
// by hand. The session's service set is the test's (PerTestServices.h); it
// holds the states of the libraries the binary links
// (SessionComposers.h).
// Compiled once and linked into each test binary that links the program's
// code.
#include <memory>

#include "session/Session.h"
#include "support/PerTestServices.h"
#include "SessionComposers.h"

namespace {

struct TestSession {
  explicit TestSession(const platform::Services& services) {
    session.services.InstallFrom(services);
    testsupport::ComposeLibraryStates(session);
  }
  app::Session session;
  app::CurrentSessionScope current{session};
};

const bool kRegistered = [] {
  testsupport::AtEachTestStart(
      [](const platform::Services& services) -> std::shared_ptr<void> { return std::make_shared<TestSession>(services); });
  return true;
}();

}  // namespace
