// A benchmark or fuzz target runs the program's code in one program session
// for the life of its process, with the headless services installed in it
// (a quiet Ui, settings in memory, the system clock ...). Compiled into
// each such binary that links the program's code.
#include "platform/HeadlessServices.h"
#include "session/Session.h"

namespace {

struct ProcessSession {
  ProcessSession() { services.InstallInto(session.services); }
  platform::HeadlessServices services;
  app::Session session;
  app::CurrentSessionScope current{session};
};

ProcessSession gProcessSession;

}  // namespace
