#include "session/SessionState.h"

#include "shared/Options.h"

namespace app {

SessionState::SessionState(OptionsType& options) { commandHost.showCommsErrors = &options.ShowCommsErrors; }

}  // namespace app
