#include "session/SessionHelp.h"

#include <utility>

#include "session/Session.h"

HelpState& Help() { return app::SessionPart(&app::SessionParts::help); }

std::string& HelpFilePath() { return Help().HelpFilePath; }

void ShowContextHelp() { ShowContextHelp(Help()); }

void ShowHtmlHelpContext(int32_t HelpContect) { ShowHtmlHelpContext(Help(), HelpContect); }

void SetActiveHelpContextProvider(std::function<std::optional<int32_t>()> provider) {
  Help().activeHelpId = std::move(provider);
}
