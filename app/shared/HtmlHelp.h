#pragma once
// The program's help: HTML pages in the "help" folder beside the program,
// opened in the user's browser. index.html is the start page; the page of a
// window is topic_<context id>.html, and a window whose page is missing
// gets the start page.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Full path of the help's start page, set at start-up (DefaultHelpFilePath).
extern std::string HelpFilePath;
// The program folder, "/help/index.html".
std::string DefaultHelpFilePath();

// The page for a context id: the topic page when it exists, else the start
// page; empty when there is no help at all.
std::string HelpTopicPath(int32_t contextId);

// Opens the help at the topic of the active window (F1). A window's help
// id above 32767 is an overflow error, as it has always been.
void ShowContextHelp();
// Opens the help at the topic of HelpContect (0: the start page). A missing
// help folder or a browser that cannot be started is passed over silently.
void ShowHtmlHelpContext(int32_t HelpContect);
// At shut-down. The pages live in the user's browser, which the program
// does not close.
void CloseHtmlHelp();

// The help context id of the active window, nothing when no window is
// active (the main window installs this).
void SetActiveHelpContextProvider(std::function<std::optional<int32_t>()> provider);
