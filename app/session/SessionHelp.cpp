/*
 * Forwards the program's help calls to the help state kept by the current session, using the
 * current Ui.
 */
#include "session/SessionHelp.h"

#include <utility>

#include "platform/CurrentUi.h"
#include "session/Session.h"
#include "session/SessionState.h"

HelpState& Help() { return app::CurrentSession().state->help; }

std::string& HelpFilePath() { return Help().HelpFilePath; }

// The added arguments select the shared overload, so this does not call itself.
void ShowContextHelp() { ShowContextHelp(platform::ui(), Help()); }

void ShowHtmlHelpContext(int32_t HelpContect) { ShowHtmlHelpContext(platform::ui(), Help(), HelpContect); }

void SetActiveHelpContextProvider(std::function<std::optional<int32_t>()> provider) {
  Help().activeHelpId = std::move(provider);
}
