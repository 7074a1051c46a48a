// A benchmark or fuzz target runs the program's code in one program session
// for the life of its process, with the headless services installed in it
// (a quiet Ui, settings in memory, the system clock ...), holding the states
// of the libraries it links (SessionComposers.h). Compiled into
// each such binary that links the program's code.
#include "platform/HeadlessServices.h"
#include "session/Session.h"
#include "SessionComposers.h"

namespace {

struct ProcessSession {
  ProcessSession() {
    services.InstallInto(session.services);
    testsupport::ComposeLibraryStates(session);
  }
  platform::HeadlessServices services;
  app::Session session;
  app::CurrentSessionScope current{session};
};

ProcessSession gProcessSession;

}  // namespace
