/*
 * Turns a help id into a page on disk and hands that page to the shell. ShowContextHelp takes the
 * id from the active window and passes it to ShowHtmlHelpContext, which gets the page from
 * HelpTopicPath and shows a message when there is none or it can't be opened. Nothing is cached
 * here, so a changed path or topic map counts from the next request.
 */
#include "HtmlHelp.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "Folders.h"
#include "Format.h"
#include "PathText.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Shell.h"
#include "platform/Ui.h"

namespace {
std::string StartPage(const HelpState& help) {
  const std::string& path = help.HelpFilePath;
  return path.empty() ? DefaultHelpFilePath() : path;
}

std::string GuideMissingText(const std::string& folder) {
  return "The user guide was not found.\r\n\r\nIt belongs in the folder\r\n" + folder +
         "\r\n\r\nInstall the program again to restore it.";
}

std::string NoBrowserText(const std::string& page) {
  return "No web browser could be started to show the user guide.\r\n\r\nThe guide is in the folder\r\n" +
         TrimToDir(page) + "\r\n\r\nOpen the page " + TrimToFile(page) + " there in a web browser.";
}
}  // namespace

std::string DefaultHelpFilePath() { return GetProgramFolder() + "/help/index.html"; }

std::string HelpFolder(const HelpState& help) {
  std::string folder = TrimToDir(StartPage(help));
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// A file that can't be opened gives an empty map, not an error.
std::map<int32_t, std::string> ReadHelpTopicMap(const std::string& file) {
  std::map<int32_t, std::string> topics;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // getline may leave the '\r' of a CRLF line end; without this a blank line would not count as
    // empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    long id = -1;
    std::string page, more;
    // Exactly two fields pass: "12 a.html" is kept, "12 a.html extra" is dropped.
    if (line.empty() || line[0] == '#' || !(fields >> id >> page) || (fields >> more)) continue;
    if (id < 0 || id > 32767) continue;
    // When an id is repeated, its last line wins.
    topics[static_cast<int32_t>(id)] = page;
  }
  return topics;
}

std::string HelpTopicPath(const HelpState& help, int32_t contextId) {
  const std::string start = StartPage(help);
  const std::string folder = HelpFolder(help);
  // Id 0 goes straight to the start page, even if the map lists a page for 0.
  if (contextId != 0) {
    const auto topics = ReadHelpTopicMap(folder + "/" + kHelpTopicMap);
    auto mapped = topics.find(contextId);
    std::string topic = folder + "/" +
                        (mapped != topics.end() ? mapped->second : "topic_" + std::to_string(contextId) + ".html");
    // A mapped page that is absent falls back to the start page; topic_<id>.html is not tried for
    // it.
    if (FileExists(topic)) return topic;
  }
  return FileExists(start) ? start : std::string();
}

void ShowContextHelp(platform::Ui& ui, const HelpState& help) {
  int32_t id = 0;
  // With no callback or no active window the id stays 0.
  if (const auto& f = help.activeHelpId)
    if (auto active = f()) id = RoundToInt16(*active);  // the id is held in 16 bits
  ShowHtmlHelpContext(ui, help, id);
}

void ShowHtmlHelpContext(platform::Ui& ui, const HelpState& help, int32_t HelpContect) {
  const std::string page = HelpTopicPath(help, HelpContect);
  if (page.empty()) {
    ui.MsgBox(GuideMissingText(HelpFolder(help)), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return;
  }
  if (!platform::shell().OpenDocument(page))
    ui.MsgBox(NoBrowserText(page), platform::MsgButtons::OK, platform::MsgIcon::Information);
}

void CloseHtmlHelp() {}
