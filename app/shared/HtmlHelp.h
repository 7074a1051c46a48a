#pragma once
// The program's help: the user guide, HTML pages in the "help" folder
// beside the program, opened in the user's browser through the shell.
// index.html is the start page; the topic map "topics.map" beside it names
// the page of each help id ("<id> <page>" a line, '#' starting a comment),
// and a window whose id is not in the map gets topic_<id>.html when that
// page exists, else the start page.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform {
class Ui;
}

// The help's state, one per session (session/SessionHelp.h): the full path
// of the start page, set at start-up (DefaultHelpFilePath; empty means that
// one), and the help id of the window the user is in (nothing when no
// window is active; the main window installs it).
struct HelpState {
  std::string HelpFilePath;
  std::function<std::optional<int32_t>()> activeHelpId;
};

// The program folder, "/help/index.html".
std::string DefaultHelpFilePath();
// The folder of the start page (no separator at its end).
std::string HelpFolder(const HelpState& help);

// The name of the topic map beside the start page.
inline constexpr const char* kHelpTopicMap = "topics.map";
// Reads a topic map: help id to page name (relative to the map's folder).
// Lines that are not "<id> <page>" with an id of 0 to 32767 are left out.
std::map<int32_t, std::string> ReadHelpTopicMap(const std::string& file);

// The page for a context id: the mapped page or topic_<id>.html when it
// exists, else the start page; empty when there is no help at all.
std::string HelpTopicPath(const HelpState& help, int32_t contextId);

// Opens the help at the topic of the active window (F1). A window's help
// id above 32767 is an overflow error, as it has always been. Its messages
// go to `ui`, as ShowHtmlHelpContext's.
void ShowContextHelp(platform::Ui& ui, const HelpState& help);
// Opens the help at the topic of HelpContect (0: the start page). When the
// guide is missing, or no browser could be started to show it, a message
// says where the guide belongs or lies, on `ui`.
void ShowHtmlHelpContext(platform::Ui& ui, const HelpState& help, int32_t HelpContect);
// At shut-down. The pages live in the user's browser, which the program
// does not close.
void CloseHtmlHelp();
