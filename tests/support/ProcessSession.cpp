// A benchmark or fuzz target runs the program's code in one program session
// for the life of its process. Compiled into each such binary that links
// the program's code.
#include "shared/Session.h"

namespace {

struct ProcessSession {
  app::Session session;
  app::CurrentSessionScope current{session};
};

ProcessSession gProcessSession;

}  // namespace
