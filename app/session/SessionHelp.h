#pragma once
// The current session's help state and the help calls of the main window
// and its menus on it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shared/HtmlHelp.h"

HelpState& Help();
// Full path of the help's start page, set at start-up (DefaultHelpFilePath).
std::string& HelpFilePath();
// ShowContextHelp and ShowHtmlHelpContext of shared/HtmlHelp.h on the
// session's help.
void ShowContextHelp();
void ShowHtmlHelpContext(int32_t HelpContect);
// The help context id of the active window, nothing when no window is
// active (the main window installs this).
void SetActiveHelpContextProvider(std::function<std::optional<int32_t>()> provider);
